// The draw-stream guard: a scripted, seeded flight over a generated map draws
// the terrain, the houses, the clouds and the forest into the recording
// device at the default and the maximum settings, and every frame's stream
// (each draw call with all its states, transforms, light, texture names,
// vertex bytes and indices) folds into one digest. The digests must equal
// the ones in drawstream.txt, recorded from the code before a redesign: any
// change to what is drawn shows as the first frame that differs.
//
// After an intended change of the picture, record the file anew and say why
// in the commit:
//
//   CORVANEL_RECORD_DRAW_STREAM=1 build/native/test_landscape --gtest_filter='DrawStream.*'
//
// The stream is recorded by the native tree; the Windows builds' maths
// library rounds some functions differently, so they skip the comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "coms/crtrandom.h"
#include "coms/frameclock.h"
#include "coms/texturefactory.h"
#include "coms/viewfrustum.h"
#include "drawing/recordingdevice.h"
#include "landscape/cloudfield.h"
#include "landscape/forestmanager.h"
#include "landscape/housemanager.h"
#include "landscape/terrainmanager.h"
#include "tests/landscape/mapfixtures.h"
#include "tests/landscape/terrainfixtures.h"

namespace {

constexpr float kRadians = 0.0174532925f;
constexpr int kPhaseFrames = 24;  // cruise, turn, climb, dive, hover
constexpr int kFrames = 5 * kPhaseFrames;
constexpr int kJumpFrame = 60;  // 20 km along x: the rings stream
constexpr int kDefaultCloudAmount = 200;

class Digest {
public:
    void add(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (; n >= 8; n -= 8, p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        uint64_t tail = n;
        for (size_t i = 0; i < n; ++i) tail = tail << 8 | p[i];
        mix(tail);
    }
    void add(uint64_t v) { mix(v); }
    uint64_t value() const { return h_; }

private:
    void mix(uint64_t w) {
        h_ ^= w;
        h_ *= 0x100000001b3ull;
        h_ ^= h_ >> 29;
    }
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// Passes every call on to a recording device and, at each draw, folds the
// states the recording device holds and the list itself into the frame's
// digest. Textures are named by what they are, never by their address: the
// objects' and clouds' by a fixed number, the land tiles' by their texels.
class StreamDigest final : public RenderDevice {
public:
    StreamDigest(const MemoryTextureFactory& land, std::map<const RenderTexture*, uint64_t> fixedNames)
        : land_(land), fixedNames_(std::move(fixedNames)) {}

    void setTexture(int stage, RenderTexture* texture) override { device_.setTexture(stage, texture); }
    void setTransform(TransformKind kind, const Matrix& matrix) override { device_.setTransform(kind, matrix); }
    void setRenderState(uint32_t state, uint32_t value) override { device_.setRenderState(state, value); }
    void setStageState(int stage, uint32_t state, uint32_t value) override {
        device_.setStageState(stage, state, value);
    }
    void setSamplerState(int stage, uint32_t state, uint32_t value) override {
        device_.setSamplerState(stage, state, value);
    }
    void setLight(int index, const LightRecord& light) override { device_.setLight(index, light); }
    void enableLight(int index, bool on) override { device_.enableLight(index, on); }
    void setMaterial(const MaterialRecord& material) override { device_.setMaterial(material); }
    void saveStates(std::span<const KeptState> states) override { device_.saveStates(states); }
    void restoreStates() override { device_.restoreStates(); }
    bool viewportSize(int& width, int& height) override { return device_.viewportSize(width, height); }
    bool beginFrame() override { return device_.beginFrame(); }
    void clear(bool colour) override { device_.clear(colour); }
    void endFrame() override { device_.endFrame(); }
    // Lines are passed on but not folded in: the landscape draws none.
    void drawLines(const LineList& list) override { device_.drawLines(list); }

    void drawTriangles(const TriangleList& list) override {
        device_.drawTriangles(list);
        Digest d;
        d.add(list.format);
        d.add(uint64_t(list.stride));
        d.add(uint64_t(list.vertexCount));
        d.add(uint64_t(list.triangleCount));
        if (isDrawable(list)) {
            d.add(list.vertices, size_t(list.vertexCount) * size_t(list.stride));
            d.add(list.indices, size_t(list.triangleCount) * 3 * sizeof(uint16_t));
            triangles_ += list.triangleCount;
        }
        for (uint32_t s = 0; s < uint32_t(kRenderStateCount); ++s) d.add(device_.renderState(s));
        for (int stage = 0; stage < kRenderStages; ++stage) {
            for (uint32_t s = 0; s < uint32_t(kStageStateCount); ++s) d.add(device_.stageState(stage, s));
            for (uint32_t s = 0; s < uint32_t(kSamplerStateCount); ++s) d.add(device_.samplerState(stage, s));
            d.add(nameOf(device_.texture(stage)));
        }
        for (TransformKind k : {TransformKind::kWorld, TransformKind::kView, TransformKind::kProjection})
            d.add(&device_.transform(k), sizeof(Matrix));
        const LightRecord& light = device_.light();
        d.add(uint64_t(int64_t(device_.lightIndex())));
        d.add(light.type);
        d.add(&light.diffuse, sizeof(float) * 12);
        d.add(&light.position, sizeof(Vector3) * 2);
        d.add(&light.range, sizeof(float) * 7);
        frame_.add(d.value());
        ++draws_;
    }

    struct FrameRecord {
        int draws = 0;
        long long triangles = 0;
        uint64_t digest = 0;
    };
    // The frame so far; starts the next one.
    FrameRecord takeFrame() {
        const FrameRecord r{draws_, triangles_, frame_.value()};
        frame_ = Digest();
        draws_ = 0;
        triangles_ = 0;
        landNames_.clear();
        return r;
    }

private:
    uint64_t nameOf(const RenderTexture* texture) {
        if (!texture) return 0;
        if (const auto it = fixedNames_.find(texture); it != fixedNames_.end()) return it->second;
        // Within a frame a land texture keeps its texels.
        if (const auto it = landNames_.find(texture); it != landNames_.end()) return it->second;
        const MemoryTextureFactory::Texture* t = land_.textureOf(texture);
        Digest d;
        if (t) {
            d.add(uint64_t(t->width) << 32 | uint32_t(t->height));
            d.add(uint64_t(t->format));
            d.add(t->levels.size());
            if (!t->levels.empty()) d.add(t->levels[0].data(), t->levels[0].size());
        } else {
            d.add(~0ull);  // not one of ours: still a fault worth seeing
        }
        landNames_[texture] = d.value();
        return d.value();
    }

    RecordingDevice device_{0, false};
    const MemoryTextureFactory& land_;
    std::map<const RenderTexture*, uint64_t> fixedNames_;
    std::map<const RenderTexture*, uint64_t> landNames_;
    Digest frame_;
    int draws_ = 0;
    long long triangles_ = 0;
};

struct StreamSetting {
    const char* name;
    float quality;
    int trees, buildings, clouds;
};

const StreamSetting kSettings[] = {
    {"default", 1, 70, 50, kDefaultCloudAmount},
    {"maximum", 3, kForestMaxAmount, kHouseMaxAmount, kMaxCloudAmount},
};

struct FlightRecord {
    std::vector<StreamDigest::FrameRecord> frames;
    int treeFrames = 0, houseFrames = 0, cloudFrames = 0;  // frames that drew any
};

// The scripted flight of the terrain benchmark, shortened: cruise at 300 m,
// a turn, a climb towards 8000 m, a dive to 50 m over the ground and a hover,
// with one jump of 20 km on the way; the scene's order of drawing. Each part
// sets its own states, so nothing is set between them.
FlightRecord fly(const StreamSetting& s) {
    DateClock date;
    date.date = {6, 21};  // midsummer, whatever day the test runs
    FrameClock clock(&date);
    CrtRandom random(12345);
    TerrainSettings settings;
    settings.quality = s.quality;
    settings.clock = &clock;
    settings.random = &random;
    settings.treeAmount = s.trees;
    settings.buildingAmount = s.buildings;
    Vector3 eye{20000, 0, 20000};
    MemoryTextureFactory land;  // outlives the manager's land tiles
    TerrainManager manager(
        eye.x, eye.z, settings,
        storeFrom(writeWholeGridStore(fractalHeights(20240, 6000, 6000, 160), 512, 512, 10, kDefaultHeightScale)));
    CloudField clouds(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize, cloudsForAmount(s.clouds), 0xffffffff,
                      &random);
    MemoryTextureFactory objects;
    std::map<const RenderTexture*, uint64_t> names;
    RenderTexture* cloudTextures[kCloudKinds];
    for (int k = 0; k < kCloudKinds; ++k) {
        cloudTextures[k] = objects.renderTexture(objects.create(4, 4, 1, kFormatA8R8G8B8, false));
        names[cloudTextures[k]] = uint64_t(k + 1);
    }
    clouds.setTextures(cloudTextures);
    RenderTexture* treeTexture = objects.renderTexture(objects.create(4, 4, 1, kFormatA8R8G8B8, false));
    RenderTexture* houseTexture = objects.renderTexture(objects.create(4, 4, 1, kFormatA8R8G8B8, false));
    names[treeTexture] = 100;
    names[houseTexture] = 101;
    if (manager.forest()) manager.forest()->setTexture(treeTexture);
    if (manager.houses()) manager.houses()->setTexture(houseTexture);
    manager.restoreLandTextures(&land);
    ViewFrustum frustum(640, 480, 90 * kRadians);
    StreamDigest device(land, names);

    FlightRecord out;
    float heading = 0, pitch = -12 * kRadians, phaseStartHeight = 0;
    const float dt = 1.0f / 60;
    for (int i = 0; i < kFrames; ++i) {
        const int phase = i / kPhaseFrames, inPhase = i % kPhaseFrames;
        if (i == kJumpFrame) eye.x += 20000;
        const float ground = terrainHeightAt(eye.x, eye.z);
        if (inPhase == 0) phaseStartHeight = eye.y;
        const float t = float(inPhase + 1) / kPhaseFrames;
        float speed = 250;
        switch (phase) {
            case 0:
                pitch = -12 * kRadians;
                eye.y = ground + 300;
                break;
            case 1:
                heading += 20 * kRadians * dt;
                eye.y = ground + 300;
                break;
            case 2:
                pitch = 10 * kRadians;
                eye.y = phaseStartHeight + (8000 - phaseStartHeight) * t;
                break;
            case 3:
                pitch = -25 * kRadians;
                eye.y = std::max(ground + 50, phaseStartHeight + (ground + 50 - phaseStartHeight) * t);
                break;
            default:
                pitch = -8 * kRadians;
                heading += 10 * kRadians * dt;
                speed = 0;
                eye.y = ground + 50;
                break;
        }
        const Vector3 forward{std::cos(pitch) * std::cos(heading), std::sin(pitch),
                              std::cos(pitch) * std::sin(heading)};
        eye += Vector3{std::cos(heading), 0, std::sin(heading)} * (speed * dt);
        placeCamera(frustum, eye, forward);

        manager.update();
        manager.render(device);
        if (manager.houses()) {
            manager.houses()->render(device, &frustum);
            out.houseFrames += manager.houses()->frameStats().quads > 0;
        }
        clouds.render(device, frustum.eye.x, frustum.eye.z, dt);
        out.cloudFrames += clouds.frameStats().drawn > 0;
        if (manager.forest()) {
            manager.forest()->render(device, &frustum);
            out.treeFrames += manager.forest()->frameStats().quads > 0;
        }
        out.frames.push_back(device.takeFrame());
    }
    return out;
}

std::string streamFile() { return std::string(CORVANEL_SOURCE_DIR) + "/tests/landscape/drawstream.txt"; }

std::string lineOf(const char* setting, int frame, const StreamDigest::FrameRecord& r) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %d %d %lld %016llx", setting, frame, r.draws, r.triangles,
                  static_cast<unsigned long long>(r.digest));
    return line;
}

TEST(DrawStream, ScriptedFlightDrawsTheRecordedStream) {
#ifdef _WIN32
    GTEST_SKIP() << "the stream is recorded by the native tree";
#endif
    std::vector<std::string> lines;
    for (const StreamSetting& s : kSettings) {
        const FlightRecord flight = fly(s);
        // The flight must show every part, or the guard would miss it.
        EXPECT_GT(flight.treeFrames, kFrames / 4) << s.name;
        EXPECT_GT(flight.houseFrames, kFrames / 4) << s.name;
        EXPECT_GT(flight.cloudFrames, kFrames / 4) << s.name;
        for (int i = 0; i < kFrames; ++i) lines.push_back(lineOf(s.name, i, flight.frames[size_t(i)]));
    }

    if (const char* record = std::getenv("CORVANEL_RECORD_DRAW_STREAM"); record && *record) {
        std::ofstream file(streamFile());
        file << "# setting frame draws triangles digest: tests/landscape/drawstream_test.cpp records it\n";
        for (const std::string& l : lines) file << l << '\n';
        ASSERT_TRUE(file.good()) << streamFile();
        std::printf("recorded %zu frames in %s\n", lines.size(), streamFile().c_str());
        return;
    }
    std::ifstream file(streamFile());
    ASSERT_TRUE(file.good()) << "no recorded stream: " << streamFile();
    std::vector<std::string> recorded;
    for (std::string l; std::getline(file, l);)
        if (!l.empty() && l[0] != '#') recorded.push_back(l);
    ASSERT_EQ(recorded.size(), lines.size()) << "the recorded stream has another number of frames";
    int differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] != recorded[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0) << differing << " frames differ; the first: now \"" << lines[first] << "\", recorded \""
                            << recorded[first] << "\"";
}

}  // namespace
