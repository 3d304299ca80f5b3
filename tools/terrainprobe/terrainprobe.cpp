// Prints the ground height under world positions, with the terrain map
// loaded by its name exactly as the saver loads it.
//
//   terrainprobe [--data DIR] MAP X Z [X Z ...]
//
// The data folder is DIR or the current folder; its "config.ini" gives the
// sea level and the terrain quality, its "pack.dat" the image maps. For each
// position the height pyramid is recentred there with every tile built, and
// one line "X Z HEIGHT" is printed (metres, world coordinates).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "coms/packarchive.h"
#include "landscape/terrainmanager.h"
#include "source/config.h"
#include "tools/toolio.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "terrainprobe: %s\n", message.c_str());
    return 1;
}

bool parseFloat(const char* text, float& out) { return parseToolFloat(text, out) && std::isfinite(out); }

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    std::string data;
    if (i + 1 < argc && std::string(argv[i]) == "--data") {
        data = argv[i + 1];
        i += 2;
    }
    if (argc - i < 3 || (argc - i - 1) % 2 != 0) return fail("usage: terrainprobe [--data DIR] MAP X Z [X Z ...]");
    const char* map = argv[i++];
    std::vector<float> positions;
    for (; i < argc; ++i) {
        float v = 0;
        if (!parseFloat(argv[i], v)) return fail(std::string("not a position: ") + argv[i]);
        positions.push_back(v);
    }
    if (!data.empty()) {
        std::error_code error;
        std::filesystem::current_path(data, error);
        if (error) return fail("cannot enter the data folder " + data);
    }

    Settings settings;
    settings.loadFile(Settings::kFileName);  // without one the defaults hold
    PackArchive archive;
    archive.open("pack.dat");
    packArchive = &archive;

    TerrainSettings terrain;
    terrain.quality = float(settings.general().terrainQuality);
    terrain.mapName = map;
    terrain.seaLevel = settings.general().seaLevel;
    TerrainManager manager(positions[0], positions[1], terrain);
    HeightPyramid& pyramid = manager.heightPyramid();
    const float spacing = manager.params().sampleSpacing;
    for (size_t p = 0; p < positions.size(); p += 2) {
        const float x = positions[p], z = positions[p + 1];
        if (std::fabs(x / spacing) > 1e9f || std::fabs(z / spacing) > 1e9f) {
            packArchive = nullptr;
            return fail("position out of range");
        }
        pyramid.recentre(int(std::floor(x / spacing)), int(std::floor(z / spacing)));
        for (int level = pyramid.levelCount() - 1; level >= 0; --level) pyramid.ring(level).buildAll();
        std::printf("%s %s %.4f\n", argv[argc - int(positions.size()) + int(p)],
                    argv[argc - int(positions.size()) + int(p) + 1], terrainHeightAt(x, z));
    }
    packArchive = nullptr;
    return 0;
}
