/*
 * Checks image loading from files and from the pack archive: which decoder takes a name, when the
 * JPEG with the same base name stands in, and what the caller receives on success and failure.
 * Most tests encode a small picture, write it to the scratch directory and call load, which runs
 * loadImage and checks that pixels and sizes agree with the result. Others call the TGA, BMP and
 * JPEG decoders directly, to control headers and lengths or to watch the JPEG source read. The
 * archive pointer and the BMP converter are process-wide, so tests that set them put them back.
 */
#include "coms/bmpdecode.h"
#include "coms/images.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "coms/imagewriter.h"
#include "coms/jpegdecode.h"

#include <jerror.h>
#include "coms/packarchive.h"
#include "tests/coms/bmpcases.h"
#include "tests/rig/savedglobal.h"
#include "coms/packwriter.h"
#include "tests/rig/scratchdir.h"

namespace {

// Four flat quadrants (red, green, blue, white) survive JPEG well.
std::vector<unsigned char> quadrants(int w, int h) {
    // Flat areas with moderate values change little in compression, so tests can compare single
    // pixels within a small tolerance.
    static const unsigned char colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 40, 210}, {240, 240, 240}};
    std::vector<unsigned char> rgb(size_t(3) * w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The lower half adds 2 and the right half adds 1, so bottom-left is colour 2, blue.
            // With an odd width of 21 the right half starts at column 10.
            const unsigned char* c = colours[(y >= h / 2) * 2 + (x >= w / 2)];
            for (int k = 0; k < 3; ++k) rgb[(size_t(y) * w + x) * 3 + k] = c[k];
        }
    }
    return rgb;
}

// An independent copy of what loadImage returned, which stays valid after the loaded image has
// released its pixels.
struct Image {
    // Neither 0 nor -1, the two results the tests look for, so a result that was not set stands
    // out.
    int result = -2;
    std::vector<unsigned char> pixels;
    unsigned width = 0, height = 0;
    int hint = 0;
};

// Also checks the contract on failure: no pixels and a width of zero, whatever the caller's image
// held before.
Image load(const char* name) {
    Image im;
    LoadedImage loaded;
    loaded.width = 99;  // replaced or emptied
    im.result = loadImage(name, loaded, &im.hint);
    im.width = loaded.width;
    im.height = loaded.height;
    if (im.result == 0) {
        EXPECT_NE(loaded.pixels, nullptr);
        // The hint decides the layout: a TGA keeps its four bytes per pixel, the other kinds
        // arrive as three.
        const size_t bpp = im.hint == kImageHintTga ? 4 : 3;
        im.pixels.assign(loaded.pixels.get(), loaded.pixels.get() + bpp * im.width * im.height);
    } else {
        EXPECT_EQ(loaded.pixels, nullptr) << name;
        EXPECT_EQ(loaded.width, 0u) << name;
    }
    return im;
}

using ImagesTest = ScratchDir;

// The bytes are all different, so a channel swap or a row flip in the decoder would show. The
// caller gets the file's channel order, not RGB.
TEST_F(ImagesTest, TgaPixelsComeBackUnchangedInFileOrder) {
    const std::vector<unsigned char> bgra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    writeFile("sprite.TGA", encodeTga(2, 2, bgra.data()));  // extension case ignored
    const Image im = load("sprite.TGA");
    ASSERT_EQ(im.result, 0);
    EXPECT_EQ(im.width, 2u);
    EXPECT_EQ(im.height, 2u);
    EXPECT_EQ(im.hint, kImageHintTga);
    EXPECT_EQ(im.pixels, bgra);
}

