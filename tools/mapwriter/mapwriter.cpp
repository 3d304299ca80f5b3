// Writes a terrain map of any kind the saver reads, from a height function.
//
//   mapwriter --kind tem|grid|hgt|dem|raw|jpg [--heights fractal|constant|ramp]
//             [--seed N] [--base B] [--amplitude A] [--wavelength W]   (fractal)
//             [--value V]                                              (constant)
//             [--ramp BASE,PERX,PERZ]                                  (ramp)
//             [--region X0,Z0,X1,Z1] [--levels FIRST-LAST]
//             [--tiles rle|raw|mixed|smaller]                          (tem)
//             [--spacing M] [--height-scale H]                         (tem, grid)
//             [--size WxH]                                             (grid, jpg)
//             -o OUT
//
// The function gives height units at level-0 samples for tem, grid and raw,
// metres at (column, row) for hgt and dem, and the grey level for jpg.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "landscape/terrainmapwriter.h"
#include "tools/toolio.h"

namespace {

// Returns 2 so that main can end with "return usage()". Exit code 2 means a bad command line; 1
// means that the map could not be made or written.
int usage() {
    std::fprintf(stderr,
                 "usage: mapwriter --kind tem|grid|hgt|dem|raw|jpg [--heights fractal|constant|ramp] [--seed N]\n"
                 "                 [--base B] [--amplitude A] [--wavelength W] [--value V] [--ramp BASE,PERX,PERZ]\n"
                 "                 [--region X0,Z0,X1,Z1] [--levels FIRST-LAST] [--tiles rle|raw|mixed|smaller]\n"
                 "                 [--spacing M] [--height-scale H] [--size WxH] -o OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The kind and the output path start empty, which is how a missing --kind or -o is noticed
    // after the loop. The other settings have defaults.
    std::string kind, heights = "fractal", tiles = "rle", out;
    int seed = 1, base = 3000, amplitude = 3000, wavelength = 256, value = 0;
    int ramp[3] = {0, 1, 1};
    int width = 256, height = 256;
    TiledStoreOptions store;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so a last word with nothing after it gets the usage text
        // before its name is even looked at.
        if (i + 1 >= argc) return usage();
        // The value is taken whatever it looks like, so a negative number works: "--base -5" gives
        // v = "-5", not another option.
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--kind") {
            kind = v;
        } else if (a == "--heights") {
            // Stored unchecked; an unknown name is refused after the loop, with the usage text
            // instead of the "bad value" message.
            heights = v;
        } else if (a == "--seed") {
            ok = parseToolInt(v, seed);
        } else if (a == "--base") {
            ok = parseToolInt(v, base);
        } else if (a == "--amplitude") {
            ok = parseToolInt(v, amplitude);
        } else if (a == "--wavelength") {
            ok = parseToolInt(v, wavelength) && wavelength > 0;
        } else if (a == "--value") {
            ok = parseToolInt(v, value);
        } else if (a == "--ramp") {
            ok = std::sscanf(v, "%d,%d,%d", &ramp[0], &ramp[1], &ramp[2]) == 3;
        } else if (a == "--region") {
            // Parses straight into the store options; a partly read region is never used, because
            // a failed check ends the program below. The region must have some extent both ways:
            // "0,0,64,64" passes, "0,0,0,64" does not.
            ok = std::sscanf(v, "%d,%d,%d,%d", &store.x0, &store.z0, &store.x1, &store.z1) == 4 &&
                 store.x1 > store.x0 && store.z1 > store.z0;
        } else if (a == "--levels") {
            // The dash separates the two numbers, so one level is written as "3-3"; a plain "3"
            // fills just one field and is refused.
            ok = std::sscanf(v, "%d-%d", &store.firstLevel, &store.lastLevel) == 2 && store.firstLevel >= 0 &&
                 store.lastLevel < kStoreLevels && store.firstLevel <= store.lastLevel;
        } else if (a == "--tiles") {
            tiles = v;
        } else if (a == "--spacing") {
            ok = parseToolFloat(v, store.spacing);
        } else if (a == "--height-scale") {
            ok = parseToolFloat(v, store.heightScale);
        } else if (a == "--size") {
            // The kind may not be known yet, so the side limit holds for jpg as well as grid.
            ok = std::sscanf(v, "%dx%d", &width, &height) == 2 && width > 0 && height > 0 &&
                 width <= kMaxWholeGridSide && height <= kMaxWholeGridSide;
        } else if (a == "-o") {
            out = v;
        } else {
            return usage();
        }
        if (!ok) {
            std::fprintf(stderr, "mapwriter: bad value for %s: %s\n", a.c_str(), v);
            return 2;
        }
    }
    if (kind.empty() || out.empty()) return usage();

    HeightFunction f;
    if (heights == "fractal")
        f = fractalHeights(uint32_t(seed), base, amplitude, wavelength);
    else if (heights == "constant")
        f = constantHeights(value);
    else if (heights == "ramp")
        f = rampHeights(ramp[0], ramp[1], ramp[2]);
    else
        return usage();

    // Checked for every kind, so an unknown tile name stops an hgt run too, though only the tem
    // writer receives the encoding.
    if (tiles == "rle")
        store.encoding = TileEncoding::kRle;
    else if (tiles == "raw")
        store.encoding = TileEncoding::kRaw;
    else if (tiles == "mixed")
        store.encoding = TileEncoding::kMixed;
    else if (tiles == "smaller")
        store.encoding = TileEncoding::kSmaller;
    else
        return usage();

    // The whole map is built in memory before the output is touched. Region, levels and tile
    // encoding reach only the tem writer; hgt, dem and raw get nothing but the height function.
    std::vector<uint8_t> bytes;
    if (kind == "tem")
        bytes = writeTiledStore(f, store);
    else if (kind == "grid")
        bytes = writeWholeGridStore(f, width, height, store.spacing, store.heightScale);
    else if (kind == "hgt")
        bytes = writeHgt(f);
    else if (kind == "dem")
        bytes = writeDem(f);
    else if (kind == "raw")
        bytes = writeRawGrid(f);
    else if (kind == "jpg")
        bytes = writeImageMap(f, width, height);
    else
        return usage();
    // An empty result counts as failure, and the output path is then left alone.
    if (bytes.empty()) {
        std::fprintf(stderr, "mapwriter: nothing to write for %s\n", kind.c_str());
        return 1;
    }
    if (!writeToolFile(out, bytes)) {
        std::fprintf(stderr, "mapwriter: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
