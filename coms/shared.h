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

// Published by the application's settings hook before any device exists.
extern int currentRunMode;

// The data folder; every relative data path resolves against it.
constexpr int kDataFolderPathSize = 256;
extern char dataFolderPath[kDataFolderPathSize];
