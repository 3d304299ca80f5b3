/*
 * Keeps ids in a table of coarse squares and divides a square into quarters where ids meet. A slot
 * is one 32-bit word: 0 is empty, a positive value is an id, and a negative one is a pool offset
 * with the top bit set. Whether a block is a node of four slots or a list follows from the
 * square's size alone, so insertion, removal and queries must descend through the same sizes.
 * Insertions and queries keep working state in the object, so calls on one grid must not overlap.
 */
#include "landscape/sparsegrid.h"

#include <algorithm>
#include <cstring>

namespace {

// The sign bit marks a block reference, so ids must be positive and pool offsets must stay below
// 2^31.
constexpr int32_t kBlockBit = int32_t(0x80000000u);
constexpr int32_t kOffsetMask = 0x7fffffff;
constexpr int32_t kNewListHead = int32_t(kGridBlockSize << 14) | 2;  // capacity 4, two ids

int32_t word(const unsigned char* slots, int i) {
    int32_t v;
    std::memcpy(&v, slots + 4 * i, 4);
    return v;
}

void setWord(unsigned char* slots, int i, int32_t v) { std::memcpy(slots + 4 * i, &v, 4); }

int listCount(const unsigned char* list) { return word(list, 0) & 0xffff; }
int listCapacity(const unsigned char* list) {
    return std::min(int((uint32_t(word(list, 0)) >> 16)), kGridListCapacity);
}

}  // namespace

SparseGrid::SparseGrid(int width, int height, int coarseSize, int smallestSize, BlockPool& pool, CloudFieldBase& owner)
    : owner_(owner),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      coarseSize_(std::max(coarseSize, 1)),
      smallestSize_(std::clamp(smallestSize, 1, std::max(coarseSize, 1))),
      pool_(pool) {
    // Rounded up, so a partial square at the edge gets a slot: width 100 with squares of 64 gives
    // 2 columns.
    coarseColumns_ = (width_ + coarseSize_ - 1) / coarseSize_;
    coarseRows_ = (height_ + coarseSize_ - 1) / coarseSize_;
    coarseSlots_.assign(size_t(coarseColumns_) * size_t(coarseRows_), 0);
}

SparseGrid::~SparseGrid() = default;

unsigned char* SparseGrid::block(int32_t ref) const { return pool_.storage() + (ref & kOffsetMask); }

int SparseGrid::insert(int x, int y, int id) {
    if (x < 0 || x >= width_ || y < 0 || y >= height_ || id <= 0) return kGridRefused;
    takenCount_ = 0;
    firstDivided_ = nullptr;
    const int result =
        insertAt(x, y, id, coarseSize_, reinterpret_cast<unsigned char*>(coarseSlots_.data()), coarseColumns_);
    if (result == kGridRefused && firstDivided_) {
        // Out of blocks part-way: the divided slot gets its id back and every
        // block of this insertion returns to the pool.
        setWord(firstDivided_, 0, firstDividedValue_);
        for (int i = takenCount_ - 1; i >= 0; --i) pool_.giveBackOffset(taken_[i]);
    }
    return result;
}

