#include "patterns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

struct Colour {
    float r, g, b;
};

uint32_t hash(int x, int y, unsigned seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float lattice(int x, int y, int period, unsigned seed) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return float(hash(x, y, seed) & 0xFFFF) / 65535.0f;
}

// Value noise that wraps every `period` cells, so textures tile.
float valueNoise(float x, float y, int period, unsigned seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
    const float c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Fractal sum over the unit square, tileable; result about 0..1.
float fbm(float u, float v, int basePeriod, int octaves, unsigned seed) {
    float sum = 0, amplitude = 0.5f, total = 0;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise(u * float(period), v * float(period), period, seed + unsigned(o) * 101u);
        total += amplitude;
        amplitude *= 0.5f;
        period *= 2;
    }
    return sum / total;
}

unsigned char clampByte(float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f)); }

void put(Picture& p, int x, int y, Colour c, float alpha = 255) {
    unsigned char* q = &p.rgba[(size_t(y) * p.width + x) * 4];
    q[0] = clampByte(c.r);
    q[1] = clampByte(c.g);
    q[2] = clampByte(c.b);
    q[3] = clampByte(alpha);
}

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Ground {
    const char* name;
    Colour low, high;
    int period, octaves;
};

// The eight land textures by material code, and the detail texture: bright
// enough that the lit, hazed and detail-modulated ground keeps its colours.
const Ground kGrounds[] = {
    {"water", {25, 55, 95}, {55, 95, 130}, 4, 5},
    {"grass", {80, 135, 45}, {140, 190, 80}, 8, 5},
    {"earth", {70, 50, 30}, {170, 135, 95}, 16, 4},
    {"rock", {120, 112, 105}, {230, 224, 210}, 4, 6},
    {"forest", {35, 65, 25}, {100, 135, 56}, 8, 5},
    {"meadow", {133, 182, 70}, {230, 245, 120}, 8, 4},
    {"town", {133, 123, 110}, {210, 196, 168}, 8, 4},
    {"snow", {205, 212, 225}, {250, 252, 255}, 4, 5},
    {"detail", {70, 70, 70}, {255, 255, 255}, 16, 3},
    // Bare soil, grainy: its first byte is the landscape's ground noise (mean near 160).
    {"soil", {120, 92, 58}, {200, 160, 112}, 16, 4},
};

void ground(const Ground& g, Picture& p, unsigned seed) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const float u = float(x) / float(p.width), v = float(y) / float(p.height);
            float t = fbm(u, v, g.period, g.octaves, seed);
            // 3.14159, not kPi: the demo's rock texture was drawn with it.
            if (std::strcmp(g.name, "rock") == 0) t = 0.6f * t + 0.4f * std::fabs(std::sin((v * 6 + t * 3) * 3.14159f));
            if (std::strcmp(g.name, "town") == 0 && ((x % 64) < 3 || (y % 64) < 3)) t *= 0.5f;  // lanes
            Colour c = mix(g.low, g.high, std::clamp(t * 1.4f - 0.2f, 0.0f, 1.0f));
            if (std::strcmp(g.name, "soil") == 0) {
                const float grain = float(int(hash(x, y, seed + 17) & 63) - 32);
                c = {c.r + grain, c.g + grain * 0.8f, c.b + grain * 0.6f};
            }
            put(p, x, y, c);
        }
}

// Sprite sheet: four quarters, one plant each; alpha marks the plant.
void trees(Picture& p, unsigned seed) {
    const int qw = p.width / 2, qh = p.height / 2;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int quarter = (y >= qh) * 2 + (x >= qw);
            const float u = float(x % qw) / float(qw) * 2 - 1;  // -1..1 across
            const float v = 1 - float(y % qh) / float(qh) * 2;  // 1 top .. -1 bottom
            const float n = fbm(float(x) / float(p.width), float(y) / float(p.height), 16, 3, seed);
            bool inside = false, trunk = false;
            switch (quarter) {
                case 0:  // broad-leafed tree
                    inside = u * u + (v - 0.25f) * (v - 0.25f) * 1.3f < 0.55f + 0.25f * (n - 0.5f);
                    trunk = std::fabs(u) < 0.07f && v < -0.2f;
                    break;
                case 1:  // conifer
                    inside = v > -0.75f && std::fabs(u) < (0.95f - v) * 0.42f * (0.9f + 0.2f * n);
                    trunk = std::fabs(u) < 0.06f && v <= -0.75f;
                    break;
                case 2:  // bush
                    inside = u * u * 0.8f + (v + 0.35f) * (v + 0.35f) * 1.6f < 0.45f + 0.3f * (n - 0.5f);
                    break;
                default:  // grass tuft: thin blades
                    inside = v < 0.3f && std::fabs(std::sin(u * 18.0f + n * 4)) > 0.75f - 0.3f * (v + 1) * 0.5f;
                    break;
            }
            // Pale plants: the landscape multiplies them by the tree and grass
            // colours, so dark ones would paint the ground nearly black.
            const float shade = 0.6f + 0.5f * n + 0.15f * v;
            if (trunk && !inside) {
                put(p, x, y, {170 * shade, 140 * shade, 110 * shade});
            } else if (inside) {
                put(p, x, y, {(225 + 30 * n) * shade, (240 + 15 * n) * shade, (200 + 30 * n) * shade});
            } else {
                put(p, x, y, {230, 240, 205}, 0);  // plant colour under zero alpha: no fringes
            }
        }
}

