/*
 * Paints small tinted sprites over a ground texture. Regions of a sheet are averaged down to tiny
 * sprites, the vegetation colours are spread into tint ramps, and the sprites are stamped in
 * layers, an opaque one first and blended ones over it. Ground noise picks each stamp's tint and
 * offset. The vegetation colours are shared state read at each paint, so a change has to come
 * before the paint it is meant for.
 */
#include "landscape/treepainting.h"

#include <algorithm>
#include <vector>

#include "coms/images.h"
#include "landscape/groundnoise.h"

namespace {

// Two tree colours, then two grass colours, each as 0xRRGGBB.
uint32_t vegetation[4] = {0x306001, 0xc0ff00, 0xff6000, 0xff9016};

int channel(uint32_t colour, int shift) { return int((colour >> shift) & 0xff); }

// Each channel is interpolated by itself, so nothing carries into its neighbour. The divisor is
// 256, so entry 255 stops just short of the end colour: from 48 to 192, entry 128 gives 120 and
// entry 255 gives 191.
void fillRamp(std::array<uint32_t, kTintRampEntries>& ramp, uint32_t from, uint32_t to) {
    for (int i = 0; i < kTintRampEntries; ++i) {
        uint32_t v = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const float p = float(channel(from, shift)), q = float(channel(to, shift));
            v |= uint32_t(int(p + (q - p) * float(i) / 256.0f)) << shift;
        }
        ramp[size_t(i)] = v;
    }
}

}  // namespace

void setVegetationColours(uint32_t treeColour1, uint32_t treeColour2, uint32_t grassColour1, uint32_t grassColour2) {
    vegetation[0] = treeColour1;
    vegetation[1] = treeColour2;
    vegetation[2] = grassColour1;
    vegetation[3] = grassColour2;
}

void buildTintRamps(TintRamps& ramps) {
    fillRamp(ramps[0], vegetation[2], vegetation[3]);
    for (int r = 1; r < kTintRampCount; ++r) fillRamp(ramps[size_t(r)], vegetation[0], vegetation[1]);
}

// A spacing of 0 or less takes the small side without reaching the division.
int treeSpriteSide(float spacing) { return spacing > 0 && kTreeSize / spacing >= 3.0f ? 4 : 2; }

// Each output pixel is the mean of one block, channel by channel, alpha included. Block sizes
// round down, so a region 130 wide cut into 4 uses blocks of 32 and ignores the last 2 columns. A
// region smaller than the output has empty blocks and gives 0 instead of dividing by zero.
void averageSpriteRegion(const uint8_t* sheet, int sheetWidth, int sheetHeight, int x0, int y0, int regionWidth,
                         int regionHeight, uint8_t* out, int outWidth, int outHeight) {
    const int bx = regionWidth / outWidth, by = regionHeight / outHeight;
    for (int r = 0; r < outHeight; ++r)
        for (int c = 0; c < outWidth; ++c)
            for (int b = 0; b < 4; ++b) {
                int sum = 0;
                for (int y = 0; y < by; ++y)
                    for (int x = 0; x < bx; ++x) {
                        const int sx = x0 + c * bx + x, sy = y0 + r * by + y;
                        sum += sheet[(size_t(sy) * size_t(sheetWidth) + size_t(sx)) * 4 + size_t(b)];
                    }
                out[(size_t(r) * size_t(outWidth) + size_t(c)) * 4 + size_t(b)] =
                    uint8_t(bx * by > 0 ? sum / (bx * by) : 0);
            }
    (void)sheetHeight;
}

void stampSpriteOpaque(uint8_t* pixels, int width, int height, int column, int row, const uint8_t* sprite,
                       int spriteWidth, int spriteHeight, uint32_t tint) {
    const int tr = channel(tint, 16), tg = channel(tint, 8), tb = channel(tint, 0);
    for (int y = 0; y < spriteHeight; ++y)
        for (int x = 0; x < spriteWidth; ++x) {
            const uint8_t* s = sprite + (size_t(y) * size_t(spriteWidth) + size_t(x)) * 4;
            // The masks wrap a sprite round to the opposite edge, which needs width and height to
            // be powers of two: at width 256, column 257 becomes 1.
            uint8_t* t =
                pixels + (size_t((row + y) & (height - 1)) * size_t(width) + size_t((column + x) & (width - 1))) * 3;
            // The sprite stores blue first and the texture red first, hence the swapped indices. A
            // value of 200 under a tint of 192 gives 38400 >> 8 = 150.
            t[0] = uint8_t((s[2] * tr) >> 8);
            t[1] = uint8_t((s[1] * tg) >> 8);
            t[2] = uint8_t((s[0] * tb) >> 8);
        }
}

