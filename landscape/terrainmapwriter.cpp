/*
 * Builds complete map files as byte vectors in memory from a height function. The height makers
 * return closures over their parameters, so a sample has the same height whatever the order of
 * calls. Both store writers begin with the same header and a zeroed directory; the tiled one then
 * appends group tables and tiles and patches their offsets back into the zeros. The import formats
 * share a big-endian grid writer, apart from the text profiles and the JPEG image.
 */
#include "landscape/terrainmapwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "coms/bytestream.h"
#include "coms/imagewriter.h"
#include "landscape/terrainimport.h"

namespace {

uint32_t hash(uint32_t seed, int x, int z) {
    uint32_t h = seed * 0x9e3779b9u ^ uint32_t(x) * 0x85ebca6bu ^ uint32_t(z) * 0xc2b2ae35u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// -1 .. 1 at lattice points, smoothly interpolated between them.
double valueNoise(uint32_t seed, double x, double z) {
    // floor rather than a cast keeps the fractions in 0 .. 1 for negative coordinates: x = -0.25
    // gives cell -1 and fraction 0.75.
    const double fx = std::floor(x), fz = std::floor(z);
    const int ix = int(fx), iz = int(fz);
    const double tx = x - fx, tz = z - fz;
    const double sx = tx * tx * (3 - 2 * tx), sz = tz * tz * (3 - 2 * tz);
    const auto v = [seed](int a, int b) { return double(hash(seed, a, b) & 0xffff) / 32767.5 - 1.0; };
    const double top = v(ix, iz) + (v(ix + 1, iz) - v(ix, iz)) * sx;
    const double bottom = v(ix, iz + 1) + (v(ix + 1, iz + 1) - v(ix, iz + 1)) * sx;
    return top + (bottom - top) * sz;
}

// The fields add up to kStoreHeaderSize: 20 + 4 + 4 + 4 + 8 + 16 = 56 bytes. The directory has to
// follow at once, because writeTiledStore computes its patch positions from that size.
void writeHeader(ByteWriter& out, float spacing, float heightScale, int groupsAcross, int groupsDown, int width,
                 int height) {
    out.writeZeros(20);
    out.writeF32(spacing);
    out.writeF32(heightScale);
    out.writeI32(256);
    out.writeZeros(8);
    out.writeI32(groupsAcross);
    out.writeI32(groupsDown);
    out.writeI32(width);
    out.writeI32(height);
}

// Level 8 would shift to 0 and is held at 1, like level 7. The squares of the nine widths add up
// to kStoreDirectoryEntries, 21846.
int directoryWidthAt(int level) { return std::max(kStoreGroupsAcross >> level, 1); }

uint16_t clampUnits(int v) { return uint16_t(std::clamp(v, 0, 65535)); }

// Row by row, sample(column, row) as two bytes, high first.
template <class Sample>
std::vector<uint8_t> bigEndianGrid(int columns, int rows, Sample sample) {
    std::vector<uint8_t> file;
    file.reserve(size_t(columns) * size_t(rows) * 2);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const uint16_t v = sample(c, r);
            file.push_back(uint8_t(v >> 8));
            file.push_back(uint8_t(v));
        }
    }
    return file;
}

}  // namespace

HeightFunction fractalHeights(uint32_t seed, int base, int amplitude, int wavelength) {
    const double w = wavelength > 0 ? wavelength : 256;
    return [seed, base, amplitude, w](int x, int z) {
        double sum = 0, weight = 0, scale = 1, amp = 1;
        for (int octave = 0; octave < 6; ++octave) {
            sum += valueNoise(seed + uint32_t(octave) * 7919u, x * scale / w, z * scale / w) * amp;
            weight += amp;
            scale *= 2;
            amp *= 0.5;
        }
        // The six weights add up to 1.96875; dividing by them brings the sum back into -1 .. 1, so
        // that amplitude bounds the distance from base.
        return int(std::clamp(base + amplitude * (sum / weight), 0.0, 65535.0));
    };
}

// Not clamped here, unlike the other two makers, so negative metres can reach writeHgt and
// writeDem.
HeightFunction constantHeights(int value) {
    return [value](int, int) { return value; };
}

HeightFunction rampHeights(int base, int perX, int perZ) {
    return [base, perX, perZ](int x, int z) {
        // 64-bit because a slope can leave int before the clamp: 40000 per sample at x = 65536 is
        // already 2621440000.
        return int(std::clamp<int64_t>(int64_t(base) + int64_t(perX) * x + int64_t(perZ) * z, 0, 65535));
    };
}

