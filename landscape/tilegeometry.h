// The size of every streamed tile of the landscape: 128 samples of its level
// on a side, 129 with the shared edge.
#pragma once

constexpr int kTileShift = 7;
constexpr int kTileSpan = 1 << kTileShift;                     // 128
constexpr int kTileSamples = kTileSpan + 1;                    // 129
constexpr int kTileSampleCount = kTileSamples * kTileSamples;  // 16641
constexpr int kTileBytes = kTileSampleCount * 2;               // 33282 as 16-bit samples
