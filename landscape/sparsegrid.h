// A spatial index of small positive ids over a rectangle of integer cells:
// single ids sit in their slot, and a slot where two ids meet is divided
// into a small quadtree of 16-byte pool blocks down to short lists at the
// smallest square. The grid keeps no positions: its owner answers where an
// id lies when one has to move down a level.
#pragma once

#include <cstdint>
#include <vector>

#include "coms/blockpool.h"
#include "landscape/cloudfieldbase.h"

// insert and remove answers.
constexpr int kGridDone = 0;
constexpr int kGridRefused = 1;  // outside the grid, or the pool is exhausted
constexpr int kGridFull = 2;     // the smallest square holds three ids, or the id is not there

constexpr unsigned kGridBlockSize = 16;
constexpr int kGridListCapacity = 4;  // word 0 and at most three ids

class SparseGrid {
public:
    // The pool hands out offsets of kGridBlockSize-byte blocks; it and the
    // owner must outlive the grid.
    SparseGrid(int width, int height, int coarseSize, int smallestSize, BlockPool& pool, CloudFieldBase& owner);
    virtual ~SparseGrid();
    SparseGrid(const SparseGrid&) = delete;
    SparseGrid& operator=(const SparseGrid&) = delete;

    // id > 0. A refused insertion leaves the grid as it was.
    int insert(int x, int y, int id);
    int remove(int x, int y, int id);
    // Ids of the slots whose squares overlap x0 <= x < x1, y0 <= y < y1 (an
    // id may lie just outside), at most capacity of them; returns the count.
    int query(int x0, int y0, int x1, int y1, int* out, int capacity);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    struct PathEntry {
        unsigned char* slots;
        int index;
        int32_t blockRef;  // the node holding the slots; 0 at the coarse level
    };
    static constexpr int kMaxDepth = 24;

    int insertAt(int x, int y, int id, int size, unsigned char* slots, int stride);
    int removeAt(int x, int y, int id, int size, unsigned char* slots, PathEntry* path);
    void collapse(PathEntry* path, int depth, int32_t value);
    // A non-empty slot over the square (x, y) of `size`: one object, a list
    // of them, or a node whose quarters are collected.
    void visit(int32_t value, int x, int y, int size, bool partly);
    void collect(int x, int y, int half, const unsigned char* node, bool partly);
    void emit(int id);
    unsigned char* block(int32_t ref) const;
    bool divisible(int size) const { return size / 2 >= smallestSize_; }

    CloudFieldBase& owner_;
    int width_;
    int height_;
    int coarseColumns_;
    int coarseRows_;
    int coarseSize_;
    int smallestSize_;
    std::vector<int32_t> coarseSlots_;
    BlockPool& pool_;
    // Query state.
    int queryX0_ = 0, queryY0_ = 0, queryX1_ = 0, queryY1_ = 0;
    int* queryOut_ = nullptr;
    int queryCapacity_ = 0;
    int queryCount_ = 0;
    // Blocks taken by the insertion under way, given back if it fails.
    unsigned taken_[kMaxDepth] = {};
    int takenCount_ = 0;
    unsigned char* firstDivided_ = nullptr;
    int32_t firstDividedValue_ = 0;
};
