// The music panel's fourteen widgets in creation order: six icon buttons,
// six text fields and the two spectrum frames. No code places them; saved
// layouts do, by these ids.
#pragma once

#include <cstdint>

#include "ui/widget.h"

struct PanelWidgetSpec {
    int32_t id;
    int32_t kind;
    float width;
    float height;
    uint32_t background;
    uint32_t border;
    uint32_t textColour;
};

constexpr int kMp3PanelWidgetCount = 14;
constexpr int kMp3PanelChars = 50;
constexpr int32_t kPanelProgressId = 11;

constexpr PanelWidgetSpec kMp3PanelWidgets[kMp3PanelWidgetCount] = {
    {512, kWidgetIcon, 0.5f, 0.25f, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF},               // Previous
    {513, kWidgetIcon, 0.5f, 0.25f, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF},               // Play
    {514, kWidgetIcon, 0.5f, 0.25f, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF},               // Pause
    {515, kWidgetIcon, 0.5f, 0.25f, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF},               // Stop
    {516, kWidgetIcon, 0.5f, 0.25f, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF},               // Next
    {517, kWidgetIcon, 0.5f, 0.25f, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF},               // Open Files
    {518, kWidgetText, 1.6f, 0.25f, 0xC0C0C080, 0xFFF0F0A0, 0xFFFFFF80},               // elapsed time
    {519, kWidgetText, 1.6f, 0.25f, 0xA080C0C0, 0xFFF0F0A0, 0xFFFFFF80},               // track length
    {520, kWidgetText, 1.6f, 0.25f, 0xC0C0C080, 0xFFF0F0A0, 0xFFFFFF80},               // track number
    {521, kWidgetText, 1.6f, 0.25f, 0xA080C0C0, 0xFFF0F0A0, 0xFFFFFF80},               // title
    {522, kWidgetText, 1.6f, 0.25f, 0xC0C0C080, 0xFFF0F0A0, 0xFFFFFF80},               // clock
    {kPanelProgressId, kWidgetText, 1.6f, 0.25f, 0xA080C0C0, 0xFFF0F0A0, 0xFFFFFF80},  // progress marker
    {524, kWidgetText, 3.0f, 0.75f, 0x508080FF, 0xFFF0F0A0, 0xFFFFFF80},               // left channel bars
    {525, kWidgetText, 3.0f, 0.75f, 0x508080FF, 0xFFF0F0A0, 0xFFFFFF80},               // right channel bars
};
