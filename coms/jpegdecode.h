// The libjpeg data source over a MemoryFileRecord.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

#include "coms/images.h"

// libjpeg's standard error manager followed by the point the error exit
// jumps back to.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Error exit: shows the message through the manager, then jumps back.
void jpegErrorExit(j_common_ptr cinfo);

// Installs the source on the decompressor; it reads the record's bytes in
// 4096-byte blocks. Allocated once per decompressor from its permanent pool.
void jpeg_stdio_src(j_decompress_ptr cinfo, MemoryFileRecord* source);
// The same source over a C runtime stream (libjpeg's own jpeg_stdio_src
// takes the FILE* form of the name).
void jpegStreamSource(j_decompress_ptr cinfo, std::FILE* stream);
