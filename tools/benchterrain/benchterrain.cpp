// Times the terrain and the clouds over a scripted flight: a generated map,
// a fixed date and seed, a 640 x 480 view and the recording device counting
// what would be drawn. 3600 frames of 1/60 s: cruise, turn, climb to 8000 m, dive to
// 50 m over the ground, hover, with a jump of 20 km every 600 frames; once
// at the default settings and once at the maximum ones (terrain quality,
// trees and buildings).
//
//   benchterrain [--frames N] [--only default|maximum]
//
// Prints per phase the p50, p95, p99 and maximum frame time with its split
// into update, selection and emission, the triangles, draw calls and tile
// builds per frame and the heap allocations per steady frame, the houses'
// and the forest's time, quads and draw calls, the clouds drawn, their draw
// calls and time per frame, the draw calls per part (terrain, sky, houses,
// clouds, forest), then the steady frames' processor time and one summary
// line per setting with the steady frames' mean draws per part, ending with
// the mean tree and house quads and clouds drawn, and the worst frame while
// a jump's deferred cells fill.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "coms/crtrandom.h"
#include "coms/frameclock.h"
#include "coms/texturefactory.h"
#include "coms/viewfrustum.h"
#include "drawing/recordingdevice.h"
#include "landscape/cloudfield.h"
#include "landscape/terrainmanager.h"
#include "landscape/terrainmapwriter.h"
#include "source/configgeneral.h"

