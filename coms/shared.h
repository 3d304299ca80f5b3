// Process-wide values that every part of the saver reads.
#pragma once

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kDegreesPerRadian = 57.2957795130823208768f;
constexpr float kRadiansPerDegree = 0.01745329251994329577f;

enum RunMode : int {
    kModeConfigure = 0,
    kModePreview = 1,
    kModeFullScreen = 2,
    kModeTest = 3,
    kModeChangePassword = 4,
};

constexpr int kDataFolderPathSize = 256;

// Published globals: the run mode, written by the application's settings hook
// before any device exists and read by Settings::applyRunMode and the widget
// manager; the data folder, against which every relative data path resolves,
// written by WinMain (the start folder) and Settings::load and read by the
// application and the traffic's packs and sounds.
extern int currentRunMode;
extern char dataFolderPath[kDataFolderPathSize];
