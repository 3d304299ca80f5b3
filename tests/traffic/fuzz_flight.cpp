// Arbitrary bytes as an aircraft type's parameter block and its model's box
// and radius, then as frames of keys and frame times: the flight stays
// finite and its axes orthonormal, whatever a damaged pack holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "coms/bytestream.h"
#include "coms/crtrandom.h"
#include "input/keystate.h"
#include "traffic/aircraft.h"
#include "traffic/modellibrary.h"
#include "traffic/trafficwriter.h"
#include "traffic/unittype.h"
#include "traffic/unitworld.h"

namespace {

// Heights run from 100 to 1100, so low flight meets both valleys and ridges.
float ridges(float x, float z) { return 600 + 500 * std::sin(x * 0.001f) * std::cos(z * 0.0013f); }

bool sound(const Aircraft& a) {
    if (!isFinite(a.position) || !isFinite(a.velocity) || !isFinite(a.world) || !isFinite(a.targetA) ||
        !isFinite(a.targetB) || !std::isfinite(a.throttle) || !std::isfinite(a.speed))
        return false;
    const Vector3 n = a.nose(), u = a.up(), w = a.wing();
    const float e = 1e-3f;
    return std::fabs(length(n) - 1) < e && std::fabs(length(u) - 1) < e && std::fabs(length(w) - 1) < e &&
           std::fabs(dot(n, u)) < e && std::fabs(dot(n, w)) < e && std::fabs(dot(u, w)) < e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input must hold the parameter block and four floats of 4 bytes; what follows them
    // becomes frames.
    if (size < kUnitTypeParametersSize + 16) return 0;
    UnitType type;
    type.kind = kUnitAircraftFirst;
    ByteReader in(data, size);
    if (!type.parameters.read(in)) return 0;
    // The type's one mesh, as a model block stores it.
    MeshSource mesh;
    mesh.name = "fuzz.x";
    // Raw bits become floats here, so NaN, infinity and huge values all occur.
    mesh.boundsMin.x = in.f32();
    mesh.boundsMin.y = in.f32();
    mesh.boundsMin.z = in.f32();
    mesh.radius = in.f32();
    ByteBuffer block;
    ByteWriter out(block);
    // The mesh is written and read back, so that its box and radius pass through the loader as
    // those of a pack do.
    if (!writeModelBlock(out, {mesh})) return 0;
    ModelLibrary models;
    ByteReader blockReader(block.data(), block.size());
    if (models.loadModelBlock(blockReader) < 0) return 0;
    // The mesh just loaded is the last one in the library.
    type.modelIndices = {models.count() - 1};

    CrtRandom random(1);
    TrafficSurroundings s;
    s.groundHeight = ridges;
    s.random = &random;
    UnitWorld world(s);
    std::unique_ptr<Unit> made[2];
    Aircraft* planes[2];
    for (int i = 0; i < 2; ++i) {
        type.createUnit(made[i], models);
        planes[i] = dynamic_cast<Aircraft*>(made[i].get());
        if (!planes[i]) __builtin_trap();
        Aircraft& a = *planes[i];
        a.type = &type;
        a.applyTypeParameters();
        // The ground is at 600 under the first aircraft and about 935 under the second, so one
        // starts above it and the other below.
        a.position = {1000.0f * float(i), 900, 500};
        a.targetA = {20000, 1500, 7000};
        a.controlFlags = uint32_t(i);
    }
    // Besides usual frame times these include zero, a whole second and a negative step.
    static const float kTimes[] = {1 / 60.0f, 1 / 60.0f, 0.05f, 0, 1.0f, 0.001f, 1 / 30.0f, -1};
    static const unsigned kKeys[] = {vk::kUp, vk::kDown, vk::kLeft, vk::kRight, 'Z', 'X', vk::kShift};
    // Keys and control state are global to the process; without the reset one input would affect
    // the next and a failure could not be repeated.
    keyState.clearAll();
    aircraftControl = AircraftControl{};
    // One byte is one frame, and at most 4000 are flown to bound the time per input.
    for (size_t at = in.position(); at < size && at < in.position() + 4000; ++at) {
        const uint8_t b = data[at];
        for (int k = 0; k < 7; ++k) {
            if (b & (1 << k))
                keyState.press(kKeys[k]);
            else
                keyState.release(kKeys[k]);
        }
        // The top three bits choose the time and share bits 5 and 6 with the keys: 0xE0 holds 'X'
        // and Shift down for a step of -1.
        const float dt = kTimes[(b >> 5) & 7];
        for (Aircraft* a : planes) {
            a->fly(dt, world);
            if (!sound(*a)) __builtin_trap();
        }
    }
    keyState.clearAll();
    return 0;
}
