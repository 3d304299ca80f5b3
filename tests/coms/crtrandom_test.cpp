#include "coms/crtrandom.h"

#include <gtest/gtest.h>

#include "tests/rig/savedglobal.h"

TEST(CrtRandom, ReproducesTheRuntimeSequence) {
    // The first values of the C runtime's rand() after srand(1) and srand(42).
    CrtRandom r(1);
    const int ones[] = {41, 18467, 6334, 26500, 19169};
    for (int v : ones) EXPECT_EQ(r.next(), v);
    r.seed(42);
    EXPECT_EQ(r.next(), 175);
    EXPECT_EQ(r.next(), 400);
    EXPECT_EQ(r.next(), 17869);
}

TEST(CrtRandom, ProcessGeneratorIsSeededThroughSrand) {
    const SavedGlobal<CrtRandom> restore(processRandom());
    crtSrand(1);
    EXPECT_EQ(crtRand(), 41);
    crtSrand(1);
    EXPECT_EQ(crtRand(), 41);
}