// Four headers or lengths the TGA decoder does not take: one pixel byte missing, run-length type
// 10, 24 bits per pixel, and no pixels at all. For these, loadImage goes on to s.jpg.
TEST_F(ImagesTest, UnreadableTgaIsTriedAsJpeg) {
    const std::vector<unsigned char> bgra(16, 7);
    std::vector<unsigned char> shortTga = encodeTga(2, 2, bgra.data());
    shortTga.pop_back();
    std::vector<unsigned char> rle = encodeTga(2, 2, bgra.data());
    rle[2] = 10;
    std::vector<unsigned char> bits24 = encodeTga(2, 2, bgra.data());
    bits24[16] = 24;
    std::vector<unsigned char> empty = encodeTga(0, 0, bgra.data());
    const std::vector<unsigned char>* files[] = {&shortTga, &rle, &bits24, &empty};
    const std::vector<unsigned char> rgb = quadrants(8, 8);
    // An 8 x 8 picture beside the 2 x 2 TGA, so the width tells which file was decoded.
    writeFile("s.jpg", encodeJpeg(8, 8, 3, rgb.data()));
    for (const auto* f : files) {
        writeFile("s.tga", *f);
        const Image im = load("s.tga");
        EXPECT_EQ(im.result, 0);
        EXPECT_EQ(im.hint, 0) << "the JPEG fallback leaves the hint alone";
        EXPECT_EQ(im.width, 8u);
    }
    // Without the JPEG the same TGA fails, which shows that the successes above came from the
    // fallback.
    std::filesystem::remove("s.jpg");
    EXPECT_EQ(load("s.tga").result, -1);
}

