// Arbitrary bytes as a model block: loading must stay inside the input, and
// every mesh it keeps must be drawable (indices inside their subset's
// vertices, unit normals).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "traffic/modellibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModelLibrary library;
    ByteReader in(data, size);
    const int occupied = library.loadModelBlock(in);
    if (occupied >= 0 && size_t(occupied) != in.position()) __builtin_trap();
    if (occupied < 0 && (in.position() != 0 || library.count() != 3)) __builtin_trap();
    for (int k = 3; k < library.count(); ++k) {
        const MeshModel& m = *library.model(k);
        if (m.name[sizeof m.name - 1] != 0 || library.name(k).size() >= sizeof m.name) __builtin_trap();
        for (int s = 0; s < m.subsetCount; ++s) {
            const auto& vertices = m.subsetVertices[size_t(s)];
            if (vertices.size() != size_t(m.subsetVertexCounts[size_t(s)])) __builtin_trap();
            if (m.subsetIndices[size_t(s)].size() != size_t(m.subsetIndexCounts[size_t(s)])) __builtin_trap();
            for (uint16_t i : m.subsetIndices[size_t(s)]) {
                if (i >= vertices.size()) __builtin_trap();
            }
            for (const MeshVertex& v : vertices) {
                const float len = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
                if (!(std::fabs(len - 1) < 1e-3f)) __builtin_trap();
            }
        }
    }
    return 0;
}
