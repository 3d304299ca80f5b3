// Procedural pictures for the demo data and fixtures: RGBA, rows top-down.
#pragma once

#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// False for an unknown pattern name.
bool makePattern(const std::string& name, int width, int height, unsigned seed, Picture& out);

// The pattern names, for the usage text.
const char* patternNames();