TEST(TgaDecode, HugeHeaderSizesAreRefused) {
    // 4 x w x h past 2^32 wraps in a 32-bit build (to 0 and to 4 bytes here)
    // and would pass the length check with the sizes still claimed.
    const std::vector<unsigned char> bgra(16, 7);
    std::vector<unsigned char> tga = encodeTga(2, 2, bgra.data());
    // The products are 2^30 and 2^30 + 1 pixels; times four bytes they wrap to 0 and 4, both of
    // which the 16 pixel bytes present would satisfy.
    for (const auto& [w, h] : {std::pair{32768, 32768}, std::pair{54161, 19825}}) {
        // Width and height are 16-bit little-endian fields at bytes 12 and 14 of the TGA header.
        tga[12] = uint8_t(w);
        tga[13] = uint8_t(w >> 8);
        tga[14] = uint8_t(h);
        tga[15] = uint8_t(h >> 8);
        LoadedImage image;
        EXPECT_EQ(decodeTga(tga.data(), int(tga.size()), image), 0) << w << " x " << h;
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// Baseline, progressive and greyscale files must all come out as three bytes per pixel without
// padding between rows, so pixel (x, y) is at 3 * (y * w + x).
TEST_F(ImagesTest, JpegKindsDecodeToRgb) {
    const int w = 21, h = 13;  // odd sizes: partial MCUs, odd row bytes
    const std::vector<unsigned char> rgb = quadrants(w, h);
    std::vector<unsigned char> grey(size_t(w) * h);
    // The values wrap at 256 about every 37 pixels, which puts hard edges into the picture; hence
    // the wider tolerance of 24 below, even at quality 100.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 7);
    const struct {
        const char* what;
        std::vector<unsigned char> file;
    } cases[] = {
        {"baseline", encodeJpeg(w, h, 3, rgb.data(), 95)},
        {"progressive", encodeJpeg(w, h, 3, rgb.data(), 95, true)},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.file.empty());
        writeFile("pic.jpg", c.file);
        const Image im = load("pic.jpg");
        ASSERT_EQ(im.result, 0) << c.what;
        EXPECT_EQ(im.width, unsigned(w));
        EXPECT_EQ(im.height, unsigned(h));
        // Chroma subsampling smears the quadrant borders; the corners stay.
        for (const int at : {0, w - 1, (h - 1) * w, h * w - 1}) {
            // The tolerance allows for compression loss but not for a wrong channel order: red and
            // blue differ by 190 in the first quadrant.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(im.pixels[3 * at + k], rgb[3 * at + k], 12) << c.what << at;
        }
    }

    writeFile("grey.jpg", encodeJpeg(w, h, 1, grey.data(), 100));
    const Image g = load("grey.jpg");
    ASSERT_EQ(g.result, 0);
    // One channel in the file, three in the result; grey is repeated rather than returned as a
    // single byte.
    ASSERT_EQ(g.pixels.size(), size_t(3) * w * h);
    int worst = 0;
    for (size_t i = 0; i < grey.size(); ++i) {
        EXPECT_EQ(g.pixels[3 * i], g.pixels[3 * i + 1]);
        EXPECT_EQ(g.pixels[3 * i], g.pixels[3 * i + 2]);
        worst = std::max(worst, std::abs(g.pixels[3 * i] - grey[i]));
    }
    EXPECT_LE(worst, 24);
}

// The decoder reports failure as 1 and loadImage as -1, and neither may leave a partly filled
// image behind. CMYK is a valid JPEG but has no conversion to RGB in libjpeg, so it counts as a
// failure too.
TEST_F(ImagesTest, JpegFailuresLeaveNoPixels) {
    const std::vector<unsigned char> rgb = quadrants(16, 16);
    std::vector<unsigned char> cmyk(16 * 16 * 4, 128);
    const std::vector<unsigned char> good = encodeJpeg(16, 16, 3, rgb.data());
    // The two-byte start marker alone passes the first signature test, and the data ends before
    // any frame header.
    std::vector<unsigned char> noImage(good.begin(), good.begin() + 2);  // SOI only
    std::vector<unsigned char> garbage(300, 0x33);
    const struct {
        const char* what;
        std::vector<unsigned char> file;
    } cases[] = {
        {"empty", {}},
        {"cmyk", encodeJpeg(16, 16, 4, cmyk.data())},
        {"no frame", noImage},
        {"not a jpeg", garbage},
    };
    for (const auto& c : cases) {
        // The fields are the bytes, the read position, the size and the tag by which the decoder
        // knows a memory record.
        MemoryFileRecord record{c.file.data(), 0, unsigned(c.file.size()), kMemoryFileTag};
        LoadedImage image;
        EXPECT_EQ(decodeJpeg(&record, image), 1) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
        writeFile("bad.jpg", c.file);
        EXPECT_EQ(load("bad.jpg").result, -1) << c.what;
    }
    // The bytes are those of a good file and only the tag is missing, so the refusal can come from
    // nothing else.
    MemoryFileRecord untagged{good.data(), 0, unsigned(good.size()), 0};
    LoadedImage image;
    EXPECT_EQ(decodeJpeg(&untagged, image), 1);
    EXPECT_EQ(image.pixels, nullptr);
}

// Missing data is not an error: the decoder returns a full-size picture whose beginning is right.
// Callers therefore cannot take a result of 0 as proof that the file was complete.
TEST_F(ImagesTest, TruncatedJpegStillDecodes) {
    const std::vector<unsigned char> rgb = quadrants(64, 64);
    for (const bool progressive : {false, true}) {
        std::vector<unsigned char> file = encodeJpeg(64, 64, 3, rgb.data(), 90, progressive);
        // Cut inside the entropy-coded data of the first scan.
        size_t sos = 0;
        while (sos + 1 < file.size() && !(file[sos] == 0xFF && file[sos + 1] == 0xDA)) ++sos;
        // The search has stopped at the scan marker FF DA. Marker and scan header take 14 bytes
        // for three components, so 40 bytes leave about 26 of coded picture data.
        ASSERT_LT(sos + 40, file.size());
        file.resize(sos + 40);
        writeFile("cut.jpg", file);
        const Image im = load("cut.jpg");
        ASSERT_EQ(im.result, 0) << progressive;
        EXPECT_EQ(im.width, 64u);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(im.pixels[k], rgb[k], 12) << "the top survives";
    }
}

// A name whose own format cannot be read is tried again with the extension .jpg; pack\noext has no
// extension and is found under its own name. The backslashes have to reach files written with
// forward slashes.
TEST_F(ImagesTest, BmpAndOtherNamesFallBackToJpeg) {
    const std::vector<unsigned char> rgb = quadrants(8, 8);
    writeFile("pack/sky.jpg", encodeJpeg(8, 8, 3, rgb.data()));
    writeFile("pack/noext", encodeJpeg(8, 8, 3, rgb.data()));
    for (const char* name : {"pack\\sky.bmp", "pack\\sky.png", "pack\\sky.JPG", "pack\\noext"}) {
        const Image im = load(name);
        EXPECT_EQ(im.result, 0) << name;
        EXPECT_EQ(im.hint, 0) << name;
        EXPECT_EQ(im.width, 8u) << name;
        EXPECT_NEAR(im.pixels[0], rgb[0], 12) << name;
    }
    writeFile("pack/sky.bmp", std::string("BM not really"));
    EXPECT_EQ(load("pack\\sky.bmp").result, 0) << "an unreadable BMP tries the JPEG";
    EXPECT_EQ(load("pack\\nothing.bmp").result, -1);
    // A name of 300 characters must end as an ordinary failure and not overrun a path buffer.
    EXPECT_EQ(load(std::string(300, 'a').c_str()).result, -1);
}

// The entry TREE.TGA answers to pack\tree.tga: the folder is dropped and case is ignored. No such
// file exists on disk, so the pixels can only come from the archive.
TEST_F(ImagesTest, ImagesComeFromTheArchiveFirst) {
    const std::vector<unsigned char> bgra(4 * 4 * 4, 9);
    std::vector<unsigned char> pack;
    ASSERT_TRUE(buildPackArchive({{"TREE.TGA", encodeTga(4, 4, bgra.data())}}, pack));
    writeFile("pack.dat", pack);
    PackArchive archive;
    ASSERT_EQ(archive.open("pack.dat"), 1);
    // Declared after the archive and so destroyed before it: the global gets its old value back
    // while the archive still exists.
    const SavedGlobal<PackArchive*> restore(packArchive);
    packArchive = &archive;
    const Image im = load("pack\\tree.tga");
    EXPECT_EQ(im.result, 0);
    EXPECT_EQ(im.pixels, bgra);
}

TEST_F(ImagesTest, BmpDecodesToTopDownRgb) {
    const int w = 5, h = 3;  // one filler byte per 24-bit row
    std::vector<unsigned char> rgb(size_t(3) * w * h);
    // Eleven is odd, so the 45 bytes are all different and a swapped channel or flipped row cannot
    // go unnoticed.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 11 + 3);
    // The core header carries all 256 entries of an 8-bit file.
    unsigned char palette[256 * 3] = {10, 20, 30, 200, 100, 50, 0, 255, 0, 255, 255, 255};
    std::vector<unsigned char> indices(size_t(w) * h);
    std::vector<unsigned char> expected(size_t(3) * w * h);
    for (size_t i = 0; i < indices.size(); ++i) {
        // Stays within the four colours that are set. Pixel 1 gives 3 % 4 = 3 and is expected as
        // 255, 255, 255.
        indices[i] = uint8_t((i * 3 + i / w) % 4);
        for (int k = 0; k < 3; ++k) expected[3 * i + k] = palette[3 * indices[i] + k];
    }
    std::vector<unsigned char> twoColours(indices.size());
    std::vector<unsigned char> expected2(size_t(3) * w * h);
    for (size_t i = 0; i < indices.size(); ++i) {
        // A 1-bit file can only name entries 0 and 1, so the low bit of the index is kept, and the
        // expected colours are worked out anew.
        twoColours[i] = indices[i] & 1;
        for (int k = 0; k < 3; ++k) expected2[3 * i + k] = palette[3 * twoColours[i] + k];
    }
    const struct {
        const char* what;
        std::vector<unsigned char> file;
        // A reference, so the expected pixels above must outlive this table.
        const std::vector<unsigned char>& want;
        int hint;
    } cases[] = {
        {"24-bit", encodeBmp24(w, h, rgb.data()), rgb, 0},
        {"8-bit palette", encodeBmpPalette(w, h, 8, indices.data(), palette, 4), expected, kImageHintPalette},
        {"4-bit palette", encodeBmpPalette(w, h, 4, indices.data(), palette, 4), expected, kImageHintPalette},
        {"1-bit palette", encodeBmpPalette(w, h, 1, twoColours.data(), palette, 2), expected2, kImageHintPalette},
        {"core header", encodeBmpPalette(w, h, 8, indices.data(), palette, 256, true), expected, kImageHintPalette},
    };
    for (const auto& c : cases) {
        writeFile("pic.bmp", c.file);
        const Image im = load("pic.bmp");
        ASSERT_EQ(im.result, 0) << c.what;
        EXPECT_EQ(im.width, unsigned(w));
        EXPECT_EQ(im.height, unsigned(h));
        EXPECT_EQ(im.hint, c.hint) << c.what;
        // BMP is lossless, so the comparison is exact, and the filler bytes at the row ends must
        // be gone.
        EXPECT_EQ(im.pixels, c.want) << c.what;
    }
}

TEST_F(ImagesTest, BmpHeadersCheckedAgainstTheData) {
    const std::vector<unsigned char> rgb = quadrants(4, 4);
    const std::vector<unsigned char> good = encodeBmp24(4, 4, rgb.data());
    // Writes a 32-bit little-endian value at a header offset of a good file and then drops bytes
    // from the end, so that one thing is wrong at a time.
    auto patched = [&](size_t at, uint32_t v, size_t cut = 0) {
        std::vector<unsigned char> f = good;
        for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
        f.resize(f.size() - cut);
        return f;
    };
    // The good file has 54 header bytes and 48 pixel bytes, 102 in all. A bits offset of 5000
    // therefore lies outside, and 200 palette entries of four bytes need 800 bytes that are not
    // there. The cut case writes the first four bytes back unchanged and only loses the last pixel
    // byte.
    const struct {
        const char* what;
        std::vector<unsigned char> file;
    } cases[] = {
        {"negative height", patched(22, uint32_t(-4))},
        {"zero width", patched(18, 0)},
        {"huge width", patched(18, 0x7fffffff)},
        {"bits cut short", patched(0, good[0] | good[1] << 8 | good[2] << 16 | good[3] << 24, 1)},
        {"bits offset past the end", patched(10, 5000)},
        {"unknown header size", patched(14, 52)},
        {"too many colours", patched(46, 257)},
        {"palette past the end", patched(46, 200)},
    };
    for (const auto& c : cases) {
        BmpLayout layout;
        // Layout parser and decoder must agree: what the parser refuses may not produce pixels or
        // change the hint.
        EXPECT_FALSE(parseBmpLayout(c.file.data(), int(c.file.size()), layout)) << c.what;
        LoadedImage image;
        int hint = 0;
        EXPECT_EQ(decodeBmp(c.file.data(), int(c.file.size()), image, &hint), 0) << c.what;
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(hint, 0);
    }
}

}  // namespace