// Walks down from the given slots; at each level the quotient picks the slot and the remainder
// becomes the position inside its square. With squares of 64, x = 100 picks column 1 and leaves
// 36, which picks quarter column 1 of size 32 and leaves 4.
int SparseGrid::insertAt(int x, int y, int id, int size, unsigned char* slots, int stride) {
    for (;;) {
        unsigned char* slot = slots + 4 * ((x / size) + stride * (y / size));
        x %= size;
        y %= size;
        const int32_t v = word(slot, 0);
        if (v < 0) {
            unsigned char* b = block(v);
            if (divisible(size)) {
                slots = b;
                stride = 2;
                size /= 2;
                continue;
            }
            const int count = listCount(b);
            // Word 0 is the head and ids fill words 1 to 3, so with three ids 3 + 1 reaches the
            // capacity of 4.
            if (count + 1 >= listCapacity(b)) return kGridFull;
            setWord(b, 1 + count, id);
            setWord(b, 0, (word(b, 0) & ~0xffff) | (count + 1));
            return kGridDone;
        }
        if (v == 0) {
            setWord(slot, 0, id);
            return kGridDone;
        }
        // Another id is here: the slot becomes a block holding both.
        int ex = 0, ey = 0;
        // The slot holds no position for v, so the owner has to know each id for as long as it is
        // in the grid.
        owner_.cellOf(&ex, &ey, v);
        unsigned blockSize = 0, offset = 0;
        if (takenCount_ >= kMaxDepth || !pool_.takeOffset(&blockSize, &offset)) return kGridRefused;
        taken_[takenCount_++] = offset;
        // The topmost division is enough for the undo: later ones change slots inside blocks that
        // hang below this one.
        if (!firstDivided_) {
            firstDivided_ = slot;
            firstDividedValue_ = v;
        }
        const int32_t ref = int32_t(offset) | kBlockBit;
        unsigned char* b = block(ref);
        // Zero means an empty slot, so the block is cleared before anything reads it as a node.
        std::memset(b, 0, kGridBlockSize);
        setWord(slot, 0, ref);
        if (!divisible(size)) {
            setWord(b, 0, kNewListHead);
            setWord(b, 1, v);
            setWord(b, 2, id);
            return kGridDone;
        }
        const int half = size / 2;
        // The remainder turns the owner's cell into one within this square; adding size keeps a
        // negative one in range: -3 with size 32 gives 29.
        const int mx = ((ex % size) + size) % size, my = ((ey % size) + size) % size;
        // The node was just zeroed, so this call meets an empty quarter and takes no block. The
        // loop then places the new id and divides again if both fall in the same quarter.
        insertAt(mx, my, v, half, b, 2);
        slots = b;
        stride = 2;
        size = half;
    }
}

int SparseGrid::remove(int x, int y, int id) {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return kGridRefused;
    PathEntry path[kMaxDepth];
    return removeAt(x, y, id, coarseSize_, reinterpret_cast<unsigned char*>(coarseSlots_.data()), path);
}

// Notes each slot passed and the node holding it, so that collapse can climb without parent links.
// The cell must lead to the slot the id was put in; an id not met there changes nothing.
int SparseGrid::removeAt(int x, int y, int id, int size, unsigned char* slots, PathEntry* path) {
    int stride = coarseColumns_;
    int depth = 0;
    int32_t holder = 0;
    for (;;) {
        const int index = (x / size) + stride * (y / size);
        x %= size;
        y %= size;
        if (depth >= kMaxDepth) return kGridFull;
        path[depth++] = {slots, index, holder};
        const int32_t v = word(slots, index);
        if (v == 0) return kGridFull;
        if (v > 0) {
            if (v != id) return kGridFull;
            collapse(path, depth, 0);
            return kGridDone;
        }
        unsigned char* b = block(v);
        if (divisible(size)) {
            slots = b;
            holder = v;
            stride = 2;
            size /= 2;
            continue;
        }
        const int count = listCount(b);
        if (count >= listCapacity(b) || count < 2) return kGridFull;
        if (count > 2) {
            int at = -1;
            for (int i = 0; i < count; ++i) {
                if (word(b, 1 + i) == id) {
                    at = i;
                    break;
                }
            }
            if (at < 0) return kGridFull;
            // Removing 8 from 7, 8, 9 moves 9 down, clears the last word and leaves a count of 2.
            for (int i = at; i + 1 < count; ++i) setWord(b, 1 + i, word(b, 2 + i));
            setWord(b, count, 0);
            setWord(b, 0, (word(b, 0) & ~0xffff) | (count - 1));
            return kGridDone;
        }
        const int32_t first = word(b, 1), second = word(b, 2);
        int32_t remaining;
        if (first == id)
            remaining = second;
        else if (second == id)
            remaining = first;
        else
            return kGridFull;
        pool_.giveBackOffset(unsigned(v & kOffsetMask));
        collapse(path, depth, remaining);
        return kGridDone;
    }
}

