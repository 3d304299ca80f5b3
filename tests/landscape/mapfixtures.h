// Terrain maps held in memory for the landscape tests.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "landscape/mapbytesource.h"
#include "landscape/terrainmapfile.h"

// A memory source that keeps its bytes.
class OwnedBytes final : public MapByteSource {
public:
    explicit OwnedBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), in_(bytes_) {}
    bool seek(int64_t offset) override { return in_.seek(offset); }
    size_t read(void* out, size_t n) override { return in_.read(out, n); }
    int64_t size() const override { return in_.size(); }

private:
    std::vector<uint8_t> bytes_;
    MemoryByteSource in_;
};

inline std::unique_ptr<MapByteSource> memory(std::vector<uint8_t> bytes) {
    return std::make_unique<OwnedBytes>(std::move(bytes));
}

// A store loaded from a writer's bytes.
inline std::unique_ptr<TerrainMapFile> storeFrom(std::vector<uint8_t> bytes) {
    auto store = std::make_unique<TerrainMapFile>();
    store->loadStore(memory(std::move(bytes)));
    return store;
}
