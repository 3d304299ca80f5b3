// Loading the unit packs, their models and a sub-pack item, and the texture
// pack of the program or the data folder, with every file open, read, seek
// and large allocation failing in turn: each pack loads whole or is reported
// missing or damaged, and an item reads exactly or not at all.
#include <gtest/gtest.h>

#include <string>

#include "traffic/modellibrary.h"
#include "traffic/packindex.h"
#include "traffic/unittypelibrary.h"
#include "tests/rig/faultplan.h"
#include "tests/traffic/trafficfixtures.h"

namespace {

using namespace fixtures;

class UnitPackFaults : public DataFolder {};

}  // namespace

TEST_F(UnitPackFaults, PacksLoadWholeOrAreReportedAndItemsReadExactly) {
    // b1.cu carries one sub-pack item, so the same run can check an item read after the packs have
    // loaded.
    UnitTypeSource skinned = aircraft("b1.cu", {"b1.x"});
    skinned.withSubPack = true;
    skinned.subPack = {{"skin.bmp", bytesOf("b1 skin")}};
    write("aircraft/a.cu", unitPack({aircraft("a1.cu", {"a1.x", "a1lod.x"}), aircraft("a2.cu", {"a2.x"})}));
    write("aircraft/b.cu", unitPack({skinned}));
    const std::string names = nameList({"a.cu", "b.cu"});

    runFaultPlan("unit packs",
                 {FaultKind::kFileOpen, FaultKind::kFileRead, FaultKind::kFileSeek, FaultKind::kAllocation}, [&] {
                     // Both libraries are built afresh in each run, so nothing loaded under one
                     // fault carries over into the next.
                     ModelLibrary models;
                     UnitTypeLibrary types(models, nullptr, folder);
                     types.loadPacks(names.c_str());
                     const UnitPackLoadReport& r = types.report();
                     // Each of the two listed packs has to land in exactly one counter: a pack
                     // dropped silently would make the sum 1, and one counted twice would make it
                     // 3.
                     EXPECT_EQ(r.packsLoaded + r.packsMissing + r.packsDamaged, 2);
                     if (!faultInjected()) {
                         EXPECT_EQ(r.packsLoaded, 2);
                     }
                     EXPECT_EQ(r.recordsDamaged, 0) << "a failed read damaged records inside a pack";
                     // Whatever loaded, loaded whole: its types and their meshes.
                     int expectedTypes = 1;
                     for (const auto& [name, meshes] : {std::pair{"a1.cu", 2}, {"a2.cu", 1}, {"b1.cu", 1}}) {
                         const int index = types.typeIndexOf(name);
                         // A type that is absent belongs to a pack that did not load; the count
                         // checks below catch a pack that loaded in part.
                         if (index < 0) continue;
                         ++expectedTypes;
                         EXPECT_EQ(int(types.type(index).modelNames.size()), meshes) << name;
                     }
                     EXPECT_EQ(types.count(), expectedTypes);
                     // a.cu holds two types and b.cu one, on top of type 0: both packs give 1 + 2
                     // + 1 = 4, a.cu alone 3 and b.cu alone 2. So four types and two loaded packs
                     // must go together.
                     EXPECT_EQ(types.count() == 4, r.packsLoaded == 2);
                     ByteBuffer item;
                     const int found = types.readFromSubPacks(item, "skin.bmp");
                     // The result 0 means success. Item bytes are read from the pack file again,
                     // so a fault can strike after b.cu has loaded; the buffer must then be empty
                     // and not hold part of the item.
                     if (found == 0)
                         EXPECT_EQ(item, bytesOf("b1 skin"));
                     else
                         EXPECT_TRUE(faultInjected() && (types.typeIndexOf("b1.cu") < 0 || item.empty()));
                 });
}

TEST_F(UnitPackFaults, TexturePacksIndexWholeOrNotAtAllAndItemsReadExactly) {
    const ByteBuffer pack = packImage({{"skin.bmp", bytesOf("packed skin")}, {"roof.jpg", bytesOf("roof")}});
    // The pack starts at byte 3000, behind filler, so the index has to find it inside the program.
    // plain.exe is filler alone, which leaves texpk.dat as the source.
    ByteBuffer program(3000, 0x20);
    program.insert(program.end(), pack.begin(), pack.end());
    write("program.exe", program);
    write("plain.exe", ByteBuffer(2000, 0x20));
    write("texpk.dat", pack);
    struct Case {
        const char* program;
        int mode;  // without faults
    };
    for (const Case& c : {Case{"program.exe", kPackIndexEmbedded}, Case{"plain.exe", kPackIndexFile}}) {
        SCOPED_TRACE(c.program);
        runFaultPlan(c.program, {FaultKind::kFileOpen, FaultKind::kFileRead, FaultKind::kFileSeek}, [&] {
            PackIndex index(path(c.program).c_str(), folder);
            // A fault on the embedded pack may rightly end in another mode, so the mode is fixed
            // only for a run without faults.
            if (!faultInjected()) {
                EXPECT_EQ(index.mode(), c.mode);
            }
            // A program whose pack cannot be read falls back to texpk.dat.
            EXPECT_TRUE(index.count() == 0 || index.count() == 2) << index.count();
            for (const auto& [name, text] : {std::pair{"skin.bmp", "packed skin"}, {"roof.jpg", "roof"}}) {
                // The old contents expose a failed read that leaves the buffer as it was.
                ByteBuffer out = bytesOf("stale");
                const int got = index.read(out, name);
                // Success is a result above 0 here, unlike readFromSubPacks, where it is 0.
                if (got > 0) {
                    EXPECT_EQ(out, bytesOf(text)) << name;
                } else {
                    EXPECT_TRUE(faultInjected()) << name;
                    EXPECT_TRUE(out.empty()) << name;
                }
            }
        });
    }
}
