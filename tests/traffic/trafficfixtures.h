// Small meshes, unit types and data folders for the traffic tests, all made
// through our own writer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "traffic/trafficwriter.h"

namespace fixtures {

// A quad of two triangles, textured with texture (may be empty).
inline MeshSubsetSource quadSubset(const std::string& texture, float shift = 0) {
    MeshSubsetSource s;
    s.texture = texture;
    // The material's four colours fill different channels with different values, so a reader that
    // swaps two of them cannot pass unnoticed. shift alters the diffuse colour, the power and the
    // x positions, which makes the subsets of one mesh distinguishable.
    s.material.diffuse[0] = 0.25f + shift;
    s.material.ambient[1] = 0.5f;
    s.material.specular[2] = 0.75f;
    s.material.emissive[3] = 1.0f;
    s.material.power = 12 + shift;
    s.vertices = {{0 + shift, 0, 0, 0, 1, 0, 0, 0},
                  {1 + shift, 0, 0, 0, 1, 0, 1, 0},
                  {0 + shift, 0, 1, 0, 1, 0, 0, 1},
                  {1 + shift, 0, 1, 0, 1, 0, 1, 1}};
    // The triangles share the edge between vertices 1 and 2 and run along it in opposite
    // directions, which gives both the same winding.
    s.indices = {0, 1, 2, 2, 1, 3};
    return s;
}

inline MeshSource mesh(const std::string& name, int subsets = 1, const std::string& texture = "") {
    MeshSource m;
    m.name = name;
    for (int i = 0; i < subsets; ++i) m.subsets.push_back(quadSubset(texture, float(i)));
    // The bounds come from the vertices, so this has to follow the last subset.
    computeBounds(m);
    return m;
}

inline ByteBuffer bytesOf(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }

inline ByteBuffer modelBlock(const std::vector<MeshSource>& meshes) {
    ByteBuffer out;
    ByteWriter w(out);
    // EXPECT is needed because a fatal assertion cannot be used in a function that returns a
    // value. A failed write marks the test as failed, and the bytes written so far are still
    // returned.
    EXPECT_TRUE(writeModelBlock(w, meshes));
    return out;
}

inline ByteBuffer packImage(const std::vector<PackItem>& items) {
    ByteBuffer out;
    ByteWriter w(out);
    EXPECT_TRUE(writePackImage(w, items));
    return out;
}

// An aircraft type with its own meshes, named after the pack it comes in.
inline UnitTypeSource aircraft(const std::string& name, const std::vector<std::string>& meshNames) {
    UnitTypeSource t;
    t.name = name;
    t.lodCount = int32_t(meshNames.size());
    t.kind = kUnitAircraftFirst;
    t.modelNames = meshNames;
    // Without mesh names the type has no levels of detail and no model block, only its smoke part
    // and parameters.
    t.withModelBlock = !meshNames.empty();
    for (const std::string& n : meshNames) t.meshes.push_back(mesh(n));
    t.parts.push_back({{-1, 0, 0}, {0, 0, 0}, {1, 1, 1}, kPartSmoke});
    t.parameters.maxSpeed = 250;
    return t;
}

inline ByteBuffer unitPack(const std::vector<UnitTypeSource>& types, size_t gap = 0) {
    ByteBuffer out;
    ByteWriter w(out);
    EXPECT_TRUE(writeUnitPack(w, types, gap));
    return out;
}

// A double-NUL name list.
inline std::string nameList(const std::vector<std::string>& names) {
    std::string out;
    // Adding the character '\0' keeps the terminator in the string; the literal "\0" would append
    // nothing. Names a and b give a, NUL, b, NUL, NUL, and no names give a single NUL. An empty
    // name in the middle would end the list early.
    for (const std::string& n : names) out += n + '\0';
    out += '\0';
    return out;
}

// A fresh data folder that is never made current.
class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name make the folder distinct, so different tests do not write into each
        // other's files.
        root_ = std::filesystem::temp_directory_path() /
                (std::string("corvanel-traffic-") + info->test_suite_name() + "-" + info->name());
        // Clears what an interrupted run may have left, since TearDown would not have been
        // reached.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "aircraft");
        folder = root_.string();
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw, so a file still held open cannot turn
        // the clean-up into a failure.
        std::filesystem::remove_all(root_, ignored);
    }
    void write(const std::string& relative, const ByteBuffer& bytes) const {
        const auto p = root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        // Binary mode keeps newline bytes from being translated on Windows.
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void remove(const std::string& relative) const { std::filesystem::remove(root_ / relative); }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    std::string folder;

private:
    std::filesystem::path root_;
};

}  // namespace fixtures
