// Opening the archive and loading its images with every file open, read,
// seek and large allocation failing in turn: the archive opens whole or not at all,
// and every image loads exactly as without faults or is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coms/imagewriter.h"
#include "coms/images.h"
#include "coms/packarchive.h"
#include "coms/packwriter.h"
#include "tests/rig/savedglobal.h"
#include "tests/rig/scratchdir.h"
#include "tests/rig/faultplan.h"

namespace {

struct Loaded {
    int result = -2;
    unsigned width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool operator==(const Loaded&) const = default;
};

// The pixels are copied because the image frees its own on return. Width and height are copied
// even after a refusal, so a size left behind by a failed load shows up in the comparison.
Loaded load(const char* name) {
    LoadedImage image;
    int hint = 0;
    Loaded out;
    out.result = loadImage(name, image, &hint);
    out.width = image.width;
    out.height = image.height;
    if (image.pixels) {
        // The hint set by loadImage gives the pixel size: four bytes for a TGA, three otherwise,
        // so a 4 x 4 TGA gives 64 bytes and a 16 x 16 BMP gives 768.
        const size_t bytes = size_t(hint == kImageHintTga ? 4 : 3) * image.width * image.height;
        out.pixels.assign(image.pixels.get(), image.pixels.get() + bytes);
    }
    return out;
}

// What one scenario run sees: the archive's entry count and every image.
struct Seen {
    int entries = -1;
    std::vector<Loaded> images;
};

const char* const kNames[] = {"pack\\tree.tga", "pack\\sky.bmp", "pack\\hill.jpg", "pack\\rock.tga"};

Seen openAndLoad() {
    PackArchive archive;
    Seen seen;
    seen.entries = archive.open("pack.dat");
    // Declared after the archive and so destroyed before it: the global must not go on pointing at
    // a local that is gone.
    const SavedGlobal<PackArchive*> restore(packArchive);
    packArchive = seen.entries > 0 ? &archive : nullptr;
    for (const char* name : kNames) seen.images.push_back(load(name));
    return seen;
}

using PackFaults = ScratchDir;

}  // namespace

TEST_F(PackFaults, ImagesLoadExactlyOrAreRefused) {
    std::vector<unsigned char> rgb(size_t(3) * 16 * 16), bgra(size_t(4) * 4 * 4);
    // 48 bytes are one row of 16 pixels, so each row is one flat grey: row 0 is 0, row 1 is 16,
    // row 15 is 240.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i / 48 * 16);
    // Steps of 5 wrap past 255 but give 64 different bytes, so a shifted or swapped byte can't go
    // unnoticed.
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t(i * 5);
    std::vector<unsigned char> pack;
    ASSERT_TRUE(buildPackArchive({{"TREE.TGA", encodeTga(4, 4, bgra.data())},
                                  {"SKY.BMP", encodeBmp24(16, 16, rgb.data())},
                                  {"HILL.JPG", encodeJpeg(16, 16, 3, rgb.data())}},
                                 pack));
    writeFile("pack.dat", pack);
    // This image is only a plain file, so the runs also cover a load that does not come from the
    // archive.
    writeFile("pack/rock.tga", encodeTga(4, 4, bgra.data()));

    // The run without faults is the yardstick. Comparing with it, not with the source pixels, lets
    // the lossy JPEG be checked for equality too.
    const Seen clean = openAndLoad();
    ASSERT_EQ(clean.entries, 3);
    for (const Loaded& image : clean.images) ASSERT_EQ(image.result, 0);

    runFaultPlan("pack and images",
                 {FaultKind::kFileOpen, FaultKind::kFileRead, FaultKind::kFileSeek, FaultKind::kAllocation}, [&] {
                     const Seen seen = openAndLoad();
                     EXPECT_TRUE(seen.entries == 0 || seen.entries == 3) << seen.entries;
                     if (!faultInjected()) {
                         EXPECT_EQ(seen.entries, 3);
                     }
                     for (size_t i = 0; i < seen.images.size(); ++i) {
                         const Loaded& image = seen.images[i];
                         if (image.result == 0) {
                             EXPECT_EQ(image, clean.images[i]) << kNames[i] << " loaded damaged";
                         } else {
                             // A refusal is allowed only in a run where a fault was really
                             // injected.
                             EXPECT_TRUE(faultInjected()) << kNames[i];
                             EXPECT_EQ(image, (Loaded{-1, 0, 0, {}})) << kNames[i] << " refused but not empty";
                         }
                     }
                 });
}