namespace {

// Reads the header through the source with the jumping error exit;
// returns false when libjpeg reported an error.
bool readHeader(jpeg_decompress_struct& cinfo, JpegErrorManager& err) {
    // Returns a second time, with a nonzero value, when jpegErrorExit jumps back. The target is
    // valid only while this function runs, so it is set anew on every call, before libjpeg can
    // report an error.
    if (setjmp(err.jump)) return false;
    jpeg_read_header(&cinfo, TRUE);
    jpeg_abort_decompress(&cinfo);  // ready for the next source
    return true;
}

// One decompressor reads from memory, then from a stream, then from an empty stream, so the source
// manager has to switch over cleanly. After the header the position shows how much was taken at a
// time.
TEST_F(ImagesTest, SourceReadsMemoryAndStreamsIn4096ByteBlocks) {
    std::vector<unsigned char> noise(size_t(3) * 256 * 256);
    // Noise compresses badly, which makes the file longer than three blocks; a small file would be
    // read whole and the position would prove nothing.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
    std::vector<unsigned char> file = encodeJpeg(256, 256, 3, noise.data(), 98);
    ASSERT_GT(file.size(), 3 * 4096u);

    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // libjpeg needs its error manager before jpeg_create_decompress, as creation itself can report
    // errors. The default error_exit ends the process, so it is replaced first.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    jpeg_create_decompress(&cinfo);
    MemoryFileRecord record{file.data(), 0, unsigned(file.size()), kMemoryFileTag};
    // The source takes a tagged memory record here in place of a stream.
    jpeg_stdio_src(&cinfo, &record);
    ASSERT_TRUE(readHeader(cinfo, err));
    EXPECT_EQ(cinfo.image_width, 256u);
    EXPECT_EQ(record.position, 4096u) << "the header needs one block";

    writeFile("big.jpg", file);
    std::FILE* f = std::fopen("big.jpg", "rb");
    ASSERT_NE(f, nullptr);
    jpegStreamSource(&cinfo, f);  // the same manager, now over a stream
    ASSERT_TRUE(readHeader(cinfo, err));
    EXPECT_EQ(cinfo.image_height, 256u);
    // The stream stands at the same offset as the memory record did, so both kinds are read in
    // equal blocks.
    EXPECT_EQ(std::ftell(f), 4096L);
    std::fclose(f);

    writeFile("empty.jpg", std::string());
    f = std::fopen("empty.jpg", "rb");
    ASSERT_NE(f, nullptr);
    jpegStreamSource(&cinfo, f);
    EXPECT_FALSE(readHeader(cinfo, err)) << "Empty input file";
    // The code stays in the error manager after the jump, which tells an empty file from other
    // header errors.
    EXPECT_EQ(cinfo.err->msg_code, JERR_INPUT_EMPTY);
    std::fclose(f);
    // Needed after the failed read as well: the jump skips libjpeg's own clean-up, and the object
    // still holds its memory.
    jpeg_destroy_decompress(&cinfo);
}

}  // namespace

