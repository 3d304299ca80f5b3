// Writes a procedurally generated picture in one of the formats the saver reads.
//
//   imagewriter --pattern NAME [--size WxH] [--seed N] --format FORMAT
//               [--quality Q] [--progressive|--baseline] -o OUT [more options -o OUT]...
//
// Every -o writes one picture with the options given so far, so one run can
// write many pictures.
// FORMAT: tga (32-bit, bottom row first), bmp (24-bit), bmp8 (256-colour
// palette), jpg, jpg-grey, jpg-cmyk.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "coms/imagewriter.h"
#include "patterns.h"
#include "tools/toolio.h"

namespace {

// Turns command-line options into picture files. main keeps one Job up to date and at each -o
// hands it to write, which checks it, has makePattern fill an RGBA Picture, converts that with
// encode and stores the bytes. The Job is not reset between pictures, so pattern and format must
// be set before the first -o, and options after the last one change no picture. The first failure
// ends the run with its exit code, 2 for bad arguments and 1 for failed encoding or writing, while
// pictures already written stay.
int usage() {
    std::fprintf(stderr,
                 "usage: imagewriter --pattern NAME [--size WxH] [--seed N] --format "
                 "tga|bmp|bmp8|jpg|jpg-grey|jpg-cmyk [--quality Q] [--progressive] -o OUT\npatterns: %s\n",
                 patternNames());
    return 2;
}

// Expects p.rgba to hold width * height * 4 bytes in red, green, blue, alpha order. Only tga
// carries the alpha through. An unknown format matches no test and gives an empty vector, which
// write reports as an error.
std::vector<unsigned char> encode(const std::string& format, const Picture& p, int quality, bool progressive) {
    const size_t n = size_t(p.width) * p.height;
    if (format == "tga") {
        std::vector<unsigned char> bgra(n * 4);
        for (int y = 0; y < p.height; ++y) {
            // Source rows are taken from the end: with height 4, output row 0 comes from row 3.
            // The inner loop swaps bytes 0 and 2 to get blue, green, red, alpha.
            const unsigned char* src = &p.rgba[size_t(p.height - 1 - y) * p.width * 4];
            unsigned char* dst = &bgra[size_t(y) * p.width * 4];
            for (int x = 0; x < p.width; ++x) {
                dst[4 * x] = src[4 * x + 2];
                dst[4 * x + 1] = src[4 * x + 1];
                dst[4 * x + 2] = src[4 * x];
                dst[4 * x + 3] = src[4 * x + 3];
            }
        }
        return encodeTga(p.width, p.height, bgra.data(), true);
    }
    std::vector<unsigned char> rgb(n * 3), grey(n), cmyk(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* q = &p.rgba[i * 4];
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = q[k];
        // The weights sum to 256, so the shift by 8 scales back exactly and white stays 255.
        grey[i] = static_cast<unsigned char>((q[0] * 77 + q[1] * 150 + q[2] * 29) >> 8);
        // Each ink is the inverse of its colour and black stays 0, so white becomes four zeros.
        for (int k = 0; k < 3; ++k) cmyk[i * 4 + k] = static_cast<unsigned char>(255 - q[k]);
        cmyk[i * 4 + 3] = 0;
    }
    if (format == "bmp") return encodeBmp24(p.width, p.height, rgb.data());
    if (format == "bmp8") {
        // 3-3-2 colour cube palette.
        std::vector<unsigned char> palette(256 * 3), indices(n);
        for (int i = 0; i < 256; ++i) {
            palette[size_t(i) * 3] = static_cast<unsigned char>((i >> 5) * 255 / 7);
            palette[size_t(i) * 3 + 1] = static_cast<unsigned char>(((i >> 2) & 7) * 255 / 7);
            palette[size_t(i) * 3 + 2] = static_cast<unsigned char>((i & 3) * 255 / 3);
        }
        for (size_t i = 0; i < n; ++i) {
            const unsigned char* q = &rgb[i * 3];
            // Must pack bits the way the palette loop unpacks them. Division rounds down: {255,
            // 128, 0} gives levels 7, 3, 0 and index 236, whose palette entry is {255, 109, 0}.
            indices[i] = static_cast<unsigned char>((q[0] * 7 / 255) << 5 | (q[1] * 7 / 255) << 2 | (q[2] * 3 / 255));
        }
        return encodeBmpPalette(p.width, p.height, 8, indices.data(), palette.data(), 256);
    }
    if (format == "jpg") return encodeJpeg(p.width, p.height, 3, rgb.data(), quality, progressive);
    if (format == "jpg-grey") return encodeJpeg(p.width, p.height, 1, grey.data(), quality, progressive);
    if (format == "jpg-cmyk") return encodeJpeg(p.width, p.height, 4, cmyk.data(), quality, progressive);
    return {};
}

struct Job {
    std::string pattern, format;
    int width = 256, height = 256, quality = 90;
    unsigned seed = 1;
    bool progressive = false;
};

int write(const Job& job, const std::string& out) {
    // Checked before makePattern allocates; the largest accepted size needs 8192 * 8192 * 4 =
    // 268435456 bytes of RGBA.
    if (job.pattern.empty() || job.format.empty() || job.width <= 0 || job.height <= 0 || job.width > 8192 ||
        job.height > 8192) {
        return usage();
    }
    Picture p;
    if (!makePattern(job.pattern, job.width, job.height, job.seed, p)) {
        std::fprintf(stderr, "imagewriter: unknown pattern %s\n", job.pattern.c_str());
        return usage();
    }
    const std::vector<unsigned char> bytes = encode(job.format, p, job.quality, job.progressive);
    if (bytes.empty()) {
        std::fprintf(stderr, "imagewriter: cannot write format %s\n", job.format.c_str());
        return 1;
    }
    if (!writeToolFile(out, bytes)) {
        std::fprintf(stderr, "imagewriter: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Job job;
    int written = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The two flags take no value, so they are tested before the missing-value check that
        // protects each argv[++i] below.
        if (a == "--progressive") {
            job.progressive = true;
        } else if (a == "--baseline") {
            job.progressive = false;
        } else if (i + 1 >= argc) {
            return usage();
        } else if (a == "--pattern") {
            job.pattern = argv[++i];
        } else if (a == "--format") {
            job.format = argv[++i];
        } else if (a == "--seed") {
            job.seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--quality") {
            job.quality = std::atoi(argv[++i]);
        } else if (a == "--size") {
            if (std::sscanf(argv[++i], "%dx%d", &job.width, &job.height) != 2) return usage();
        } else if (a == "-o") {
            if (const int r = write(job, argv[++i])) return r;
            ++written;
        } else {
            return usage();
        }
    }
    // A run without any -o wrote nothing and counts as a usage error.
    return written ? 0 : usage();
}