// A packet is a signed control byte and its data: n > 0 repeats the next byte n times, n < 0 is
// followed by -n literal bytes. Keeping the high bytes together gives long runs on smooth ground.
// An all-zero tile becomes 262 runs of 127 and one of 8, 526 bytes in all.
std::vector<uint8_t> encodeTileRle(const uint16_t* samples) {
    std::vector<uint8_t> planes(static_cast<size_t>(kTileBytes));
    for (int i = 0; i < kTileSampleCount; ++i) {
        planes[size_t(i)] = uint8_t(samples[i]);
        planes[size_t(i + kTileSampleCount)] = uint8_t(samples[i] >> 8);
    }
    std::vector<uint8_t> out;
    const int n = kTileBytes;
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 127 && planes[size_t(i + run)] == planes[size_t(i)]) ++run;
        if (run >= 3) {
            out.push_back(uint8_t(run));
            out.push_back(planes[size_t(i)]);
            i += run;
            continue;
        }
        // Literal bytes up to the next run of three.
        int literal = 0;
        // Takes at least one byte, because the run test has just failed at i, so the outer loop
        // advances. 128 is the most that a negative signed byte can express.
        while (i + literal < n && literal < 128) {
            const int k = i + literal;
            if (k + 2 < n && planes[size_t(k)] == planes[size_t(k + 1)] && planes[size_t(k)] == planes[size_t(k + 2)])
                break;
            ++literal;
        }
        out.push_back(uint8_t(int8_t(-literal)));
        out.insert(out.end(), planes.begin() + i, planes.begin() + i + literal);
        i += literal;
    }
    return out;
}

// Appends tables and tiles and patches the entries that point to them, so nothing is sized in
// advance. A group or tile left out keeps its zero entry. Offsets are stored as signed 32-bit
// numbers, so the file has to stay below 2 GiB.
std::vector<uint8_t> writeTiledStore(const HeightFunction& heights, const TiledStoreOptions& o) {
    std::vector<uint8_t> file;
    ByteWriter out(file);
    writeHeader(out, o.spacing, o.heightScale, kStoreGroupsAcross, kStoreGroupsAcross, kStoreGroupTiles,
                kStoreGroupTiles);
    out.writeZeros(size_t(kStoreDirectoryEntries) * 4);

    std::vector<uint16_t> tile(static_cast<size_t>(kTileSampleCount));
    int directoryStart = 0;
    int tileCount = 0;
    for (int level = 0; level < kStoreLevels; ++level) {
        const int dirWidth = directoryWidthAt(level);
        const int levelStart = directoryStart;
        // Advances before the level filter, since each level's slice has a fixed place: level 1
        // starts at entry 16384 even when level 0 is not written.
        directoryStart += dirWidth * dirWidth;
        if (level < o.firstLevel || level > o.lastLevel) continue;
        const int span = kTileSpan << level;
        // Tiles holding a sample of the rectangle in [origin, origin + span).
        const auto inside = [](int v) { return std::clamp(v, -kStoreHalfExtent, kStoreHalfExtent); };
        // Adding the half extent first keeps the dividend from going negative, so the division
        // rounds down. At level 0, x = 0 lies in tile 65536 / 128 = 512; the default x1 = 128 ends
        // at 513, which makes one tile.
        const auto firstTile = [&](int v) { return (inside(v) + kStoreHalfExtent) / span; };
        const auto endTile = [&](int v) {
            return std::min((inside(v) - 1 + kStoreHalfExtent) / span + 1, 2 * kStoreHalfExtent / span);
        };
        // 64-bit because the distance from the centre grows up to 256-fold. The range 0 .. 128
        // about centre 64 becomes -192 .. 320 at level 2.
        const auto grown = [&](int v, int centre) {
            return o.growWithLevel ? int(std::clamp<int64_t>(centre + (int64_t(v) - centre) * (int64_t(1) << level),
                                                             -kStoreHalfExtent, kStoreHalfExtent))
                                   : v;
        };
        const int cx = int((int64_t(o.x0) + o.x1) / 2), cz = int((int64_t(o.z0) + o.z1) / 2);
        const int tc0 = firstTile(grown(o.x0, cx)), tc1 = endTile(grown(o.x1, cx));
        const int tr0 = firstTile(grown(o.z0, cz)), tr1 = endTile(grown(o.z1, cz));
        const int groupTiles = kStoreGroupTiles;
        for (int gr = tr0 / groupTiles; gr * groupTiles < tr1; ++gr) {
            for (int gc = tc0 / groupTiles; gc * groupTiles < tc1; ++gc) {
                if (gc >= dirWidth || gr >= dirWidth) continue;
                const size_t table = file.size();
                out.patchI32(size_t(kStoreHeaderSize) + size_t(levelStart + gr * dirWidth + gc) * 4, int32_t(table));
                out.writeZeros(size_t(kStoreGroupTableBytes));
                for (int row = 0; row < groupTiles; ++row) {
                    for (int col = 0; col < groupTiles; ++col) {
                        const int tc = gc * groupTiles + col, tr = gr * groupTiles + row;
                        if (tc < tc0 || tc >= tc1 || tr < tr0 || tr >= tr1) continue;
                        const int ox = tc * span - kStoreHalfExtent, oz = tr * span - kStoreHalfExtent;
                        // The last column and row repeat the first ones of the next tile: i = 128
                        // lands exactly one span from the origin.
                        for (int j = 0; j < kTileSamples; ++j)
                            for (int i = 0; i < kTileSamples; ++i)
                                tile[size_t(j * kTileSamples + i)] =
                                    clampUnits(heights(ox + (i << level), oz + (j << level)));
                        const std::vector<uint8_t> rle = encodeTileRle(tile.data());
                        bool raw = o.encoding == TileEncoding::kRaw;
                        // The count runs on across groups and levels: the first tile of the file
                        // is run-length, the second raw.
                        if (o.encoding == TileEncoding::kMixed) raw = (tileCount & 1) != 0;
                        if (o.encoding == TileEncoding::kSmaller) raw = rle.size() >= size_t(kTileBytes);
                        if (!raw && rle.size() > size_t(kStoreScratchBytes)) raw = true;
                        ++tileCount;
                        const size_t entry = table + size_t(row * groupTiles + col) * 8;
                        out.patchI32(entry, int32_t(file.size()));
                        // Length 0 marks a raw tile; an encoded stream is never empty, so the two
                        // cannot be confused.
                        out.patchI32(entry + 4, raw ? 0 : int32_t(rle.size()));
                        if (raw) {
                            for (uint16_t v : tile) out.writeU16(v);
                        } else {
                            out.writeBytes(rle.data(), rle.size());
                        }
                    }
                }
            }
        }
    }
    return file;
}