void building(Picture& p, unsigned seed) {
    const int cell = std::max(8, p.width / 8);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const float n = fbm(float(x) / float(p.width), float(y) / float(p.height), 16, 4, seed);
            const int cx = x % cell, cy = y % cell;
            const bool window = cx > cell / 4 && cx < cell * 3 / 4 && cy > cell / 5 && cy < cell * 3 / 5;
            if (window) {
                const bool lit = (hash(x / cell, y / cell, seed) & 3) == 0;
                put(p, x, y, lit ? Colour{200, 180, 110} : Colour{40 + 20 * n, 55 + 20 * n, 80 + 30 * n});
            } else {
                put(p, x, y, {175 + 40 * n, 160 + 35 * n, 135 + 30 * n});
            }
        }
}

// A grid of 64-pixel tiles: the upper half holds the alpha masks (read from
// the blue byte), the lower half the colour of the same tiles.
void clouds(Picture& p, unsigned seed) {
    const int tile = 64;
    const int rows = p.height / tile, half = rows / 2;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int ty = y / tile;
            const int k = ty < half ? ty : ty - half;
            const unsigned s = seed + unsigned(k * 31 + x / tile);
            const float u = float(x % tile) / tile * 2 - 1, v = float(y % tile) / tile * 2 - 1;
            const float n = fbm(float(x % tile) / tile, float(y % tile) / tile, 4, 4, s);
            const float r2 = u * u + v * v * 1.6f;
            if (ty < half) {
                float a = (1 - r2) * 1.6f * (0.55f + n) - 0.25f;
                a = std::clamp(a, 0.0f, 1.0f) * 255;
                put(p, x, y, {a, a, a});
            } else {
                const float light = 0.78f + 0.22f * (-v) + 0.1f * (n - 0.5f);
                put(p, x, y, {235 * light, 238 * light, 248 * light});
            }
        }
}

// 4 x 4 icon cells: dark symbols on white (the alpha loader inverts).
void buttons(Picture& p, unsigned) {
    const int cw = p.width / 4, ch = p.height / 4;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int cell = (y / ch) * 4 + x / cw;
            const float u = float(x % cw) / cw * 2 - 1, v = float(y % ch) / ch * 2 - 1;
            const float au = std::fabs(u), av = std::fabs(v);
            bool on = false;
            switch (cell) {
                case 0:
                    on = u > -0.45f && u < 0.55f && av < (0.55f - u) * 0.6f;
                    break;  // play
                case 1:
                    on = av < 0.5f && ((u > -0.45f && u < -0.12f) || (u > 0.12f && u < 0.45f));
                    break;  // pause
                case 2:
                    on = au < 0.45f && av < 0.45f;
                    break;  // stop
                case 3:
                    on = (u > -0.55f && u < 0.25f && av < (0.25f - u) * 0.6f) || (u > 0.3f && u < 0.45f && av < 0.5f);
                    break;  // next
                case 4:
                    on = (u < 0.55f && u > -0.25f && av < (u + 0.25f) * 0.6f) || (u < -0.3f && u > -0.45f && av < 0.5f);
                    break;  // previous
                case 5:
                    on = (v < 0.1f && v > -0.55f && au < (v + 0.55f) * 0.8f) || (v > 0.25f && v < 0.45f && au < 0.5f);
                    break;  // open
                case 6:
                    on = u * u + v * v < 0.25f;
                    break;  // dot
                case 7:
                    on = std::fabs(u * u + v * v - 0.2f) < 0.05f;
                    break;  // ring
                case 8:
                    on = (au < 0.12f && av < 0.5f) || (av < 0.12f && au < 0.5f);
                    break;  // plus
                case 9:
                    on = av < 0.12f && au < 0.5f;
                    break;  // minus
                case 10:
                    on = v > -0.45f && v < 0.45f && au < (v + 0.45f) * 0.55f;
                    break;  // up
                case 11:
                    on = v > -0.45f && v < 0.45f && au < (0.45f - v) * 0.55f;
                    break;  // down
                case 12:
                    on = av < 0.45f && au < 0.45f && (au > 0.33f || av > 0.33f);
                    break;  // frame
                case 13:
                    on = std::fabs(u - v) < 0.12f && au < 0.5f;
                    break;  // slash
                case 14:
                    on = (std::fabs(u - v) < 0.12f || std::fabs(u + v) < 0.12f) && au < 0.45f;
                    break;  // close
                default:
                    on = av < 0.08f && au < 0.5f && std::fmod(u + 1, 0.4f) < 0.2f;
                    break;  // dots
            }
            const float c = on ? 0 : 255;
            put(p, x, y, {c, c, c});
        }
}

