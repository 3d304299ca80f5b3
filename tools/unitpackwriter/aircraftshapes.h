// Procedural aircraft for the demo data: a mesh per level of detail (0 the
// finest), in metres, nose along +x, up along +y, wings along z.
#pragma once

#include <string>

#include "traffic/trafficwriter.h"

enum class AircraftShape {
    kJet,         // swept wings and tailplane
    kDelta,       // slender, delta wings, fast
    kBiplane,     // two straight wings, propeller at the nose
    kHelicopter,  // cabin, tail boom and skids, rotors on top and at the tail
};

constexpr int kShapeLevels = 4;

bool shapeFromName(const std::string& name, AircraftShape& shape);

// The body takes texture (its texture coordinates cover the paint image);
// the canopy of the finer levels is an untextured glass subset.
MeshSource buildAircraftMesh(AircraftShape shape, float length, int level, const std::string& meshName,
                             const std::string& texture);
