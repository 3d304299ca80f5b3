/*
 * Turns elevation files and pictures into a grid of 16-bit samples with a width, a height and a
 * spacing. Each importer allocates a zeroed array, fills it, and moves it into the caller's grid
 * at the end, so a false answer leaves the grid as it was. File data that ends early is no
 * failure: samples not reached stay 0 and the answer is true. The functions that take a path open
 * the file or load the picture and hand it to these importers.
 */
#include "landscape/terrainimport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "coms/images.h"
#include "landscape/terrainmapfile.h"
#include "coms/faultpoint.h"

namespace {

// Clamped before the cast, because converting a double outside the 16-bit range is undefined;
// fractions are cut off.
uint16_t saturatedUnits(double v) { return uint16_t(v >= 65535.0 ? 65535.0 : v <= 0 ? 0.0 : v); }

bool equalsIgnoringCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Allocates the grid's samples, all 0; false when there is no room.
bool allocate(std::vector<uint16_t>& samples, size_t count) {
    // Running out of memory becomes a false answer here; the fault point throws the same exception
    // and so takes the same way out.
    try {
        if (faultAt(FaultKind::kAllocation)) throw std::bad_alloc();
        samples.assign(count, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads the "dem" file's characters block by block; a profile starts a
// fresh block. Nothing is read past the end of the file.
class DemReader {
public:
    explicit DemReader(MapByteSource& in) : in_(in) {}
    // Drops whatever is left of the current block, so a profile can start on a new one.
    bool freshBlock() {
        length_ = in_.read(block_, sizeof block_);
        position_ = 0;
        return length_ > 0;
    }
    // The next character, or -1 at the end of the file.
    int peek() {
        if (position_ == length_ && !freshBlock()) return -1;
        return block_[position_];
    }
    // Call this only after peek returned a character: peek refills when position_ equals length_
    // exactly, and a step beyond that would miss the refill.
    void advance() { ++position_; }

private:
    MapByteSource& in_;
    uint8_t block_[kDemBlockBytes];
    size_t length_ = 0;
    size_t position_ = 0;
};

}  // namespace

// Accepts a single file name: a separator or drive colon would make it a path, and "." and ".."
// are directories.
bool isPlainMapName(const char* name) {
    if (!name || !*name) return false;
    if (std::strpbrk(name, "\\/:")) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

std::string mapExtension(const char* name) {
    if (!name) return {};
    const char* dot = std::strrchr(name, '.');
    std::string ext = dot ? dot + 1 : "";
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

uint16_t hgtUnits(int metres, float heightScale) {
    // Heights below sea level become 0, and so does the -32768 that SRTM files use for no data;
    // fillHgtVoids then takes each 0 as a gap.
    const int v = std::clamp(metres, 0, kHgtMaxMetres);
    return saturatedUnits(double(v) * (kHgtMetreFactor / double(heightScale)));
}

void fillHgtVoids(uint16_t* row, int count) {
    if (count <= 0) return;
    // The loop below needs a left neighbour, so a gap at the start first borrows the nearest
    // height to its right. A row of zeros stays as it is.
    if (row[0] == 0) {
        for (int c = 1; c < count; ++c) {
            if (row[c] != 0) {
                row[0] = row[c];
                break;
            }
        }
    }
    int c = 1;
    while (c < count) {
        if (row[c] != 0) {
            ++c;
            continue;
        }
        int e = c;
        while (e < count && row[e] == 0) ++e;
        const int left = row[c - 1];
        const int right = e < count ? row[e] : left;
        // Integer steps from left towards right: 10, 0, 0, 0, 40 becomes 10, 10, 20, 30, 40. A gap
        // that reaches the end has no right neighbour and repeats the left one.
        for (int t = 0; t < e - c; ++t) row[c + t] = uint16_t(left + ((right - left) * t) / (e - c));
        c = e;
    }
}

int demTokenValue(const char* token, size_t length) {
    // The caller stores at most four characters but passes the full length, so a longer token must
    // be turned away before token is read.
    if (length == 0 || length > 4) return 0;
    int value = 0;
    for (size_t i = 0; i < length; ++i) value = value * 10 + uint8_t(token[i] - 48);
    return value;
}

uint16_t demUnits(int value, float heightScale) {
    const int v = std::clamp(value, 0, kDemMaxMetres);
    return saturatedUnits(double(v) * (kDemMetreFactor / double(heightScale)));
}

uint16_t imagePixelUnits(int row, int column, const uint8_t* pixel, float heightScale) {
    // A ripple over row and column that scales the height by 0.589 to 1.611.
    const double a = std::sin(row * 0.1 + column * 0.045) * 0.511 + 1.1;
    const double b = pixel[0] / 255.0 + pixel[1] / 255.0 * 0.3 + pixel[2] / 255.0 * 0.1;
    // The last term is added even for a black pixel: with scale 1, black gives 1, and white at row
    // 0, column 0 gives about 1.1 * 1.4 * 500 + 1 = 771.
    const double h = a * b * 500.0 / heightScale + 1.0 / heightScale;
    return uint16_t(std::min(h, double(kImageMapMaxUnits)));
}

bool importHgtFrom(MapByteSource& in, ImportedGrid& grid, float heightScale, int side) {
    if (side < 1) return false;
    std::vector<uint16_t> samples;
    std::vector<uint8_t> row(size_t(side) * 2);
    if (!allocate(samples, size_t(side) * side)) return false;
    if (in.seek(0)) {
        for (int r = 0; r < side; ++r) {
            const int count = int(in.read(row.data(), row.size()) / 2);
            uint16_t* out = samples.data() + size_t(r) * side;
            // Samples are signed with the high byte first: bytes 01 F4 are 500, and FF 9C are
            // -100, which becomes 0.
            for (int c = 0; c < count; ++c) out[c] = hgtUnits(int16_t(row[2 * c] << 8 | row[2 * c + 1]), heightScale);
            // Only what was read is filled; a row cut short ends the import.
            fillHgtVoids(out, count);
            if (count < side) break;
        }
    }
    grid.samples = std::move(samples);
    grid.width = grid.height = side;
    grid.spacing = kHgtSpacing;
    return true;
}

bool importDemFrom(MapByteSource& in, ImportedGrid& grid, float heightScale, int side) {
    if (side < 1) return false;
    std::vector<uint16_t> samples;
    if (!allocate(samples, size_t(side) * side)) return false;
    if (in.seek(kDemFirstByte)) {
        DemReader reader(in);
        bool more = true;
        for (int i = 0; i < side && more; ++i) {
            if (!reader.freshBlock()) break;
            for (int j = 0; j < side; ++j) {
                int c = reader.peek();
                while (c == ' ') {
                    reader.advance();
                    c = reader.peek();
                }
                if (c < 0) {
                    more = false;
                    break;
                }
                char token[4];
                size_t length = 0;
                while (c >= 0 && c != ' ') {
                    if (length < sizeof token) token[length] = char(c);
                    ++length;
                    reader.advance();
                    c = reader.peek();
                }
                // A profile fills one column from the bottom row up: with side 1201, its first
                // value goes to row 1200 and its last to row 0. Storing comes before the end
                // check, so a token cut off by the end of the file still counts.
                samples[size_t(side - 1 - j) * side + size_t(i)] = demUnits(demTokenValue(token, length), heightScale);
                if (c < 0) {
                    more = false;
                    break;
                }
            }
        }
    }
    grid.samples = std::move(samples);
    grid.width = grid.height = side;
    grid.spacing = kDemSpacing;
    return true;
}

bool importRawGridFrom(MapByteSource& in, ImportedGrid& grid, int width, int height) {
    if (width < 1 || height < 1) return false;
    std::vector<uint16_t> samples;
    const size_t count = size_t(width) * size_t(height);
    if (!allocate(samples, count)) return false;
    if (in.seek(0)) {
        // A lone last byte is the high byte of its sample.
        const size_t got = (in.read(samples.data(), count * 2) + 1) / 2;
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
        // The file's bytes already lie in samples, and entry i reads its own two bytes before it
        // overwrites them, so no second buffer is needed. The array started at 0, so a lone last
        // byte 0x12 gives 0x1200.
        for (size_t i = 0; i < got; ++i) samples[i] = uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    grid.samples = std::move(samples);
    grid.width = width;
    grid.height = height;
    grid.spacing = kRawGridSpacing;
    return true;
}

bool gridFromImage(const uint8_t* pixels, unsigned width, unsigned height, float heightScale, ImportedGrid& grid) {
    if (!pixels || width == 0 || height == 0 || width > unsigned(kMaxWholeGridSide) ||
        height > unsigned(kMaxWholeGridSide))
        return false;
    std::vector<uint16_t> samples;
    if (!allocate(samples, size_t(width) * height)) return false;
    for (unsigned r = 0; r < height; ++r) {
        for (unsigned c = 0; c < width; ++c) {
            const size_t i = size_t(r) * width + c;
            // Pixels are three bytes each, with no padding between rows.
            samples[i] = imagePixelUnits(int(r), int(c), pixels + 3 * i, heightScale);
        }
    }
    grid.samples = std::move(samples);
    grid.width = int(width);
    grid.height = int(height);
    grid.spacing = kImageMapSpacing;
    return true;
}

bool importHgt(ImportedGrid& grid, float heightScale, const char* path) {
    const auto file = FileByteSource::open(path);
    return file && importHgtFrom(*file, grid, heightScale);
}

bool importDem(ImportedGrid& grid, float heightScale, const char* path) {
    const auto file = FileByteSource::open(path);
    return file && importDemFrom(*file, grid, heightScale);
}

// The scale is not used: raw samples keep the values the file has.
bool importRawGrid(ImportedGrid& grid, float, const char* path) {
    const auto file = FileByteSource::open(path);
    return file && importRawGridFrom(*file, grid);
}

bool importElevation(ImportedGrid& grid, float heightScale, const char* path) {
    // A null path gives an empty extension and so a false answer; upper-case extensions match
    // because mapExtension lowers them.
    const std::string ext = mapExtension(path);
    if (ext == "hgt") return importHgt(grid, heightScale, path);
    if (ext == "dem") return importDem(grid, heightScale, path);
    return false;
}

bool importImage(ImportedGrid& grid, float heightScale, const char* path) {
    if (!path) return false;
    const char* slash = std::strrchr(path, '\\');
    // What follows the last backslash is looked up under "pack", so "maps\hills.jpg" becomes
    // "pack\hills.jpg".
    const std::string file = slash ? slash + 1 : path;
    // "bmp" names the archive's "bmp.jpg".
    const std::string image = equalsIgnoringCase(file, "bmp") ? "pack\\" + file + ".jpg" : "pack\\" + file;
    // Tested on the finished name, so a plain "bmp" passes as "pack\bmp.jpg", while "hills.png" is
    // refused before loading starts.
    const std::string ext = mapExtension(image.c_str());
    if (ext != "jpg" && ext != "bmp") return false;
    LoadedImage loaded;
    int hint = 0;
    if (loadImage(image.c_str(), loaded, &hint) != 0) return false;
    return gridFromImage(loaded.pixels.get(), loaded.width, loaded.height, heightScale, grid);
}
