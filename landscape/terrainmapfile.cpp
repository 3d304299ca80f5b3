/*
 * Serves terrain heights as square tiles and rectangles from one of two sources: a whole grid held
 * in memory, or a tiled store read from its file on demand. Loading picks the source and sets the
 * spacing and height scale, and later reads branch on that choice. A store read goes from the
 * directory entry of a tile group, through a small scrolling cache of group tables, to the tile's
 * offset and length, and from there to raw or run-length coded samples. The levels share one
 * directory, one scratch buffer and one byte source, so reads must not overlap.
 */
#include "landscape/terrainmapfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "coms/bytestream.h"
#include "landscape/streamrings.h"
#include "landscape/terrainimport.h"
#include "coms/faultpoint.h"

namespace {

constexpr int kGroupMask = kStoreGroupTiles - 1;
constexpr int kGroupShift = 3;  // 8 tiles per group side

// Groups along one side of a level's directory: 128 at level 0, 64 at level 1, halving on but
// never below 1.
int directoryWidthAt(int level) { return std::max(kStoreGroupsAcross >> level, 1); }

// Group tables cached along one side, so 64 tables at level 0, 16 at level 1 and 4 at each coarser
// level.
int cacheSizeAt(int level) { return level == 0 ? 8 : level == 1 ? 4 : 2; }

void toSamples(const uint8_t* bytes, uint16_t* samples, int count) {
    for (int i = 0; i < count; ++i) samples[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

// NaN, infinity, zero and negative values fail both tests, and loadStore then keeps the default
// already in place.
bool usableSpacing(float v) { return std::isfinite(v) && v > 0 && v <= kMaxStoreSpacing; }
bool usableHeightScale(float v) { return std::isfinite(v) && v > 0 && v <= kMaxStoreHeightScale; }

}  // namespace

// A positive control byte n repeats the next byte n times, a negative one copies the next -n bytes
// as they are, and zero does nothing. The stream 3, 7, -2, 1, 2 gives 7 7 7 1 2. A stream that
// ends early leaves the remaining bytes zero, and one that runs long is cut at the tile's size.
void decodeTileRle(const uint8_t* stream, uint16_t* destination, size_t length) {
    std::memset(destination, 0, size_t(kTileBytes));
    // Output byte k is the low byte of sample k for k < 16641, else the high
    // byte of sample k - 16641.
    const auto put = [destination](int k, uint8_t b) {
        if (k < kTileSampleCount)
            destination[k] = uint16_t((destination[k] & 0xff00) | b);
        else
            destination[k - kTileSampleCount] = uint16_t((destination[k - kTileSampleCount] & 0x00ff) | b << 8);
    };
    size_t in = 0;
    int out = 0;
    while (out < kTileBytes && in < length) {
        const int c = int8_t(stream[in++]);
        if (c > 0) {
            if (in >= length) break;
            const uint8_t b = stream[in++];
            const int n = std::min(c, kTileBytes - out);
            for (int i = 0; i < n; ++i) put(out++, b);
        } else if (c < 0) {
            // A literal run is bounded on both sides: a copy of 5 with 3 bytes left in the stream
            // takes 3.
            const size_t left = length - in;
            const int n = int(std::min<size_t>({size_t(-c), left, size_t(kTileBytes - out)}));
            for (int i = 0; i < n; ++i) put(out++, stream[in++]);
        }
    }
}

// Folds a position into 0 to n - 1 by reflecting the grid at its borders. With n = 4, positions 3,
// 4 and 5 give 3, 3 and 2, so the far edge sample repeats, while -1 gives 1, so sample 0 does not.
// The 64-bit step lets the lowest int be negated without overflow.
int mirrorIndex(int v, int n) {
    if (n <= 0) return 0;
    const int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
    const int64_t q = a / n;
    const int r = int(a % n);
    return (q & 1) ? n - 1 - r : r;
}

// Holds bare pointers into the file's directory and scratch vectors, so neither may reallocate
// while the level is in use.
TerrainMapLevel::TerrainMapLevel(int level, const int32_t* directory, uint8_t* scratch)
    : level_(level),
      directoryWidth_(directoryWidthAt(level)),
      directoryHeight_(directoryWidthAt(level)),
      cacheWidth_(cacheSizeAt(level)),
      cacheHeight_(cacheSizeAt(level)),
      slots_(size_t(cacheSizeAt(level) * cacheSizeAt(level))),
      directory_(directory),
      scratch_(scratch) {}

// Takes window positions counted from the cache's origin and adds the ring offset to find the
// slots. The ring must already have moved, or the wrong slots would go stale.
void TerrainMapLevel::markForLoad(int c0, int c1, int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
        int row = r + ringRow_;
        if (row >= cacheHeight_) row -= cacheHeight_;
        for (int c = c0; c < c1; ++c) {
            int column = c + ringColumn_;
            if (column >= cacheWidth_) column -= cacheWidth_;
            slots_[size_t(row * cacheWidth_ + column)].state = kSlotStale;
        }
    }
}

// Moves the window just far enough to hold the group asked for. Tables still inside keep their
// slots. With 8 columns, origin 0 and ring 0, asking for column 9 moves both to 2; window
// positions 6 and 7, which now stand for columns 8 and 9, reuse the slots of the departed columns
// 0 and 1.
void TerrainMapLevel::recentre(int column, int row) {
    // One axis of the toroidal scroll; marks the strip that came in.
    const auto scroll = [this](int target, int& origin, int& ring, int size, bool columns) {
        const int d = target - origin;
        int first = 0, last = 0;
        if (d >= size) {
            origin = target - size + 1;
            int shift = d - size + 1;
            // After a jump past the whole window nothing can be kept, so the ring restarts at 0
            // and the full width is marked.
            if (shift > size) {
                shift = size;
                ring = 0;
            } else {
                ring = wrap(ring + shift, size);
            }
            first = size - shift;
            last = size;
        } else if (d < 0) {
            // Going back, the target becomes the first position: from origin 2 to 0 the shift is
            // -2, and positions 0 and 1 go stale.
            origin = target;
            int shift = std::max(d, -size);
            if (shift == -size)
                ring = 0;
            else
                ring = wrap(ring + shift, size);
            first = 0;
            last = -shift;
        } else {
            return;
        }
        if (columns)
            markForLoad(first, last, 0, cacheHeight_);
        else
            markForLoad(0, cacheWidth_, first, last);
    };
    scroll(column, originColumn_, ringColumn_, cacheWidth_, true);
    scroll(row, originRow_, ringRow_, cacheHeight_, false);
}

// Valid only once recentre has brought the group into the window: the offset from the origin and
// the ring are then both below the size, so one subtraction is enough to wrap their sum.
TerrainMapLevel::CacheSlot& TerrainMapLevel::slotFor(int column, int row) {
    int c = column - originColumn_ + ringColumn_;
    if (c >= cacheWidth_) c -= cacheWidth_;
    int r = row - originRow_ + ringRow_;
    if (r >= cacheHeight_) r -= cacheHeight_;
    return slots_[size_t(r * cacheWidth_ + c)];
}

bool TerrainMapLevel::loadTable(CacheSlot& slot, int column, int row) {
    const int32_t entry = directory_[row * directoryWidth_ + column];
    // Entry 0 means the group has no table. The slot remembers that until the window scrolls past
    // it.
    if (entry == 0) {
        slot.state = kSlotAbsent;
        return true;
    }
    if (!source_ || !source_->seek(entry)) {
        // Unreachable table: this read fails, later ones find the group absent.
        slot.state = kSlotAbsent;
        return false;
    }
    slot.state = kSlotLoaded;
    uint8_t table[kStoreGroupTableBytes] = {};
    // A short read leaves the missing entries absent.
    source_->read(table, sizeof table);
    ByteReader in(table, sizeof table);
    for (int i = 0; i < kStoreGroupTiles * kStoreGroupTiles; ++i) {
        slot.offset[i] = in.i32();
        slot.length[i] = in.i32();
    }
    return true;
}

// x and z count samples of the finest level whatever this level is, so a tile covers 128 << level
// of them and a group eight times as many. destination is written only when the answer is kTileOk;
// otherwise it keeps its old contents.
int TerrainMapLevel::readTile(int x, int z, uint16_t* destination) {
    const int column = (x + kStoreHalfExtent) >> (level_ + kTileShift + kGroupShift);
    const int row = (z + kStoreHalfExtent) >> (level_ + kTileShift + kGroupShift);
    if (x < -kStoreHalfExtent || x >= kStoreHalfExtent || z < -kStoreHalfExtent || z >= kStoreHalfExtent ||
        column < 0 || column >= directoryWidth_ || row < 0 || row >= directoryHeight_) {
        // Outside the map the ground is flat at 0.
        std::memset(destination, 0, size_t(kTileBytes));
        return kTileOk;
    }
    recentre(column, row);
    CacheSlot& slot = slotFor(column, row);
    if (slot.state == kSlotAbsent) return kTileAbsent;
    if (slot.state == kSlotStale) {
        if (!loadTable(slot, column, row)) return kTileError;
        if (slot.state == kSlotAbsent) return kTileAbsent;
    }
    if (slot.state != kSlotLoaded) return kTileError;

    // The shift gives the tile's number across the map and the mask its place in the group: tile
    // 13 is tile 5 of group 1.
    const int tileColumn = ((x + kStoreHalfExtent) >> (level_ + kTileShift)) & kGroupMask;
    const int tileRow = ((z + kStoreHalfExtent) >> (level_ + kTileShift)) & kGroupMask;
    const int index = tileRow * kStoreGroupTiles + tileColumn;
    const int32_t offset = slot.offset[index];
    const int32_t length = slot.length[index];
    if (offset == 0) return kTileAbsent;
    if (!source_->seek(offset)) return kTileError;
    // Length 0 marks a tile stored raw, with the two bytes of each sample side by side. The
    // run-length form instead holds the low bytes first and the high bytes after them.
    if (length == 0) {
        if (source_->read(scratch_, size_t(kTileBytes)) != size_t(kTileBytes)) return kTileError;
        toSamples(scratch_, destination, kTileSampleCount);
        return kTileOk;
    }
    // The length comes from the file, so it is checked against the scratch buffer before the read
    // fills it.
    if (length < 1 || length > kStoreScratchBytes) return kTileError;
    if (source_->read(scratch_, size_t(length)) != size_t(length)) return kTileError;
    decodeTileRle(scratch_, destination, size_t(length));
    return kTileOk;
}

TerrainMapFile::TerrainMapFile()
    : directory_(size_t(kStoreDirectoryEntries), 0),
      scratch_(size_t(kStoreScratchBytes), 0),
      rectTile_(size_t(kTileSampleCount), 0) {
    levels_.reserve(kStoreLevels);
    // The levels' directories lie end to end in one array: level 0 takes 16384 entries, level 1
    // the next 4096, and level 2 starts at 20480.
    int start = 0;
    for (int level = 0; level < kStoreLevels; ++level) {
        levels_.emplace_back(level, directory_.data() + start, scratch_.data());
        start += directoryWidthAt(level) * directoryWidthAt(level);
    }
}

TerrainMapFile::~TerrainMapFile() = default;

// The directory is zeroed in place because the levels point into it, and their source pointers are
// cleared before the source itself is freed.
void TerrainMapFile::resetToDefaults() {
    spacing_ = kDefaultStoreSpacing;
    heightScale_ = kDefaultHeightScale;
    reserved256_ = 256;
    groupsAcross_ = groupsDown_ = kStoreGroupsAcross;
    groupWidth_ = groupHeight_ = kStoreGroupTiles;
    std::fill(directory_.begin(), directory_.end(), 0);
    grid_.clear();
    gridWidth_ = gridHeight_ = 0;
    for (TerrainMapLevel& level : levels_) level.setSource(nullptr);
    source_.reset();
}

// Resetting first means an early return leaves the defaults and an empty directory. Only a tiled
// store keeps the source for later reads; otherwise it is closed on return.
int TerrainMapFile::loadStore(std::unique_ptr<MapByteSource> source) {
    resetToDefaults();
    if (!source) return kMapEmptyStore;
    uint8_t header[kStoreHeaderSize];
    if (!source->seek(0) || source->read(header, sizeof header) != sizeof header) {
        // A short file is an empty store; the file is never written.
        return kMapEmptyStore;
    }
    ByteReader in(header, sizeof header);
    in.skip(20);
    const float spacing = in.f32();
    const float scale = in.f32();
    reserved256_ = in.i32();
    in.skip(8);
    groupsAcross_ = in.i32();
    groupsDown_ = in.i32();
    groupWidth_ = in.i32();
    groupHeight_ = in.i32();
    if (usableSpacing(spacing)) spacing_ = spacing;
    if (usableHeightScale(scale)) heightScale_ = scale;

    // With no groups across, the two group size fields hold the grid's width and height in
    // samples, and the samples start where the directory space ends.
    if (groupsAcross_ == 0) {
        const int w = groupWidth_, h = groupHeight_;
        const bool sized = w >= 1 && w <= kMaxWholeGridSide && h >= 1 && h <= kMaxWholeGridSide;
        // Sized first: two large sides overflow even 64 bits.
        const int64_t bytes = sized ? int64_t(w) * h * 2 : 0;
        if (!sized || source->size() < kStoreDirectoryEnd + bytes || !source->seek(kStoreDirectoryEnd)) {
            // This also drops the spacing and scale just taken from the header.
            makeFlat();
            return kMapFlat;
        }
        try {
            if (faultAt(FaultKind::kAllocation)) throw std::bad_alloc();
            grid_.assign(size_t(w) * size_t(h), 0);
        } catch (const std::bad_alloc&) {
            makeFlat();
            return kMapFlat;
        }
        // Read in place; the samples are little-endian.
        source->read(grid_.data(), size_t(bytes));
        if constexpr (std::endian::native == std::endian::big) {
            for (uint16_t& v : grid_) v = uint16_t(v >> 8 | v << 8);
        }
        gridWidth_ = w;
        gridHeight_ = h;
        return kMapWholeGridStore;
    }

    // The directory the header describes, at most what the store holds; the
    // levels keep the 128 x 128 groups of 8 x 8 tiles.
    const int64_t across = std::clamp<int64_t>(groupsAcross_, 1, 1 << 20);
    const int64_t down = std::clamp<int64_t>(groupsDown_, 1, 1 << 20);
    // Each side is at most 2^20, so a product stays within 2^40 and the sum fits 64 bits. Reading
    // goes on where the header ended, and entries the file is too short to give stay 0, which
    // means absent.
    int64_t described = 0;
    for (int level = 0; level < kStoreLevels; ++level)
        described += std::max<int64_t>(across >> level, 1) * std::max<int64_t>(down >> level, 1);
    const size_t count = size_t(std::min<int64_t>(described, kStoreDirectoryEntries));
    std::vector<uint8_t> raw(count * 4, 0);
    source->read(raw.data(), raw.size());
    ByteReader entries(raw.data(), raw.size());
    for (size_t i = 0; i < count; ++i) directory_[i] = entries.i32();
    source_ = std::move(source);
    for (TerrainMapLevel& level : levels_) level.setSource(source_.get());
    return kMapTiledStore;
}

void TerrainMapFile::setWholeGrid(std::vector<uint16_t> grid, int width, int height, float spacing) {
    grid_ = std::move(grid);
    gridWidth_ = width;
    gridHeight_ = height;
    spacing_ = spacing;
}

void TerrainMapFile::makeFlat() {
    // The reset has to come first, since it clears the grid and the spacing set below.
    resetToDefaults();
    grid_.assign(size_t(100) * 100, 0);
    gridWidth_ = gridHeight_ = 100;
    spacing_ = 100.0f;
}

// Rescales the samples when the height scale is above 0.5 and then sets the fixed scale that goes
// with them. Products lose their fraction and are held at 65535, because converting a larger
// double to uint16_t is undefined.
void TerrainMapFile::convertGridScale() {
    if (!(heightScale_ > 0.5f)) return;
    const double factor = double(heightScale_) * double(kGridConversionFactor);
    for (uint16_t& v : grid_) {
        const double converted = double(v) * factor;
        v = uint16_t(converted >= 65535.0 ? 65535.0 : converted);
    }
    heightScale_ = kConvertedHeightScale;
}

// A "tem" name is tried as a store, under the tem directory and then as given. When no store was
// opened the importers run in turn, and the first to accept the file decides the result; if none
// does, the flat map is used.
int TerrainMapFile::load(const char* name) {
    if (!isPlainMapName(name)) {
        makeFlat();
        return kMapFlat;
    }
    const std::string path = std::string("tem\\") + name;
    int result = -1;
    const bool storeName = mapExtension(name) == "tem";
    if (storeName) {
        std::unique_ptr<MapByteSource> file = FileByteSource::open(path.c_str());
        if (!file) file = FileByteSource::open(name);
        if (file) {
            result = loadStore(std::move(file));
            // A tiled store skips convertGridScale, which works on samples held in memory.
            if (result == kMapTiledStore) return result;
        }
    }
    if (result < 0) {
        resetToDefaults();
        ImportedGrid imported;
        if (importImage(imported, heightScale_, path.c_str()))
            result = kMapImage;
        else if (importElevation(imported, heightScale_, path.c_str()))
            result = kMapElevation;
        // A store file that could not be opened is not a raw grid: read as
        // one, its header and directory would become heights.
        else if (!storeName && importRawGrid(imported, heightScale_, path.c_str()))
            result = kMapRawGrid;
        if (result < 0) {
            makeFlat();
            return kMapFlat;
        }
        setWholeGrid(std::move(imported.samples), imported.width, imported.height, imported.spacing);
    }
    convertGridScale();
    return result;
}

// Each pointer may be null. Width and height are in samples for a whole grid but in groups for a
// tiled store.
void TerrainMapFile::params(float* heightScale, float* spacing, float* spacingAgain, int* width, int* height) const {
    if (heightScale) *heightScale = heightScale_;
    if (spacing) *spacing = spacing_;
    if (spacingAgain) *spacingAgain = spacing_;
    if (width) *width = hasWholeGrid() ? gridWidth_ : groupsAcross_;
    if (height) *height = hasWholeGrid() ? gridHeight_ : groupsDown_;
}

// A whole grid answers by taking every 2^level-th sample, so at level 2 the 129 samples of a side
// span 512 positions, mirrored beyond the borders. A tiled store reads the level's own tile or,
// above its coarsest level, assembles one.
int TerrainMapFile::readTile(int x, int z, int level, uint16_t* destination, bool allowCoarser) {
    if (hasWholeGrid()) {
        const int step = 1 << std::clamp(level, 0, 16);
        for (int j = 0; j < kTileSamples; ++j) {
            const int r = mirrorIndex(z + j * step, gridHeight_);
            const uint16_t* row = grid_.data() + size_t(r) * size_t(gridWidth_);
            for (int i = 0; i < kTileSamples; ++i)
                destination[j * kTileSamples + i] = row[mirrorIndex(x + i * step, gridWidth_)];
        }
        return kTileOk;
    }
    int answer = kTileAbsent;
    if (level >= 0 && level < kStoreLevels)
        answer = levels_[size_t(level)].readTile(x, z, destination);
    else if (level >= kStoreLevels && level <= kMaxCoarseLevel)
        answer = readAboveCoarsest(x, z, level, destination);
    // With allowCoarser an absent tile is reported as kTileError, so the caller sees just two
    // outcomes.
    if (allowCoarser && answer != kTileOk) answer = kTileError;
    return answer;
}

// Builds a tile the store does not hold by picking samples from its coarsest level: two levels
// above that, every fourth one. Each coarsest tile with a wanted sample under it is read once, and
// its samples go to their places in the result.
int TerrainMapFile::readAboveCoarsest(int x, int z, int level, uint16_t* destination) {
    constexpr int top = kStoreLevels - 1;
    constexpr int topSpan = kTileSpan << top;
    constexpr int topTiles = 2 * kStoreHalfExtent / topSpan;
    // Per axis: the coarsest level's tile under each sample and the sample
    // within it, -1 outside the extent. The far edge is the last tile's
    // shared edge.
    struct Place {
        int tile, sample;
    };
    const auto placesOf = [](int origin, int level, Place* places) {
        for (int i = 0; i < kTileSamples; ++i) {
            const int64_t v = int64_t(origin) + (int64_t(i) << level) + kStoreHalfExtent;
            if (v < 0 || v > 2 * kStoreHalfExtent) {
                places[i] = {-1, 0};
                continue;
            }
            // At the far edge the shift gives topTiles, one past the last tile; the min steps
            // back, and the sample index comes out as 128.
            const int tile = std::min(int(v >> (top + kTileShift)), topTiles - 1);
            places[i] = {tile, int((v - int64_t(tile) * topSpan) >> top)};
        }
    };
    Place columns[kTileSamples], rows[kTileSamples];
    placesOf(x, level, columns);
    placesOf(z, level, rows);
    const auto uses = [](const Place* places, int tile) {
        return std::any_of(places, places + kTileSamples, [tile](const Place& p) { return p.tile == tile; });
    };

    std::fill(destination, destination + kTileSampleCount, uint16_t(0));
    int answer = kTileOk;
    // These tell a tile wholly outside the extent from one whose parts were wanted but could not
    // be read. Only the latter returns the first failure; a single part read is enough for
    // kTileOk.
    bool read = false, needed = false;
    for (int tr = 0; tr < topTiles; ++tr) {
        if (!uses(rows, tr)) continue;
        for (int tc = 0; tc < topTiles; ++tc) {
            if (!uses(columns, tc)) continue;
            needed = true;
            // readRect uses the same buffer, but the two cannot collide: it asks for level 0
            // alone, which does not pass through here.
            const int got = levels_[top].readTile(tc * topSpan - kStoreHalfExtent, tr * topSpan - kStoreHalfExtent,
                                                  rectTile_.data());
            // A missing part stays flat, as readRect leaves it.
            if (got != kTileOk) {
                if (answer == kTileOk) answer = got;
                continue;
            }
            read = true;
            for (int j = 0; j < kTileSamples; ++j) {
                if (rows[j].tile != tr) continue;
                const uint16_t* in = rectTile_.data() + rows[j].sample * kTileSamples;
                for (int i = 0; i < kTileSamples; ++i)
                    if (columns[i].tile == tc) destination[j * kTileSamples + i] = in[columns[i].sample];
            }
        }
    }
    // Wholly outside the extent the ground is flat at 0, as at every level.
    return read || !needed ? kTileOk : answer;
}

// Fills destination row by row with finest-level samples, x1 and z1 excluded. In a tiled store,
// tiles that are absent or fail leave zeros and the answer is still kTileOk; kTileError reports
// only an empty or oversized rectangle.
int TerrainMapFile::readRect(int x0, int z0, int x1, int z1, uint16_t* destination) {
    if (x1 <= x0 || z1 <= z0 || x1 - x0 > kMaxRectSide || z1 - z0 > kMaxRectSide) return kTileError;
    const int width = x1 - x0;
    if (hasWholeGrid()) {
        for (int r = 0; r < z1 - z0; ++r) {
            const uint16_t* row = grid_.data() + size_t(mirrorIndex(z0 + r, gridHeight_)) * size_t(gridWidth_);
            for (int c = 0; c < width; ++c) destination[r * width + c] = row[mirrorIndex(x0 + c, gridWidth_)];
        }
        return kTileOk;
    }
    std::fill(destination, destination + size_t(width) * size_t(z1 - z0), uint16_t(0));
    // On a tile boundary the tile before it is included, as its last sample lies there: position 0
    // gives tile -1 and 5 gives 0. -5 gives -1, where plain division would round to 0.
    const auto firstTile = [](int v) { return v / kTileSpan - ((v < 0 || v % kTileSpan == 0) ? 1 : 0); };
    // The end is exclusive and may take in one tile too many: 128 gives 2, though tile 1 then has
    // an empty overlap and copies nothing.
    const auto endTile = [](int v) { return v / kTileSpan + ((v > 0 || v % kTileSpan == 0) ? 1 : 0); };
    const int tc0 = firstTile(x0), tc1 = endTile(x1);
    const int tr0 = firstTile(z0), tr1 = endTile(z1);
    for (int tr = tr0; tr < tr1; ++tr) {
        for (int tc = tc0; tc < tc1; ++tc) {
            const int ox = tc * kTileSpan, oz = tr * kTileSpan;
            // An absent tile adds nothing: its zeros must not cover the
            // shared edge of a neighbour that is there.
            if (readTile(ox, oz, 0, rectTile_.data(), false) != kTileOk) continue;
            // The overlap in the tile's own sample numbers. For x from 100 to 300, the tile at 128
            // gives samples 0 to 128, which land in columns 28 to 156. The tile before also writes
            // column 28, and the later one read wins.
            const int i0 = std::max(x0 - ox, 0), i1 = std::min(x1 - ox, kTileSamples);
            const int j0 = std::max(z0 - oz, 0), j1 = std::min(z1 - oz, kTileSamples);
            for (int j = j0; j < j1; ++j) {
                uint16_t* out = destination + size_t(oz + j - z0) * size_t(width);
                const uint16_t* in = rectTile_.data() + j * kTileSamples;
                for (int i = i0; i < i1; ++i) out[ox + i - x0] = in[i];
            }
        }
    }
    return kTileOk;
}
