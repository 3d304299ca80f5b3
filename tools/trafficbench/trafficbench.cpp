// Times the unit world's update per frame with the scene's whole battle: the
// data folder's chosen aircraft over its terrain map, loaded as the scene
// loads them, flown at 60 frames per second.
//
//   trafficbench [--data DIR] [--frames N] [--seed N]
//
// The data folder is DIR or the current folder; its "config.ini" chooses
// the packs, the aircraft and the map. The start point comes from the C
// random generator seeded with N (1), as the scene draws it. The landscape
// follows the first aircraft outside the timed part of each frame. Prints
// the units, the frames and the update's mean, median, 99th percentile and
// longest time in milliseconds; then the render preparation of each frame
// (the aircraft's levels and parts, the trail strips of a camera behind the
// first aircraft, into a device that only counts) with trails of Length 10.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "coms/crtrandom.h"
#include "coms/packarchive.h"
#include "coms/viewfrustum.h"
#include "drawing/recordingdevice.h"
#include "landscape/terrainmanager.h"
#include "source/config.h"
#include "source/namelists.h"
#include "source/scene_rules.h"
#include "traffic/trafficcontext.h"
#include "traffic/trailsystem.h"
#include "traffic/unitworld.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "trafficbench: %s\n", message.c_str());
    return 1;
}

bool parseCount(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return *text && !*end && out > 0;
}

}  // namespace

namespace {

// Counts what the aircraft would draw.
class CountingRenderer : public UnitRenderer {
public:
    void drawUnit(const Unit&, int) override { ++bodies; }
    void drawSpinner(int, const Matrix&) override { ++parts; }
    void drawFire(const Matrix&, float) override { ++parts; }
    long long bodies = 0;
    long long parts = 0;
};

void report(const char* what, std::vector<double>& times) {
    double sum = 0;
    for (double t : times) sum += t;
    std::sort(times.begin(), times.end());
    const auto at = [&times](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
    std::printf("%s: mean %.4f ms, median %.4f ms, p99 %.4f ms, longest %.4f ms\n", what, sum / double(times.size()),
                at(0.5), at(0.99), times.back());
}

}  // namespace

int main(int argc, char** argv) {
    std::string data;
    long long frames = 36000, seed = 1;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return fail("usage: trafficbench [--data DIR] [--frames N] [--seed N]");
        if (option == "--data") {
            data = argv[i + 1];
        } else if (option == "--frames") {
            if (!parseCount(argv[i + 1], frames)) return fail("not a frame count: " + std::string(argv[i + 1]));
        } else if (option == "--seed") {
            if (!parseCount(argv[i + 1], seed)) return fail("not a seed: " + std::string(argv[i + 1]));
        } else {
            return fail("unknown option " + option);
        }
    }
    if (!data.empty()) {
        std::error_code error;
        std::filesystem::current_path(data, error);
        if (error) return fail("cannot enter the data folder " + data);
    }
    const std::string folder = std::filesystem::current_path().string();

    Settings settings;
    settings.loadFile(Settings::kFileName);  // without one the defaults hold
    PackArchive archive;
    archive.open("pack.dat");
    packArchive = &archive;

    crtSrand(uint32_t(seed));
    const int first = crtRand();
    const int second = crtRand();
    const StartPoint start = startPointFrom(first, second);
    TerrainSettings terrainSettings;
    terrainSettings.quality = float(settings.general().terrainQuality);
    terrainSettings.mapName = settings.general().mapName();
    terrainSettings.seaLevel = settings.general().seaLevel;
    TerrainManager terrain(start.x, start.z, terrainSettings);

    TrafficContext context(folder);
    TrafficSurroundings surroundings;
    surroundings.trailLength = AircraftSettings::kLengthMaximum;
    UnitWorld world(surroundings);
    const std::string packs = copyNameList(settings.aircraft().aircraftList(kNameListUnitPacks));
    const std::string names = copyNameList(settings.aircraft().aircraftList(kNameListUnitTypes));
    loadSceneContent(start.x, start.z, context, world, nullptr, packs.c_str(), names.c_str());
    if (world.count() == 0) {
        packArchive = nullptr;
        return fail("the data folder's settings choose no aircraft that load");
    }

    const float dt = 1.0f / 60;
    std::vector<double> times, renderTimes;
    times.reserve(size_t(frames));
    renderTimes.reserve(size_t(frames));
    ViewFrustum frustum(1024, 768, 1.5708f);
    RecordingDevice device(0, false);
    CountingRenderer renderer;
    uint32_t clock = 0;
    for (long long f = 0; f < frames; ++f) {
        terrain.update(world.unit(0).position);
        clock += 17;
        const auto before = std::chrono::steady_clock::now();
        world.trails().setClock(clock, dt);
        world.update(dt);
        const auto after = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(after - before).count());

        const Unit& lead = world.unit(0);
        const Vector3 behind = lead.position - vectorNormalize(lead.velocity) * 60 + Vector3{0, 10, 0};
        cameraWorldMatrix = matrixFromAxes(vectorNormalize(cross({0, 1, 0}, vectorNormalize(lead.velocity))), {0, 1, 0},
                                           vectorNormalize(lead.velocity), behind);
        frustum.update();
        device.clearLists();
        const auto start = std::chrono::steady_clock::now();
        world.render(renderer);
        world.trails().render(device);
        const auto end = std::chrono::steady_clock::now();
        renderTimes.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    packArchive = nullptr;

    std::printf("map %s, units %d, frames %lld (%.0f s simulated)\n", terrainSettings.mapName.c_str(), world.count(),
                frames, double(frames) * dt);
    report("unit world update per frame", times);
    report("render preparation per frame", renderTimes);
    std::printf("trails %d, last frame %lld trail triangles\n", world.trails().trailCount(), device.triangleCount());
    return 0;
}