// Writes value into the last slot of the path and climbs while the node around it is no longer
// needed. A node left with 0, 12, 0, 0 is given back and 12 goes into the parent's slot, where the
// same test runs again.
void SparseGrid::collapse(PathEntry* path, int depth, int32_t value) {
    for (int k = depth - 1; k >= 0; --k) {
        const PathEntry& entry = path[k];
        setWord(entry.slots, entry.index, value);
        if (entry.blockRef == 0) return;  // the coarse level
        int filled = 0;
        int32_t only = 0;
        for (int q = 0; q < 4; ++q) {
            const int32_t s = word(entry.slots, q);
            if (s != 0) {
                ++filled;
                only = s;
            }
        }
        // A lone block reference stays where it is: its block is read by the size of its level, so
        // one slot higher it would be taken for something else.
        if (filled >= 2 || (filled == 1 && only < 0)) return;
        // A node left with one id (or none) folds into its parent's slot.
        pool_.giveBackOffset(unsigned(entry.blockRef & kOffsetMask));
        value = only;
    }
}

void SparseGrid::emit(int id) {
    if (queryCount_ < queryCapacity_) queryOut_[queryCount_++] = id;
}

int SparseGrid::query(int x0, int y0, int x1, int y1, int* out, int capacity) {
    queryX0_ = std::max(x0, 0);
    queryY0_ = std::max(y0, 0);
    queryX1_ = std::min(x1, width_);
    queryY1_ = std::min(y1, height_);
    queryOut_ = out;
    // Without a buffer the capacity is 0, so nothing is written and the count stays 0.
    queryCapacity_ = out ? std::max(capacity, 0) : 0;
    queryCount_ = 0;
    if (queryX1_ <= queryX0_ || queryY1_ <= queryY0_) return 0;
    for (int j = queryY0_ / coarseSize_; j <= (queryY1_ - 1) / coarseSize_; ++j) {
        for (int i = queryX0_ / coarseSize_; i <= (queryX1_ - 1) / coarseSize_; ++i) {
            const int32_t v = coarseSlots_[size_t(j) * size_t(coarseColumns_) + size_t(i)];
            if (v == 0) continue;
            const int sx = i * coarseSize_, sy = j * coarseSize_;
            const bool whole =
                sx >= queryX0_ && sy >= queryY0_ && sx + coarseSize_ <= queryX1_ && sy + coarseSize_ <= queryY1_;
            visit(v, sx, sy, coarseSize_, !whole);
        }
    }
    return queryCount_;
}

void SparseGrid::visit(int32_t v, int x, int y, int size, bool partly) {
    if (v > 0) {
        emit(v);
        return;
    }
    const unsigned char* b = block(v);
    if (!divisible(size)) {
        for (int k = 0; k < listCount(b); ++k) emit(word(b, 1 + k));
        return;
    }
    collect(x, y, size / 2, b, partly);
}

void SparseGrid::collect(int x, int y, int half, const unsigned char* node, bool partly) {
    for (int q = 0; q < 4; ++q) {
        const int32_t v = word(node, q);
        if (v == 0) continue;
        // Bit 0 of the quarter number is the column and bit 1 the row, matching the index
        // insertion computes with a stride of 2.
        const int qx = x + (q & 1) * half, qy = y + (q >> 1) * half;
        bool quarterPartly = false;
        if (partly) {
            if (qx >= queryX1_ || qy >= queryY1_ || qx + half <= queryX0_ || qy + half <= queryY0_) continue;
            quarterPartly = !(qx >= queryX0_ && qy >= queryY0_ && qx + half <= queryX1_ && qy + half <= queryY1_);
        }
        visit(v, qx, qy, half, quarterPartly);
    }
}