std::vector<uint8_t> writeWholeGridStore(const HeightFunction& heights, int width, int height, float spacing,
                                         float heightScale) {
    std::vector<uint8_t> file;
    ByteWriter out(file);
    // Group counts of 0, with the grid's size in the fields that hold the group size in a tiled
    // store. The zero directory still follows, so the samples start at byte 87440.
    writeHeader(out, spacing, heightScale, 0, 0, width, height);
    out.writeZeros(size_t(kStoreDirectoryEntries) * 4);
    for (int z = 0; z < height; ++z)
        for (int x = 0; x < width; ++x) out.writeU16(clampUnits(heights(x, z)));
    return file;
}

// Clamped as signed, then carried as unsigned for the byte split: -2 metres becomes 0xfffe,
// written as ff fe.
std::vector<uint8_t> writeHgt(const HeightFunction& metres) {
    return bigEndianGrid(kHgtSide, kHgtSide,
                         [&](int c, int r) { return uint16_t(int16_t(std::clamp(metres(c, r), -32768, 32767))); });
}

std::vector<uint8_t> writeDem(const HeightFunction& metres) {
    std::vector<uint8_t> file(size_t(kDemFirstByte), ' ');
    const char head[] = "corvanel dem";
    std::memcpy(file.data(), head, sizeof head - 1);
    for (int i = 0; i < kDemSide; ++i) {
        std::string profile;
        for (int j = 0; j < kDemSide; ++j) {
            profile += std::to_string(metres(i, kDemSide - 1 - j));
            profile += ' ';
        }
        // Pads a short profile but cuts a longer one. 1200 tokens of up to 5 characters and a
        // space take at most 7200 of the 8192 bytes.
        profile.resize(size_t(kDemBlockBytes), ' ');
        file.insert(file.end(), profile.begin(), profile.end());
    }
    return file;
}

std::vector<uint8_t> writeRawGrid(const HeightFunction& heights) {
    return bigEndianGrid(kRawGridWidth, kRawGridHeight, [&](int x, int z) { return clampUnits(heights(x, z)); });
}

std::vector<uint8_t> writeImageMap(const HeightFunction& grey, int width, int height, int quality) {
    if (width <= 0 || height <= 0) return {};
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const auto v = uint8_t(std::clamp(grey(c, r), 0, 255));
            unsigned char* p = &rgb[(size_t(r) * size_t(width) + size_t(c)) * 3];
            p[0] = p[1] = p[2] = v;
        }
    }
    return encodeJpeg(width, height, 3, rgb.data(), quality);
}
