/*
 * Pins the numbers and texts behind the scene's banner, info line and start point, without a scene
 * or a device. The banner tests share one scale: seconds go in, an alpha from 255 down to 0 comes
 * out, and -1 says that the banner has ended.
 */
#include "source/scene_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

TEST(SceneBanner, AlphaOverTime) {
    struct Case {
        float seconds;
        int alpha;
    };
    // The alpha is (15 - seconds) x 76.5, limited to 255 and cut to a whole number: 13.5 gives
    // 114.75, so 114. At 14.99 it is 0, which still counts as running.
    const Case cases[] = {
        {0.0f, 255},  {5.0f, 255},  {11.6f, 255},  // (15 - 11.6) x 76.5 = 260: limited
        {11.7f, 252}, {12.0f, 229}, {13.5f, 114}, {14.99f, 0}, {15.0f, -1}, {20.0f, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(bannerAlpha(c.seconds), c.alpha) << c.seconds;
    EXPECT_EQ(bannerAlpha(std::numeric_limits<float>::quiet_NaN()), -1);
}

TEST(SceneBanner, FadesMonotonicallyOverFramesAndEnds) {
    float seconds = 0;
    int previous = 256;
    int frames = 0;
    while (bannerAlpha(seconds) >= 0) {
        const int a = bannerAlpha(seconds);
        ASSERT_LE(a, previous);
        previous = a;
        seconds += 1.0f / 60.0f;
        // Stops the test if the alpha never turns negative.
        ASSERT_LT(++frames, 2000);
    }
    // Adding 1/60 in floats drifts a little, hence the two frames of tolerance around 900.
    EXPECT_NEAR(frames, 15 * 60, 2);
}

TEST(SceneBanner, ColourIsYellowWithTheAlpha) {
    EXPECT_EQ(bannerColour(255), 0xFFFFFF00u);
    EXPECT_EQ(bannerColour(0x80), 0x80FFFF00u);
}

TEST(SceneInfoLine, FormatsFramesAndEye) {
    char line[64];
    // 5000.25 lies exactly midway between two tenths, and the expected text has the even digit,
    // 5000.2.
    formatInfoLine(line, sizeof line, 59.94, 50000.0f, 5000.25f, -12.0f);
    EXPECT_STREQ(line, "f59.9 x50000.0 y5000.2 z-12.0");
}

TEST(SceneInfoLine, HugeAndNonFiniteValuesStayInTheBuffer) {
    char line[40];
    std::memset(line, 'Q', sizeof line);
    // The size counts the NUL, so 32 leaves 31 characters; 1e300 alone would need over 300.
    formatInfoLine(line, 32, 1e300, 3e38f, -3e38f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::strlen(line), 31u);
    EXPECT_EQ(line[0], 'f');
    EXPECT_EQ(line[32], 'Q');  // nothing written past the given size
    formatInfoLine(line, sizeof line, std::nan(""), 0, 0, 0);
    EXPECT_EQ(std::string(line).substr(0, 1), "f");
    formatInfoLine(line, 1, 1, 2, 3, 4);
    EXPECT_EQ(line[0], '\0');
}

TEST(SceneStartPoint, TwiceTheRandomValues) {
    const StartPoint p = startPointFrom(0, 32767);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 65534.0f);
}
