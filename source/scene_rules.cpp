/*
 * Turns plain numbers into a fade alpha, a bounded text line and a start point whose coordinates
 * are even for whole inputs.
 */
#include "source/scene_rules.h"

#include <cstdio>

float bannerSeconds = 0;

int bannerAlpha(float seconds) {
    // Negated so that NaN also gives -1.
    if (!(seconds < kBannerSeconds)) return -1;
    // 2 s before the end gives 153; 4 s before gives 306, capped to 255.
    const int alpha = static_cast<int>((kBannerSeconds - seconds) * 76.5f);
    return alpha > 255 ? 255 : alpha;
}

void formatInfoLine(char* out, std::size_t size, double framesPerSecond, float x, float y, float z) {
    if (!out || size == 0) return;
    const int n = std::snprintf(out, size, "f%.1f x%.1f y%.1f z%.1f", framesPerSecond, static_cast<double>(x),
                                static_cast<double>(y), static_cast<double>(z));
    if (n < 0) out[0] = '\0';
}

StartPoint startPointFrom(int firstRandom, int secondRandom) {
    return {2.0f * static_cast<float>(firstRandom), 2.0f * static_cast<float>(secondRandom)};
}