namespace {
long long allocations = 0;
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kJumpEvery = 600;
constexpr float kJumpMetres = 20000;
constexpr float kRadians = 0.0174532925f;
const char* const kPhaseNames[] = {"cruise", "turn", "climb", "dive", "hover"};
constexpr int kPhases = 5;
constexpr int kMostLevels = 32;  // terrain levels followed for their scrolls

// Midsummer, whatever day the benchmark runs.
class FixedDate final : public ClockSource {
public:
    int64_t counterFrequency() const override { return 0; }
    int64_t counter() const override { return 0; }
    uint32_t milliseconds() const override { return 0; }
    LocalDate localDate() const override { return {6, 21}; }
};

// Draw calls of a frame by the part that issued them.
struct DrawsByPart {
    double terrain = 0, sky = 0, houses = 0, clouds = 0, forest = 0;
    void add(const DrawsByPart& o) {
        terrain += o.terrain;
        sky += o.sky;
        houses += o.houses;
        clouds += o.clouds;
        forest += o.forest;
    }
    DrawsByPart over(double n) const { return {terrain / n, sky / n, houses / n, clouds / n, forest / n}; }
    // " terrain T sky S houses H clouds C forest F"
    void print(char* out, size_t size) const {
        std::snprintf(out, size, " terrain %.0f sky %.0f houses %.0f clouds %.0f forest %.0f", terrain, sky, houses,
                      clouds, forest);
    }
};

struct Frame {
    double total = 0, update = 0, select = 0, emit = 0;
    double cpu = 0;  // processor time of the frame (std::clock)
    long long triangles = 0;
    int draws = 0;
    long long builds = 0;
    long long quarters = 0;  // land-tile quarters built
    double land = 0;         // ms in the land builds
    long long allocations = 0;
    double objects = 0;  // ms drawing the houses and the forest
    long long treeQuads = 0, houseQuads = 0;
    int objectDraws = 0;
    int clouds = 0;      // clouds drawn
    int cloudDraws = 0;  // their draw calls
    DrawsByPart parts;
    double cloudMs = 0;  // in the frame's total
    int phase = 0;
    bool jump = false;
    int pending = 0;              // cells a jump left for later, after the frame
    TerrainUpdateTimes updateMs;  // the update's split, in ms
    int levelsMoved = 0;          // terrain levels whose window scrolled
    int queuedBuilds = 0;         // of the builds, those the height queues made
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

struct Flight {
    Vector3 eye{20000, 0, 20000};
    float heading = 0;
    float pitch = -12 * kRadians;
    float phaseStartHeight = 0;
};

std::vector<Frame> fly(const char* name, float quality, int trees, int buildings, int cloudAmount, int frames) {
    FixedDate date;
    FrameClock clock(&date);
    CrtRandom random(12345);
    TerrainSettings settings;
    settings.mapName = "bench.tem";
    settings.quality = quality;
    settings.clock = &clock;
    settings.random = &random;
    settings.treeAmount = trees;
    settings.buildingAmount = buildings;
    Flight f;
    MemoryTextureFactory factory;  // outlives the manager's land tiles
    TerrainManager manager(f.eye.x, f.eye.z, settings);
    CloudField clouds(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize, cloudsForAmount(cloudAmount), 0xffffffff,
                      &random);
    // Their own factory, so that the land tiles' memory stays as it was.
    MemoryTextureFactory cloudFactory;
    RenderTexture* cloudTextures[kCloudKinds];
    for (RenderTexture*& t : cloudTextures)
        t = cloudFactory.renderTexture(cloudFactory.create(kCloudTileSize, kCloudTileSize, 1, kFormatA8R8G8B8, false));
    clouds.setTextures(cloudTextures);
    manager.restoreLandTextures(&factory);
    ViewFrustum frustum(640, 480, 90 * kRadians);
    RecordingDevice device(manager.params().sampleSpacing, false);

    std::vector<Frame> out;
    out.reserve(size_t(frames));
    const int phaseLength = std::max(1, frames / kPhases);
    for (int i = 0; i < frames; ++i) {
        Frame fr;
        fr.phase = std::min(i / phaseLength, kPhases - 1);
        const int inPhase = i - fr.phase * phaseLength;
        const float dt = float(kFrameSeconds);
        float speed = 250;
        if (i > 0 && i % kJumpEvery == 0) {
            f.eye.x += kJumpMetres;
            fr.jump = true;
        }
        const float ground = terrainHeightAt(f.eye.x, f.eye.z);
        if (inPhase == 0) f.phaseStartHeight = f.eye.y;
        const float t = float(inPhase + 1) / float(phaseLength);
        switch (fr.phase) {
            case 0:  // cruise
                f.pitch = -12 * kRadians;
                f.eye.y = ground + 300;
                break;
            case 1:  // turn
                f.heading += 20 * kRadians * dt;
                f.eye.y = ground + 300;
                break;
            case 2:  // climb
                f.pitch = 10 * kRadians;
                f.eye.y = f.phaseStartHeight + (8000 - f.phaseStartHeight) * t;
                break;
            case 3:  // dive
                f.pitch = -25 * kRadians;
                f.eye.y = std::max(ground + 50, f.phaseStartHeight + (ground + 50 - f.phaseStartHeight) * t);
                break;
            default:  // hover
                f.pitch = -8 * kRadians;
                f.heading += 10 * kRadians * dt;
                speed = 0;
                f.eye.y = ground + 50;
                break;
        }
        const Vector3 forward{std::cos(f.pitch) * std::cos(f.heading), std::sin(f.pitch),
                              std::cos(f.pitch) * std::sin(f.heading)};
        f.eye += Vector3{std::cos(f.heading), 0, std::sin(f.heading)} * (speed * dt);
        const Vector3 right = vectorNormalize(cross(Vector3{0, 1, 0}, forward));
        cameraWorldMatrix = matrixFromAxes(right, cross(forward, right), forward, f.eye);
        cameraForwardAxis = forward;
        frustum.update();

        device.clearLists();
        int origins[kMostLevels][2] = {};
        const int levels = std::min(manager.levelCount(), kMostLevels);
        for (int l = 0; l < levels; ++l)
            origins[l][0] = manager.level(l).originX(), origins[l][1] = manager.level(l).originZ();
        const long long builds = manager.heightPyramid().tilesBuilt();
        const long long quarters = manager.landPyramid().quartersBuilt();
        const double land = manager.landPyramid().buildSeconds();
        const long long allocated = allocations;
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        manager.update();
        manager.render(device);
        const auto objectsStart = std::chrono::steady_clock::now();
        const int terrainDraws = device.drawCount();
        // The manager draws the sky first, then the terrain it counts.
        fr.parts.terrain = manager.frameStats().draws;
        fr.parts.sky = terrainDraws - manager.frameStats().draws;
        // The objects as the scene draws them: the houses, the clouds, then the forest.
        if (manager.houses()) {
            manager.houses()->render(device, &frustum);
            fr.houseQuads = manager.houses()->frameStats().quads;
        }
        const int cloudDrawsBefore = device.drawCount();
        fr.parts.houses = cloudDrawsBefore - terrainDraws;
        const auto cloudStart = std::chrono::steady_clock::now();
        clouds.render(device, frustum.eye.x, frustum.eye.z, dt);
        const auto cloudEnd = std::chrono::steady_clock::now();
        fr.clouds = clouds.frameStats().drawn;
        fr.cloudDraws = device.drawCount() - cloudDrawsBefore;
        fr.cloudMs = std::chrono::duration<double, std::milli>(cloudEnd - cloudStart).count();
        const int forestDrawsBefore = device.drawCount();
        if (manager.forest()) {
            manager.forest()->render(device, &frustum);
            fr.treeQuads = manager.forest()->frameStats().quads;
        }
        const auto end = std::chrono::steady_clock::now();
        fr.parts.clouds = fr.cloudDraws;
        fr.parts.forest = device.drawCount() - forestDrawsBefore;
        fr.objectDraws = int(fr.parts.houses + fr.parts.forest);
        fr.objects = std::chrono::duration<double, std::milli>(end - objectsStart).count() - fr.cloudMs;
        fr.cpu = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
        fr.allocations = allocations - allocated;
        fr.total = std::chrono::duration<double, std::milli>(end - start).count();  // terrain and objects
        const TerrainFrameStats& s = manager.frameStats();
        fr.update = s.updateSeconds * 1000;
        fr.select = s.selectSeconds * 1000;
        fr.emit = s.emitSeconds * 1000;
        fr.triangles = device.triangleCount();
        fr.draws = device.drawCount();
        fr.builds = manager.heightPyramid().tilesBuilt() - builds;
        fr.quarters = manager.landPyramid().quartersBuilt() - quarters;
        fr.land = (manager.landPyramid().buildSeconds() - land) * 1000;
        fr.pending = manager.pendingCells();
        fr.queuedBuilds = kHeightBuildsPerFrame - manager.heightPyramid().buildBudget();
        const TerrainUpdateTimes& u = manager.updateTimes();
        fr.updateMs = {u.heights * 1000, u.land * 1000,   u.levels * 1000,
                       u.houses * 1000,  u.forest * 1000, u.fills * 1000};
        for (int l = 0; l < levels; ++l)
            fr.levelsMoved +=
                origins[l][0] != manager.level(l).originX() || origins[l][1] != manager.level(l).originZ();
        out.push_back(fr);
    }

    std::printf(
        "%s settings: quality %.0f, %d levels, sample spacing %.3f m, height rings %d x %d, trees %d, buildings %d, "
        "%d clouds\n",
        name, quality, manager.levelCount(), manager.params().sampleSpacing, manager.heightRingSize(),
        manager.heightRingSize(), trees, buildings, clouds.cloudCount());
    std::printf("  %-7s %6s | %27s | %27s | %27s | %27s | %8s %6s %6s %6s | %8s %27s\n", "phase", "frames",
                "total p50/p95/p99/max ms", "update p50/p95/p99/max", "select p50/p95/p99/max", "emit p50/p95/p99/max",
                "tris", "draws", "builds", "allocs", "quarters", "land ms p50/p95/p99/max");
    std::printf("  %-7s %27s %27s %10s %10s %8s\n", "", "", "objects ms p50/p95/p99/max", "trees", "houses",
                "objdraws");
    for (int p = 0; p < kPhases; ++p) {
        std::vector<double> total, update, select, emit, land, objects;
        double tris = 0, draws = 0, builds = 0, allocs = 0, quarters = 0, treeQuads = 0, houseQuads = 0,
               objectDraws = 0;
        int n = 0, steady = 0;
        DrawsByPart parts;
        for (const Frame& fr : out) {
            if (fr.phase != p) continue;
            ++n;
            parts.add(fr.parts);
            total.push_back(fr.total);
            update.push_back(fr.update);
            select.push_back(fr.select);
            emit.push_back(fr.emit);
            tris += double(fr.triangles);
            draws += fr.draws;
            builds += double(fr.builds);
            quarters += double(fr.quarters);
            land.push_back(fr.land);
            objects.push_back(fr.objects);
            treeQuads += double(fr.treeQuads);
            houseQuads += double(fr.houseQuads);
            objectDraws += fr.objectDraws;
            if (!fr.jump && &fr != &out.front()) {
                allocs += double(fr.allocations);
                ++steady;
            }
        }
        if (n == 0) continue;
        const auto four = [](const std::vector<double>& v) {
            static char text[5][64];
            static int which = 0;
            char* t = text[which++ % 5];
            std::snprintf(t, 64, "%6.2f %6.2f %6.2f %6.2f", percentile(v, 0.5), percentile(v, 0.95),
                          percentile(v, 0.99), percentile(v, 1.0));
            return t;
        };
        std::printf("  %-7s %6d | %27s | %27s | %27s | %27s | %8.0f %6.0f %6.2f %6.2f | %8.2f %27s\n", kPhaseNames[p],
                    n, four(total), four(update), four(select), four(emit), tris / n, draws / n, builds / n,
                    steady ? allocs / steady : 0.0, quarters / n, four(land));
        std::printf("  %-7s %27s %27s %10.0f %10.0f %8.1f\n", "", "", four(objects), treeQuads / n, houseQuads / n,
                    objectDraws / n);
        char byPart[128];
        parts.over(n).print(byPart, sizeof byPart);
        std::printf("  %-7s draws per part:%s\n", "", byPart);
    }
    {
        std::vector<double> ms;
        double drawn = 0, calls = 0;
        for (const Frame& fr : out) {
            ms.push_back(fr.cloudMs);
            drawn += fr.clouds;
            calls += fr.cloudDraws;
        }
        const double n = double(std::max<size_t>(out.size(), 1));
        std::printf("  clouds: %.0f drawn, %.0f draw calls per frame; ms p50 %.3f p95 %.3f p99 %.3f max %.3f\n",
                    drawn / n, calls / n, percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 0.99),
                    percentile(ms, 1.0));
    }
    return out;
}

// Mean work of a set of frames: where the time went and what happened.
void printWork(const char* label, const std::vector<const Frame*>& set) {
    const double n = double(std::max<size_t>(set.size(), 1));
    double total = 0, heights = 0, land = 0, levels = 0, houses = 0, forest = 0, fills = 0, sky = 0, select = 0,
           emit = 0, objects = 0, clouds = 0, builds = 0, queued = 0, quarters = 0, moved = 0;
    int phases[kPhases] = {};
    for (const Frame* f : set) {
        ++phases[f->phase];
        const TerrainUpdateTimes& u = f->updateMs;
        total += f->total;
        heights += u.heights;
        land += u.land;
        levels += u.levels;
        houses += u.houses;
        forest += u.forest;
        fills += u.fills;
        sky += f->update - (u.heights + u.land + u.levels + u.houses + u.forest + u.fills);
        select += f->select;
        emit += f->emit;
        objects += f->objects;
        clouds += f->cloudMs;
        builds += double(f->builds);
        queued += f->queuedBuilds;
        quarters += double(f->quarters);
        moved += f->levelsMoved;
    }
    std::printf(
        "  %-13s %4zu frames, mean ms: total %.2f = heights %.2f land %.2f levels %.2f houses %.2f forest %.2f "
        "fills %.2f sky %.2f select %.2f emit %.2f objects %.2f clouds %.2f; per frame: builds %.2f (queued %.2f) "
        "quarters %.2f "
        "levels scrolled %.2f; frames of cruise/turn/climb/dive/hover %d/%d/%d/%d/%d\n",
        label, set.size(), total / n, heights / n, land / n, levels / n, houses / n, forest / n, fills / n, sky / n,
        select / n, emit / n, objects / n, clouds / n, builds / n, queued / n, quarters / n, moved / n, phases[0],
        phases[1], phases[2], phases[3], phases[4]);
}

void summarise(const char* name, const std::vector<Frame>& frames, bool cpu) {
    std::vector<double> steady, steadyCpu;
    std::vector<const Frame*> steadyFrames;
    double jumpMax = 0, clouds = 0;
    long long allocs = 0;
    double trees = 0, houses = 0;
    DrawsByPart parts;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        if (f.jump || i == 0) {
            jumpMax = std::max(jumpMax, f.total);
            continue;
        }
        allocs += f.allocations;
        // Frames still filling what a jump left belong to the jump.
        if (frames[i - 1].pending > 0) continue;
        steady.push_back(f.total);
        steadyFrames.push_back(&f);
        steadyCpu.push_back(f.cpu);
        trees += double(f.treeQuads);
        houses += double(f.houseQuads);
        clouds += f.clouds;
        parts.add(f.parts);
    }
    const double n = steady.empty() ? 1.0 : double(steady.size());
    char objects[96];
    std::snprintf(objects, sizeof objects, " trees %.0f houses %.0f clouds %.0f", trees / n, houses / n, clouds / n);
    // Processor time leaves out the waits of a busy machine.
    if (cpu) {
        std::printf("%s processor time: steady p50 %.3f p99 %.3f%s\n", name, percentile(steadyCpu, 0.5),
                    percentile(steadyCpu, 0.99), objects);
        return;
    }
    char byPart[128];
    parts.over(n).print(byPart, sizeof byPart);
    std::printf("%s: steady p50 %.3f p99 %.3f jump max %.3f allocations %lld draws%s%s\n", name,
                percentile(steady, 0.5), percentile(steady, 0.99), jumpMax, allocs, byPart, objects);
    // The frames after each jump until its deferred cells are filled.
    double afterMax = 0;
    int settle = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].jump) continue;
        size_t k = i;
        while (frames[k].pending > 0 && k + 1 < frames.size() && !frames[k + 1].jump) {
            ++k;
            afterMax = std::max(afterMax, frames[k].total);
        }
        settle = std::max(settle, int(k - i));
    }
    std::printf("%s after a jump: worst frame %.3f while filling, filled within %d frames\n", name, afterMax, settle);
    // What the slowest steady frames do beside the others.
    std::vector<const Frame*> slow = steadyFrames;
    std::sort(slow.begin(), slow.end(), [](const Frame* a, const Frame* b) { return a->total > b->total; });
    slow.resize(std::min(slow.size(), (slow.size() + 49) / 50));
    std::printf("%s steady frames by work:\n", name);
    printWork("slowest 2 %", slow);
    printWork("all steady", steadyFrames);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 3600;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: benchterrain [--frames N] [--only default|maximum]\n");
            return 2;
        }
    }
    if (frames < kPhases) frames = kPhases;

    // The map: mirrored fractal ground of 10 m samples, so that the flight
    // never leaves it, from lowland with forest and towns up to snow.
    // A folder of its own: another run at the same time removes its folder when it ends.
    const auto folder =
        std::filesystem::temp_directory_path() / ("corvanel-benchterrain-" + std::to_string(std::random_device{}()));
    std::error_code error;
    std::filesystem::create_directories(folder / "tem", error);
    {
        const std::vector<uint8_t> map =
            writeWholeGridStore(fractalHeights(20240, 6000, 6000, 160), 1024, 1024, 10, kDefaultHeightScale);
        std::ofstream file(folder / "tem" / "bench.tem", std::ios::binary);
        file.write(reinterpret_cast<const char*>(map.data()), std::streamsize(map.size()));
        if (!file) {
            std::fprintf(stderr, "benchterrain: cannot write the map in %s\n", folder.string().c_str());
            return 1;
        }
    }
    std::filesystem::current_path(folder, error);
    if (error) return 1;

    std::vector<Frame> defaults, maximum;
    // The "Cloud" amount: the settings' default, and the largest.
    const int defaultClouds = GeneralSettings().cloudAmount;
    if (only.empty() || only == "default") defaults = fly("default", 1, 70, 50, defaultClouds, frames);
    if (only.empty() || only == "maximum")
        maximum = fly("maximum", 3, kForestMaxAmount, kHouseMaxAmount, kMaxCloudAmount, frames);
    for (bool cpu : {true, false}) {
        if (!defaults.empty()) summarise("default", defaults, cpu);
        if (!maximum.empty()) summarise("maximum", maximum, cpu);
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
    std::filesystem::remove_all(folder, error);
    return 0;
}