void glow(Picture& p, Colour inner, Colour outer, float falloff, unsigned seed) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const float u = float(x) / p.width * 2 - 1, v = float(y) / p.height * 2 - 1;
            const float n = fbm(float(x) / p.width, float(y) / p.height, 4, 3, seed);
            const float t = std::clamp(1 - std::sqrt(u * u + v * v) * (0.85f + 0.3f * n), 0.0f, 1.0f);
            const float k = std::pow(t, falloff);
            const Colour c = mix(outer, inner, k);
            put(p, x, y, {c.r * k, c.g * k, c.b * k});
        }
}

// Flat colours found nowhere in the demo's ground, for the checks that look
// for an object on screen.
void flat(Picture& p, Colour c) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) put(p, x, y, c);
}

// A tree sheet whose sprites are magenta only in strips of each quarter
// that the land textures' painting never reads, whichever way up the sheet
// is taken (quarter-height strips 1 and 2 on the right, 1 and 3 on the
// left), and transparent elsewhere: on screen the magenta is the forest's
// own.
void signalTrees(Picture& p) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int band = y * 4 / p.height;
            const bool unread = x >= p.width / 2 ? band == 1 || band == 2 : band == 1 || band == 3;
            put(p, x, y, unread ? Colour{255, 0, 255} : Colour{0, 0, 0}, unread ? 255 : 0);
        }
}

// Test pictures: flat quadrants, and a gradient in every channel.
void quadrants(Picture& p) {
    static const Colour c[4] = {{220, 30, 30}, {30, 200, 40}, {40, 40, 210}, {240, 240, 240}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            put(p, x, y, c[(y >= p.height / 2) * 2 + (x >= p.width / 2)], x < p.width / 2 ? 255 : 128);
}

void gradient(Picture& p) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            put(p, x, y, {255.0f * x / std::max(1, p.width - 1), 255.0f * y / std::max(1, p.height - 1), 128},
                255.0f * (x + y) / std::max(1, p.width + p.height - 2));
}

// Aircraft paint: two-tone camouflage from noise, a band of colour and
// panel lines; the seed picks one of four schemes.
void livery(Picture& p, unsigned seed) {
    static const Colour schemes[4][3] = {
        {{120, 130, 140}, {80, 90, 100}, {200, 40, 30}},    // grey, red band
        {{95, 110, 70}, {60, 70, 45}, {230, 200, 40}},      // olive, yellow band
        {{210, 210, 200}, {150, 160, 170}, {30, 70, 170}},  // white, blue band
        {{170, 140, 95}, {110, 85, 55}, {20, 20, 20}},      // sand, black band
    };
    const Colour* s = schemes[seed % 4];
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const float u = float(x) / p.width, v = float(y) / p.height;
            const float n = fbm(u, v, 4, 4, seed);
            Colour c = n > 0.5f ? s[0] : s[1];
            if (std::fabs(u - 0.7f) < 0.04f) c = s[2];
            const bool seam = x % 32 == 0 || y % 64 == 0;
            const float shade = seam ? 0.7f : 0.9f + 0.1f * fbm(u, v, 32, 2, seed + 7);
            put(p, x, y, {c.r * shade, c.g * shade, c.b * shade});
        }
}

// Flat magenta, a hue nothing else in the demo's scene has and that light
// and shade keep: the aircraft checks look for it on screen.
void signalAircraft(Picture& p) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) put(p, x, y, {255, 0, 255});
}

}  // namespace

const char* patternNames() {
    return "water grass earth soil rock forest meadow town snow detail trees building clouds buttons fire smoke "
           "quadrants gradient livery signal-green signal-trees signal-aircraft";
}

bool makePattern(const std::string& name, int width, int height, unsigned seed, Picture& out) {
    out.width = width;
    out.height = height;
    out.rgba.assign(size_t(width) * height * 4, 0);
    for (const Ground& g : kGrounds) {
        if (name == g.name) {
            ground(g, out, seed);
            return true;
        }
    }
    if (name == "trees")
        trees(out, seed);
    else if (name == "building")
        building(out, seed);
    else if (name == "clouds")
        clouds(out, seed);
    else if (name == "buttons")
        buttons(out, seed);
    else if (name == "fire")
        glow(out, {255, 235, 140}, {230, 70, 10}, 1.3f, seed);
    else if (name == "smoke")
        glow(out, {255, 255, 255}, {170, 170, 170}, 1.8f, seed);
    else if (name == "quadrants")
        quadrants(out);
    else if (name == "gradient")
        gradient(out);
    else if (name == "signal-green")
        flat(out, {0, 255, 0});
    else if (name == "signal-trees")
        signalTrees(out);
    else if (name == "livery")
        livery(out, seed);
    else if (name == "signal-aircraft")
        signalAircraft(out);
    else
        return false;
    return true;
}