void stampSpriteBlended(uint8_t* pixels, int width, int height, int column, int row, const uint8_t* sprite,
                        int spriteWidth, int spriteHeight, uint32_t tint) {
    const int tints[3] = {channel(tint, 16), channel(tint, 8), channel(tint, 0)};
    for (int y = 0; y < spriteHeight; ++y)
        for (int x = 0; x < spriteWidth; ++x) {
            const uint8_t* s = sprite + (size_t(y) * size_t(spriteWidth) + size_t(x)) * 4;
            uint8_t* t =
                pixels + (size_t((row + y) & (height - 1)) * size_t(width) + size_t((column + x) & (width - 1))) * 3;
            const int a = s[3];
            for (int c = 0; c < 3; ++c) {
                const int tinted = (s[2 - c] * tints[c]) >> 8;
                // Alpha counts in 256ths, so 0 leaves the texture as it was. With alpha 128, a
                // tinted 150 over 50 gives (19200 + 6400) >> 8 = 100.
                t[c] = uint8_t(std::min(255, (tinted * a + t[c] * (256 - a)) >> 8));
            }
        }
}

void scatterSprites(uint8_t* pixels, int width, int height, const uint8_t* sprite, int spriteWidth, int spriteHeight,
                    int shift, const uint32_t* ramp, const uint8_t* noise) {
    const int columns = width / spriteWidth, rows = height / spriteHeight;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            // The noise repeats every 512 steps, and a larger shift strides through it faster:
            // with shift 2 the pattern returns after 128 cells. The byte after k is read as well,
            // so the noise must extend one past the largest k.
            const size_t k = size_t(kGroundNoiseSide) * size_t((i << shift) & 511) + size_t((j << shift) & 511);
            const int q0 = noise[k], q1 = noise[k + 1];
            // The low bytes of the products scatter neighbouring cells. Noise 20 and 30 gives a =
            // 144 and m = 88, hence ramp entry 232 and, with shift 2, an offset of 2 and 1 pixels.
            // Offsets stay below 2^shift.
            const int a = (q0 * q0) & 255, m = (q0 * q1) & 255;
            const uint32_t tint = ramp[(a + m) & 255];
            if (shift == 0)
                stampSpriteOpaque(pixels, width, height, i * spriteWidth, j * spriteWidth, sprite, spriteWidth,
                                  spriteHeight, tint);
            else
                stampSpriteBlended(pixels, width, height, i * spriteWidth + (a >> (8 - shift)),
                                   j * spriteWidth + (m >> (8 - shift)), sprite, spriteWidth, spriteHeight, tint);
        }
}

bool paintLandTextureWith(uint8_t* pixels, int width, int height, int slot, float spacing, const uint8_t* sheet,
                          int sheetWidth, int sheetHeight, size_t sheetBytes) {
    if (slot < 4 || slot > 6 || !pixels || width <= 0 || height <= 0 || !sheet) return false;
    // Requires 4 bytes per sheet pixel, since the averaging reads four channels. Dividing the byte
    // count avoids a product that could overflow.
    if (sheetWidth < kMinTreeSheetWidth || sheetHeight < kMinTreeSheetHeight ||
        sheetBytes / 4 / size_t(sheetWidth) < size_t(sheetHeight))
        return false;
    const int s = treeSpriteSide(spacing), t = 2 * s;
    // The sheet is read as 2 columns by 4 rows of equal regions.
    const int w = sheetWidth / 2, h = sheetHeight / 4;
    std::vector<uint8_t> a(size_t(s) * size_t(s) * 4), b(a.size()), c(a.size()), d(size_t(t) * size_t(t) * 4);
    averageSpriteRegion(sheet, sheetWidth, sheetHeight, w, 0, w, h, a.data(), s, s);
    averageSpriteRegion(sheet, sheetWidth, sheetHeight, 0, h, w, h, b.data(), s, s);
    averageSpriteRegion(sheet, sheetWidth, sheetHeight, w, 3 * sheetHeight / 4, w, h, c.data(), s, s);
    averageSpriteRegion(sheet, sheetWidth, sheetHeight, 0, 3 * sheetHeight / 4, w, h, d.data(), t, t);
    TintRamps ramps{};
    buildTintRamps(ramps);
    const uint8_t* noise = groundNoise();
    if (slot == 6) {
        // Sprite A's first four pixels as a 2 x 2 base.
        scatterSprites(pixels, width, height, a.data(), 2, 2, 0, ramps[0].data(), noise);
        scatterSprites(pixels, width, height, a.data(), s, s, 2, ramps[0].data(), noise);
    } else {
        // The opaque layer must come first, as it would overwrite the blended ones. Slots 4 and 5
        // paint alike.
        scatterSprites(pixels, width, height, b.data(), s, s, 0, ramps[1].data(), noise);
        scatterSprites(pixels, width, height, c.data(), s, s, 2, ramps[2].data(), noise);
        scatterSprites(pixels, width, height, d.data(), t, t, 3, ramps[3].data(), noise);
    }
    return true;
}

bool paintLandTexture(uint8_t* pixels, int width, int height, int slot, float spacing) {
    if (slot < 4 || slot > 6) return false;
    LoadedImage sheet;
    int hint = 0;
    if (loadImage(kTreeSheetName, sheet, &hint) != 0 || !sheet.pixels) return false;
    // TGA pixels keep their 4 bytes; anything else holds 3 per pixel.
    const size_t bytes = size_t(sheet.width) * sheet.height * (hint == kImageHintTga ? 4 : 3);
    return paintLandTextureWith(pixels, width, height, slot, spacing, sheet.pixels.get(), int(sheet.width),
                                int(sheet.height), bytes);
}
