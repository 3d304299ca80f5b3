// The scene's decisions over plain data: the start banner's fade, the HUD's
// info line and the start point.
#pragma once

#include <cstddef>
#include <cstdint>

// Published globals: written and read by Scene::render: how long the start
// banner has been shown; not reset when a Scene is rebuilt, so the banner
// shows once per run.
extern float bannerSeconds;

constexpr const char* kBannerText = "Varnholt presents,F1 for help";
constexpr float kBannerSeconds = 15.0f;
constexpr int kBannerX = 10;
constexpr int kBannerY = 10;

// Alpha of the banner after that many seconds: opaque until about 11.7 s,
// then fading out linearly; -1 from 15 s on (not drawn).
int bannerAlpha(float seconds);

// Yellow with the given alpha, as ARGB.
constexpr uint32_t bannerColour(int alpha) { return (static_cast<uint32_t>(alpha & 0xFF) << 24) | 0x00FFFF00u; }

// The info line "f%.1f x%.1f y%.1f z%.1f"; always terminated within size,
// whatever the numbers (huge or not finite).
void formatInfoLine(char* out, std::size_t size, double framesPerSecond, float x, float y, float z);

// The start point in metres from two values of the C random generator.
struct StartPoint {
    float x = 0;
    float z = 0;
};
StartPoint startPointFrom(int firstRandom, int secondRandom);