// Calls the portable converter directly, so the result does not depend on which decoder is
// installed.
TEST(BmpDecode, PortableConverterTakesEveryKindOfTheTable) {
    for (const BmpCase& c : bmpCases()) {
        SCOPED_TRACE(c.name);
        LoadedImage image;
        int hint = 0;
        ASSERT_EQ(decodeBmpPortable(c.file.data(), int(c.file.size()), image, &hint), c.accepted ? 1 : 0);
        if (!c.accepted) {
            EXPECT_EQ(image.pixels, nullptr);
            continue;
        }
        // Sizes are asserted first because the copy below takes its length from the table, not
        // from the image.
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        EXPECT_EQ(std::vector<unsigned char>(image.pixels.get(), image.pixels.get() + c.rgb.size()), c.rgb);
        EXPECT_EQ(hint, c.palette ? kImageHintPalette : 0);
    }
}

namespace {

// The converter loadImage uses is the one installed last; the portable one
// stands in again afterwards, whatever the test's outcome.
class BmpSeam : public ScratchDir {
protected:
    void TearDown() override {
        // Passing null brings the portable converter back. This runs even if an assertion ended
        // the test early, so a counting decoder does not stay behind for later tests.
        setBmpDecoder(nullptr);
        ScratchDir::TearDown();
    }
    // Static because the decoder is installed as a plain function and has no test object to count
    // in.
    static int calls;
    static int countingDecoder(const unsigned char* bytes, int size, LoadedImage& image, int* hint) {
        ++calls;
        return decodeBmpPortable(bytes, size, image, hint);
    }
};
int BmpSeam::calls = 0;

}  // namespace

