/*
 * Decodes a JPEG held in memory into packed red-green-blue pixels through libjpeg. installSource
 * hooks a block-wise source into the decompressor, which calls fillInputBuffer and skipInputData
 * when it needs bytes from the record or a stream. Fatal errors do not return: jpegErrorExit jumps
 * back to the setjmp in decodeJpeg, which releases the decompressor and the pixels. The caller's
 * image is written only after the last libjpeg call.
 */
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "coms/jpegdecode.h"
#include "coms/faultpoint.h"

#include <jerror.h>

namespace {

constexpr size_t kSourceBlock = 4096;

// pub must stay first: libjpeg keeps only a jpeg_source_mgr pointer, which the callbacks cast back
// to this type.
struct MemorySource {
    jpeg_source_mgr pub;
    MemoryFileRecord* record;  // a memory source, or null for the stream
    std::FILE* stream;
    JOCTET* buffer;
    boolean startOfFile;
};

void initSource(j_decompress_ptr cinfo) { reinterpret_cast<MemorySource*>(cinfo->src)->startOfFile = TRUE; }

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
    MemoryFileRecord* r = src->record;
    size_t n = 0;
    if (!r) {
        n = faultableRead(src->buffer, kSourceBlock, src->stream);
    } else if (r->position < r->size) {
        // A record of 10000 bytes is served as 4096, 4096 and 1808; the next call finds nothing
        // left and supplies the marker. Since position advances, a record must be reset before it
        // is decoded again.
        n = r->size - r->position;
        if (n > kSourceBlock) n = kSourceBlock;
        std::memcpy(src->buffer, r->data + r->position, n);
        r->position += unsigned(n);
    }
    if (n == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // An inserted end-of-image marker lets a cut-short file finish.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->startOfFile = FALSE;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    // Uses up whole blocks until the rest lies inside the current one: with 100 bytes buffered,
    // skipping 5000 leaves 4900, then 804 of the second refill. Past the end each refill still
    // gives two bytes, so the loop ends.
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

}  // namespace

// libjpeg requires that this handler not return. The cast works because pub is the first member of
// JpegErrorManager, and the function that called setjmp must still be running.
void jpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

namespace {

void installSource(j_decompress_ptr cinfo, MemoryFileRecord* record, std::FILE* stream) {
    if (cinfo->src == nullptr) {
        MemorySource* src = static_cast<MemorySource*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
        src->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBlock));
        cinfo->src = &src->pub;
    }
    MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInputBuffer;
    src->pub.skip_input_data = skipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->record = record;
    src->stream = stream;
    // An empty buffer makes libjpeg ask fillInputBuffer for data at its first read.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}

}  // namespace

void jpeg_stdio_src(j_decompress_ptr cinfo, MemoryFileRecord* source) { installSource(cinfo, source, nullptr); }

void jpegStreamSource(j_decompress_ptr cinfo, std::FILE* stream) { installSource(cinfo, nullptr, stream); }

int decodeJpeg(MemoryFileRecord* record, LoadedImage& image) {
    if (!record || record->tag != kMemoryFileTag) return 1;
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // Kept in memory across the jump back from the error exit.
    unsigned char* volatile buffer = nullptr;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete[] buffer;
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, record);
    jpeg_read_header(&cinfo, TRUE);
    const unsigned w = cinfo.image_width;
    const unsigned h = cinfo.image_height;
    // Only greyscale and colour images; CMYK and others fail here.
    bool usable = (cinfo.num_components == 1 || cinfo.num_components == 3) && imagePixelsFit(w, h);
    const size_t rowBytes = (size_t(3) * w + 1) & ~size_t(1);
    // Takes three bytes a pixel even for a grey file, so that it can be widened in place below.
    if (usable && !faultAt(FaultKind::kAllocation)) buffer = new (std::nothrow) unsigned char[rowBytes * h];
    if (!buffer) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.output_components;
    // The buffer was sized from the header, so the actual output shape must match it before rows
    // are written.
    usable = (components == 1 || components == 3) && cinfo.output_width == w && cinfo.output_height == h;
    if (!usable) {
        jpeg_destroy_decompress(&cinfo);
        delete[] buffer;
        return 1;
    }
    while (cinfo.output_scanline < h) {
        JSAMPROW row = buffer + size_t(cinfo.output_scanline) * components * w;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    // Ownership moves here, after the last libjpeg call, so no jump can delete the buffer a second
    // time.
    std::unique_ptr<unsigned char[]> owned(buffer);
    unsigned char* out = owned.get();
    if (components == 1) {
        // Runs backwards so that no grey byte is overwritten before it is read, as pixel i goes to
        // 3i and up. With two pixels, byte 1 fills 3 to 5, then byte 0 fills 0 to 2.
        for (size_t i = size_t(w) * h; i-- > 0;) {
            const unsigned char v = out[i];
            out[3 * i] = v;
            out[3 * i + 1] = v;
            out[3 * i + 2] = v;
        }
    }
    image.pixels = std::move(owned);
    image.width = w;
    image.height = h;
    return 0;
}
