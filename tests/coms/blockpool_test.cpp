/*
 * Checks how a BlockPool supplies blocks in its three modes: from one area, made on demand, or as
 * bare offsets. The tests drive a free list that is emptied by taking and refilled by giving back,
 * and watch where the capacity stops each side. Each test builds its own pools, so they share no
 * state.
 */
#include "coms/blockpool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

TEST(BlockPool, AreaModeHandsOutBlocksFromTheTopThenMakesMore) {
    BlockPool pool(40, 3, kPoolArea);
    unsigned char* area = pool.storage();
    ASSERT_NE(area, nullptr);
    // Three blocks of 40 bytes: the last starts at 2 * 40 = 80, and the order runs down to offset
    // 0.
    EXPECT_EQ(pool.take(), area + 80);
    EXPECT_EQ(pool.take(), area + 40);
    EXPECT_EQ(pool.take(), area);
    // The area is used up: blocks are made on demand, up to the capacity.
    void* extra[3];
    // The capacity of 3 bounds the made blocks apart from the area's three, so six are out before
    // take gives null.
    for (void*& b : extra) {
        b = pool.take();
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b < area || b >= area + 120);
        // Writes the full block size, so a block made too small can show up under a memory
        // checker.
        std::memset(b, 0xab, 40);
    }
    EXPECT_EQ(pool.take(), nullptr);
    pool.giveBack(extra[1]);
    EXPECT_EQ(pool.take(), extra[1]);
}

TEST(BlockPool, OnDemandModeStopsAtCapacityAndReusesTheLastReturned) {
    BlockPool pool(8978, 2, kPoolOnDemand);
    EXPECT_EQ(pool.storage(), nullptr);
    void* a = pool.take();
    void* b = pool.take();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.createdCount(), 2);
    EXPECT_EQ(pool.take(), nullptr);
    pool.giveBack(nullptr);
    EXPECT_EQ(pool.freeCount(), 0) << "null is not a block";
    pool.giveBack(a);
    pool.giveBack(b);
    EXPECT_EQ(pool.take(), b) << "a stack: last in, first out";
    EXPECT_EQ(pool.take(), a);
}

TEST(BlockPool, FullFreeListDropsReturnedBlocks) {
    BlockPool pool(16, 2, kPoolArea);
    int outside = 0;
    pool.giveBack(&outside);
    // The free list starts full with the area's two blocks, so the foreign address finds no room
    // and can't be handed out later.
    EXPECT_EQ(pool.freeCount(), 2);
    EXPECT_NE(pool.take(), &outside);
}

TEST(BlockPool, OffsetModeHandsOutOffsetsNeverCreates) {
    for (const int mode : {int(kPoolOffsets), 7}) {  // every mode but 1 and 2 is the offset mode
        BlockPool pool(16, 1, mode);
        // 99 is no offset of this pool, so the 0 expected below must have been written by the
        // call.
        unsigned size = 0, offset = 99;
        EXPECT_EQ(pool.takeOffset(&size, &offset), 1);
        EXPECT_EQ(size, 16u);
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(pool.takeOffset(&size, &offset), 0);
        EXPECT_EQ(pool.take(), nullptr) << "no pointers from an offset pool";
        pool.giveBackOffset(0);
        EXPECT_EQ(pool.freeCount(), 1) << "offset 0 is a valid entry";
        pool.giveBackOffset(32);
        EXPECT_EQ(pool.freeCount(), 1) << "full free list";
    }
    BlockPool pool(16, 5000, kPoolOffsets);
    std::set<unsigned> seen;
    unsigned size, offset;
    while (pool.takeOffset(&size, &offset)) {
        EXPECT_EQ(offset % 16, 0u);
        EXPECT_LT(offset, 16u * 5000);
        seen.insert(offset);
    }
    // Only 5000 multiples of 16 lie below 80000, so 5000 distinct values mean that each slot was
    // handed out.
    EXPECT_EQ(seen.size(), 5000u);
}

}  // namespace