TEST_F(BmpSeam, LoadImageConvertsThroughTheInstalledDecoder) {
    const std::vector<unsigned char> rgb = quadrants(4, 4);
    writeFile("pic.bmp", encodeBmp24(4, 4, rgb.data()));
    // The counter outlives a single test, so a repeated run would otherwise start above zero.
    calls = 0;
    setBmpDecoder(countingDecoder);
    EXPECT_EQ(load("pic.bmp").pixels, rgb);
    EXPECT_EQ(calls, 1);
    setBmpDecoder(nullptr);
    EXPECT_EQ(load("pic.bmp").pixels, rgb);
    // Still 1: the second load gave the same pixels without the counting decoder.
    EXPECT_EQ(calls, 1);
}

// Every decoder bounds its pixel count with one test; a 32-bit product of
// the two sizes would let 65536 x 65536 (0 after the wrap) and 65537 x 65537
// (131073) through in the 32-bit build.
TEST(ImageBound, PixelCountIsTakenWithoutWrapping) {
    // The limit is 2^26 pixels, inclusive. 8192 x 8192 meets it exactly and one more row goes
    // over; a zero side is refused too, although its product is small.
    const struct {
        uint64_t width, height;
        bool fits;
    } cases[] = {
        {8192, 8192, true},
        {8192, 8193, false},
        {1u << 26, 1, true},
        {1, (1u << 26) + 1, false},
        {65536, 65536, false},
        {65537, 65537, false},
        {0, 5, false},
        {5, 0, false},
        {0xffffffffu, 0xffffffffu, false},
    };
    for (const auto& c : cases) {
        const unsigned w = unsigned(c.width), h = unsigned(c.height);  // the sizes as the decoders hold them
        EXPECT_EQ(imagePixelsFit(w, h), c.fits) << c.width << " x " << c.height;
    }
}
