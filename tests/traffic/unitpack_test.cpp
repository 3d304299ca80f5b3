/*
 * Builds unit packs in memory from described types, loads them through UnitTypeLibrary and
 * ModelLibrary, and compares the resulting types, models and report counters with the
 * descriptions. Some tests hand the bytes straight to loadPack; others write them to a data folder
 * and go through the name list, texpk.dat or a whole TrafficContext. Type 0 and three models exist
 * before a pack adds its own, so loaded types are numbered from 1 and loaded meshes from 3. A
 * TrafficContext also sets global pointers and the archive's fallback hook, so it has to be alive
 * while PackArchive looks for sub-pack items.
 */
#include "traffic/unittypelibrary.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "coms/crtrandom.h"
#include "coms/packarchive.h"
#include "tests/traffic/trafficfixtures.h"
#include "traffic/modellibrary.h"
#include "traffic/packindex.h"
#include "traffic/trafficcontext.h"

namespace {

using fixtures::aircraft;
using fixtures::bytesOf;
using fixtures::nameList;
using fixtures::unitPack;

// Overwrites four bytes in place, lowest byte first, so 0x01000000 is stored as 00 00 00 01. The
// buffer does not grow: at + 3 must lie inside it.
void putWord(ByteBuffer& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// Measures a record by writing it to an empty buffer. The tests add these lengths to find where a
// later record starts, so they follow the writer and need no fixed numbers.
size_t recordSize(const UnitTypeSource& t) {
    ByteBuffer b;
    ByteWriter w(b);
    EXPECT_TRUE(writeUnitTypeRecord(w, t));
    return b.size();
}

// Builds a record with several models, parts and flags, a sub-pack and parameters that mostly
// differ from each other, so that a field loaded from the wrong place shows up in the round trip.
UnitTypeSource richType() {
    UnitTypeSource t = aircraft("Hawk.cu", {"hawk0.x", "hawk1.x", "hawk2.x"});
    t.modelNames.push_back("elsewhere.x");  // in no block: the default body
    t.lodCount = 3;
    t.kind = 4;
    // One flag for each of the four model names. Alternating them shows whether an extension was
    // attached to the wrong model.
    t.extensionFlags = {true, false, true, false};
    t.parts = {{{-2, 0.5f, 0}, {0, 0, 0}, {1, 1, 1}, kPartSmoke},
               {{1, 2, 0}, {0, 0, -1.5f}, {5, 5, 5}, kPartMainRotor},
               {{-4, 1, 0}, {0, 0, 1.5f}, {1, 1, 1}, kPartTailRotor | kPartSmoke}};
    t.parameters.maxSpeed = 120;
    t.parameters.agility = 0.75f;
    t.parameters.side = 3;
    t.parameters.ceiling = 4000;
    t.parameters.range = 2500;
    t.parameters.word0 = 77;
    t.parameters.unused32 = 9;
    // Gives the middle mesh a second subset; the round trip looks for it at model 4, which is 3 +
    // 1.
    t.meshes[1].subsets.push_back(fixtures::quadSubset("hawk.bmp", 2));
    t.withSubPack = true;
    t.subPack = {{"hawk.bmp", bytesOf("BM hawk")}, {"readme.txt", bytesOf("hawk notes")}};
    return t;
}

TEST(UnitPack, RecordsRoundTripThroughTheWriter) {
    const UnitTypeSource hawk = richType();
    UnitTypeSource plain = aircraft("plain.cu", {});
    plain.kind = kUnitPlain;
    // The record brings no mesh of its own, so the name can resolve only if the models of earlier
    // records are already in the library when this one loads.
    plain.modelNames = {"hawk1.x"};  // a mesh of the record before
    // The 50 extra bytes lie between the header and the first record, so the loader has to find
    // where the records start.
    const ByteBuffer pack = unitPack({hawk, plain}, 50);

    ModelLibrary models;
    UnitTypeLibrary types(models, nullptr, "");
    types.loadPack("hawk.cu", pack);
    ASSERT_EQ(types.count(), 3);
    ASSERT_EQ(types.packCount(), 1);
    EXPECT_EQ(types.packFileName(0), "hawk.cu");
    EXPECT_EQ(types.packTypeCount(0), 2);
    EXPECT_EQ(types.packRecordStart(0), kUnitPackHeaderSize + 50);
    EXPECT_EQ(types.type(1).recordLength + types.type(2).recordLength + kUnitPackHeaderSize + 50, pack.size())
        << "every byte of the pack is consumed";
    EXPECT_EQ(types.report().recordsDamaged, 0);

    const UnitType& t = types.type(1);
    EXPECT_STREQ(t.name, "Hawk.cu");
    EXPECT_EQ(t.recordLength, recordSize(hawk));
    EXPECT_EQ(t.lodCount, 3);
    EXPECT_EQ(t.kind, 4);
    ASSERT_EQ(t.modelCount, 4);
    EXPECT_EQ(t.modelNames, hawk.modelNames);
    // The three meshes follow the three models already present and get 3, 4 and 5. The fourth name
    // matches no mesh and falls back to model 0.
    EXPECT_EQ(t.modelIndices, (std::vector<int>{3, 4, 5, 0}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(models.name(3 + k), hawk.meshes[size_t(k)].name);
    EXPECT_EQ(models.model(4)->subsetCount, 2);
    ASSERT_EQ(t.extensions.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(t.extensions[k] != nullptr, hawk.extensionFlags[k]) << k;
    ASSERT_EQ(t.partCount, 3);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(std::memcmp(&t.parts[k], &hawk.parts[k], sizeof(UnitPart)), 0) << "part " << k;
    }
    // Comparing the raw bytes also covers word0 and unused32. It works because a speed of 120 and
    // a ceiling of 4000 are inside the limits applied on loading and come through unchanged.
    EXPECT_EQ(std::memcmp(&t.parameters, &hawk.parameters, sizeof(UnitTypeParameters)), 0);
    EXPECT_EQ(t.hasModelBlock, 1);
    // Four models take 4 * 88 = 352 bytes in the arrays, and three parts follow in the sum; the
    // model block starts right after them.
    EXPECT_EQ(t.modelBlockOffset, kUnitTypeArraysOffset + 4 * (4 + 16 + 64 + 4) + 3 * kUnitPartSize);
    ASSERT_EQ(t.subPackCount, 2u);
    EXPECT_STREQ(t.subPackEntries[1].name, "readme.txt");
    // The sub-pack is the last thing in a record, so the distance from its offset to the record's
    // end is the size of its image.
    EXPECT_EQ(t.recordLength - t.subPackOffset, fixtures::packImage(hawk.subPack).size());

    const UnitType& p = types.type(2);
    EXPECT_STREQ(p.name, "plain.cu");
    EXPECT_EQ(p.kind, kUnitPlain);
    EXPECT_EQ(p.hasModelBlock, 0);
    EXPECT_EQ(p.subPackCount, 0u);
    EXPECT_EQ(p.modelIndices, (std::vector<int>{4}));
    EXPECT_TRUE(p.makesUnits());
}

TEST(UnitPack, NullTypeIsTypeZero) {
    ModelLibrary models;
    UnitTypeLibrary types(models, nullptr, "");
    // Even an empty name list leaves one type, so index 0 is valid without any pack.
    types.loadPacks(nameList({}).c_str());
    ASSERT_EQ(types.count(), 1);
    const UnitType& t = types.type(0);
    EXPECT_STREQ(t.name, "null.cu");
    EXPECT_EQ(t.lodCount, 1);
    EXPECT_EQ(t.kind, 2);
    EXPECT_EQ(t.modelIndices, (std::vector<int>{0}));
    EXPECT_EQ(t.modelNames, (std::vector<std::string>{"null.x"}));
    ASSERT_EQ(t.parts.size(), 9u);
    EXPECT_EQ(t.parts[0].flags, kPartSmoke | kPartFire);
    EXPECT_EQ(t.parts[0].scale.x, 0.5f);
    EXPECT_EQ(t.parts[0].scale.y, 0.5f);
    EXPECT_EQ(t.parts[0].scale.z, 0.0f);
    for (size_t k = 1; k < 9; ++k) EXPECT_EQ(t.parts[k].flags, 0u);
    EXPECT_EQ(t.parameters.maxSpeed, 1000.0f);
    EXPECT_EQ(t.parameters.agility, 1.0f);
    EXPECT_EQ(t.parameters.side, -1);
    EXPECT_EQ(t.parameters.ceiling, 50.0f);
    EXPECT_EQ(t.parameters.range, 3000.0f);
    // The lookup ignores case: the type is stored as null.cu.
    EXPECT_EQ(types.typeIndexOf("NULL.CU"), 0);
}

// Checks modelForLevel against level counts and model counts that disagree. A level count of zero
// or below picks the first model, one above the number of models stops at the last, and a type
// without models gives the default body.
TEST(UnitPack, LevelOfDetailPicksAreClampedToTheTypesModels) {
    struct Case {
        int lodCount;
        int models;
        int picks[5];  // levels -1, 0, 1, 2, 3; the model's number
    };
    // The level count shifts the picks: with 4 models, level 3 gives model 1 for two levels, 2 for
    // three and 3 for four. With four levels but 2 models, levels 1 to 3 all end at model 1.
    const Case cases[] = {
        {1, 4, {0, 0, 0, 0, 0}},      {2, 4, {0, 0, 0, 0, 1}},         {3, 4, {0, 0, 1, 2, 2}},
        {4, 4, {0, 0, 1, 2, 3}},      {4, 2, {0, 0, 1, 1, 1}},         {2, 1, {0, 0, 0, 0, 0}},
        {0, 4, {0, 0, 0, 0, 0}},      {-7, 4, {0, 0, 0, 0, 0}},        {9, 3, {0, 0, 1, 2, 2}},
        {3, 0, {-1, -1, -1, -1, -1}}, {INT32_MIN, 4, {0, 0, 0, 0, 0}}, {INT32_MAX, 4, {0, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        UnitType t;
        t.lodCount = c.lodCount;
        t.modelCount = c.models;
        // Indices start at 10 so that a returned list position cannot pass for a model index.
        for (int k = 0; k < c.models; ++k) t.modelIndices.push_back(10 + k);
        for (int level = -1; level <= 3; ++level) {
            // Levels start at -1, hence the + 1. For four levels and 2 models, level 3 reads
            // picks[4] = 1 and expects 10 + 1 = 11.
            const int want = c.picks[level + 1] < 0 ? kModelDefaultBody : 10 + c.picks[level + 1];
            EXPECT_EQ(t.modelForLevel(level), want)
                << c.lodCount << " levels, " << c.models << " models, level " << level;
        }
    }
}

TEST(UnitPack, StoredParametersAreLimitedToWhatTheFlightTakes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Speed is held between 21 and 10000, and ceiling is at least 1 with no upper limit for finite
    // values, so 1e30 stays. NaN and both infinities become the lower limit: an infinite speed
    // loads as 21, while 3.9e25 loads as 10000.
    const std::tuple<float, float, float, float> cases[] = {
        // stored speed, stored ceiling, loaded speed, loaded ceiling
        {300, 5000, 300, 5000},
        {21, 1, 21, 1},
        {20, 0, 21, 1},
        {0, -20, 21, 1},
        {-300, 0.5f, 21, 1},
        {20.5f, 2, 21, 2},
        {21.5f, 1.5f, 21.5f, 1.5f},
        {10000, 5, 10000, 5},
        {3.9e25f, 1e30f, 10000, 1e30f},
        {nan, nan, 21, 1},
        {inf, inf, 21, 1},
        {-inf, -inf, 21, 1},
    };
    for (const auto& [speed, ceiling, wantSpeed, wantCeiling] : cases) {
        UnitTypeSource s = aircraft("p.cu", {});
        s.parameters.maxSpeed = speed;
        s.parameters.ceiling = ceiling;
        ModelLibrary models;
        UnitTypeLibrary types(models, nullptr, "");
        types.loadPack("p.cu", unitPack({s}));
        ASSERT_EQ(types.count(), 2);
        EXPECT_EQ(types.type(1).parameters.maxSpeed, wantSpeed) << speed;
        EXPECT_EQ(types.type(1).parameters.ceiling, wantCeiling) << ceiling;
    }
}

// Damages one place in a sound pack of three records at a time. Records before the damage must
// survive, and those after it too as long as the loader can still tell where the next record
// starts.
TEST(UnitPack, DamagedPacksAndRecordsLoseOnlyWhatIsDamaged) {
    const UnitTypeSource first = aircraft("first.cu", {"first.x"});
    UnitTypeSource second = aircraft("second.cu", {"second.x"});
    second.withSubPack = true;
    second.subPack = {{"second.bmp", bytesOf("skin")}};
    const UnitTypeSource third = aircraft("third.cu", {"third.x"});
    const ByteBuffer sound = unitPack({first, second, third});
    // These offsets hold because unitPack is called without extra bytes here: the records follow
    // the header directly and each other without gaps.
    const size_t r0 = kUnitPackHeaderSize;  // the records
    const size_t r1 = r0 + recordSize(first);
    const size_t r2 = r1 + recordSize(second);
    // The sub-pack closes the second record, so it is found by counting back from the start of the
    // third.
    const size_t sub1 = r2 - fixtures::packImage(second.subPack).size();
    // The same sum as for the model block offset in the round trip, here for one model and one
    // part.
    const size_t block1 = r1 + kUnitTypeArraysOffset + 4 + 16 + 64 + kUnitPartSize + 4;

    struct Case {
        const char* what;
        std::function<void(ByteBuffer&)> damage;
        bool packLoads;
        // A damaged record that the loader recognises still takes a type number, as an entry
        // without models, so the types after it keep their places.
        std::vector<std::string> names;  // of the types after type 0
        int damaged;
        int meshes;  // added to the library
    };
    // What follows a damaged record depends on its size word at offset 4: while it is usable the
    // loader steps to the third record, and with 0 or 0x7fffffff the pack ends there. A damaged
    // first magic is different: the search for the first record passes over it, so it takes no
    // type number and is not counted as damaged.
    const Case cases[] = {
        {"sound", [](ByteBuffer&) {}, true, {"first.cu", "second.cu", "third.cu"}, 0, 3},
        {"wrong magic: stepped over by its size",
         [&](ByteBuffer& b) { b[r1] ^= 1; },
         true,
         {"first.cu", "", "third.cu"},
         1,
         2},
        {"wrong magic, no size: the pack ends",
         [&](ByteBuffer& b) { b[r1] ^= 1, putWord(b, r1 + 4, 0); },
         true,
         {"first.cu", ""},
         1,
         1},
        {"size past the pack",
         [&](ByteBuffer& b) { b[r1] ^= 1, putWord(b, r1 + 4, 0x7fffffff); },
         true,
         {"first.cu", ""},
         1,
         1},
        {"model count past the bytes",
         [&](ByteBuffer& b) { putWord(b, r1 + 56, 0x01000000); },
         true,
         {"first.cu", "", "third.cu"},
         1,
         2},
        {"negative part count",
         [&](ByteBuffer& b) { putWord(b, r1 + 76, 0xfffffff0u); },
         true,
         {"first.cu", "", "third.cu"},
         1,
         2},
        {"model block that does not fit",
         [&](ByteBuffer& b) { putWord(b, block1 + kModelBlockCountOffset, 500); },
         true,
         {"first.cu", "", "third.cu"},
         1,
         2},
        {"sub-pack with another magic: the pack ends after its record",
         [&](ByteBuffer& b) { b[sub1] ^= 1; },
         true,
         {"first.cu", "second.cu"},
         0,
         2},
        {"first magic damaged: records start at the next magic",
         [&](ByteBuffer& b) { b[r0] ^= 1; },
         true,
         {"second.cu", "third.cu"},
         0,
         2},
        {"count above the records",
         [](ByteBuffer& b) { putWord(b, kUnitPackCountOffset, 40); },
         true,
         {"first.cu", "second.cu", "third.cu"},
         0,
         3},
        {"count 0", [](ByteBuffer& b) { putWord(b, kUnitPackCountOffset, 0); }, true, {}, 0, 0},
        {"name without its NUL",
         [&](ByteBuffer& b) { std::memset(&b[r0 + 12], 'X', 32); },
         true,
         {std::string(31, 'X'), "second.cu", "third.cu"},
         0,
         3},
        {"shorter than its header", [](ByteBuffer& b) { b.resize(kUnitPackHeaderSize - 1); }, false, {}, 0, 0},
        {"no record after the header", [](ByteBuffer& b) { b.resize(kUnitPackHeaderSize + 3); }, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        ByteBuffer pack = sound;
        c.damage(pack);
        ModelLibrary models;
        UnitTypeLibrary types(models, nullptr, "");
        types.loadPack("three.cu", pack);
        SCOPED_TRACE(c.what);
        // Stops the test on a wrong count, since the loop below indexes types by the expected
        // names.
        ASSERT_EQ(types.count(), 1 + int(c.names.size()));
        for (size_t k = 0; k < c.names.size(); ++k) {
            EXPECT_EQ(std::string(types.type(1 + int(k)).name), c.names[k]);
            if (c.names[k].empty()) {
                EXPECT_TRUE(types.type(1 + int(k)).modelIndices.empty());
            }
        }
        EXPECT_EQ(types.packCount(), c.packLoads ? 1 : 0);
        // A pack counts as damaged only when it yields no records area at all; damage inside it
        // goes to recordsDamaged and the pack still counts as loaded.
        EXPECT_EQ(types.report().packsDamaged, c.packLoads ? 0 : 1);
        EXPECT_EQ(types.report().recordsDamaged, c.damaged);
        // The 3 are the models present before any pack; a damaged record must not leave its mesh
        // behind.
        EXPECT_EQ(models.count(), 3 + c.meshes);
        EXPECT_EQ(types.typeIndexOf(""), -1) << "no name selects a damaged type";
    }
    // The sub-pack with another magic adds no entries and ends its record.
    ByteBuffer pack = sound;
    pack[sub1] ^= 1;
    ModelLibrary models;
    UnitTypeLibrary types(models, nullptr, "");
    types.loadPack("three.cu", pack);
    EXPECT_EQ(types.type(2).subPackCount, 0u);
    // The record now ends where its sub-pack begins. The loader looks for the next record there
    // and finds none, which is why the third type is lost in the table above.
    EXPECT_EQ(types.type(2).recordLength, sub1 - r1);
    ByteBuffer out;
    EXPECT_EQ(types.readFromSubPacks(out, "second.bmp"), -1);
}

class UnitPackFolder : public fixtures::DataFolder {};

TEST_F(UnitPackFolder, NamesAreLookedUpAsPlainBaseNamesInOrderAndTheFirstTypeWins) {
    UnitTypeSource a = aircraft("dup.cu", {"a.x"});
    a.lodCount = 1;
    UnitTypeSource b = aircraft("DUP.cu", {"b.x"});
    b.lodCount = 2;
    write("aircraft/a.cu", unitPack({a}));
    write("aircraft/b.cu", unitPack({b, aircraft("only.cu", {"only.x"})}));
    // This file and the next one really exist, so a loader that followed the paths in the list
    // would load them and the lookups below would find their types.
    write("secret.cu", unitPack({aircraft("secret.cu", {})}));
    write("aircraft/sub/deep.cu", unitPack({aircraft("deep.cu", {})}));

    ModelLibrary models;
    UnitTypeLibrary types(models, nullptr, folder);
    types.loadPacks(nameList({"a.cu", "..\\secret.cu", "../secret.cu", "sub\\deep.cu", "sub/deep.cu", "C:a.cu", "..",
                              "missing.cu", "b.cu"})
                        .c_str());
    // Names with a slash, a backslash or a drive, and the bare "..", are refused before they can
    // count as missing; missing.cu is a plain name and does count.
    EXPECT_EQ(types.report().namesRefused, 6);
    EXPECT_EQ(types.report().packsMissing, 1);
    EXPECT_EQ(types.report().packsLoaded, 2);
    ASSERT_EQ(types.count(), 4);
    EXPECT_EQ(types.typeIndexOf("dup.cu"), 1);
    EXPECT_EQ(types.type(types.typeIndexOf("DUP.CU")).lodCount, 1) << "the first pack loaded wins";
    // The second DUP.cu still takes number 2, although a lookup by name finds number 1, so only.cu
    // is number 3.
    EXPECT_EQ(types.typeIndexOf("only.cu"), 3);
    EXPECT_EQ(types.typeIndexOf("secret.cu"), -1);
    EXPECT_EQ(types.typeIndexOf("deep.cu"), -1);
    EXPECT_EQ(types.typeIndexOf("missing.cu"), -1);
    EXPECT_EQ(types.typeIndexOf(""), -1);
    EXPECT_EQ(types.typeIndexOf(nullptr), -1);
}

TEST_F(UnitPackFolder, SubPackItemsComeFromTheFirstTypeThatListsThem) {
    UnitTypeSource a1 = aircraft("a1.cu", {"a1.x"});
    UnitTypeSource a2 = aircraft("a2.cu", {"a2.x"});
    a2.withSubPack = true;
    a2.subPack = {{"skin.bmp", bytesOf("a2 skin")}, {"empty.bmp", {}}};
    UnitTypeSource b1 = aircraft("b1.cu", {"b1.x"});
    b1.withSubPack = true;
    b1.subPack = {{"SKIN.BMP", bytesOf("b1 skin")}, {"late.txt", bytesOf("from b")}};
    ByteBuffer first = unitPack({a1, aircraft("damaged.cu", {"lost.x"}), a2}, 7);
    // The second record starts after the header, the 7 extra bytes and a1. Flipping a bit of its
    // magic leaves its size readable, so a2 still loads behind it.
    first[kUnitPackHeaderSize + 7 + recordSize(a1)] ^= 1;  // a damaged record keeps its length
    write("aircraft/a.cu", first);
    write("aircraft/b.cu", unitPack({aircraft("b0.cu", {}), b1}));

    // The context installs the hook that the archive uses further down, so it has to outlive those
    // lookups.
    TrafficContext context(folder);
    CrtRandom random(1);
    context.loadContent(nullptr, nameList({"a.cu", "b.cu"}).c_str(), random);
    const UnitTypeLibrary& types = *context.unitTypes();
    // Type 0, three from a.cu including the damaged one, and two from b.cu.
    ASSERT_EQ(types.count(), 6);
    EXPECT_EQ(types.report().recordsDamaged, 1);

    // Both packs list skin.bmp, in different case, and the earlier type wins. An item without
    // bytes gives -1 although it is listed, and so does the name of a pack, which is not an item.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"skin.bmp", 0, "a2 skin"}, {"Skin.Bmp", 0, "a2 skin"}, {"late.txt", 0, "from b"},
        {"empty.bmp", -1, ""},      {"nothing.bmp", -1, ""},    {"a.cu", -1, ""},
    };
    for (const auto& [name, want, text] : cases) {
        ByteBuffer out = bytesOf("stale");
        EXPECT_EQ(types.readFromSubPacks(out, name), want) << name;
        EXPECT_EQ(out, bytesOf(text)) << name;
    }

    // The archive's last step reaches the same items, with a NUL after them.
    PackArchive archive;
    for (const auto& [name, want, text] : cases) {
        FileBuffer file;
        const int found = archive.find(name, file);
        EXPECT_EQ(found, want == 0 ? kFoundByHook : kNotFound) << name;
        if (found == kFoundByHook) {
            // The size leaves out the NUL, so the text is compared by length and the terminator is
            // checked separately just past the end.
            EXPECT_EQ(std::string(file.data(), size_t(file.size())), text);
            EXPECT_EQ(file.data()[file.size()], 0);
        }
    }

    // A pack file that no longer opens is a failure, not an empty success.
    remove("aircraft/a.cu");
    ByteBuffer out;
    // b1 also lists this item and its pack is still there, but the search does not move on to it:
    // the first type that lists a name decides the result.
    EXPECT_EQ(types.readFromSubPacks(out, "skin.bmp"), -1);
    EXPECT_TRUE(out.empty());
    FileBuffer file;
    EXPECT_EQ(archive.find("skin.bmp", file), kNotFound);
    EXPECT_TRUE(file.empty());
}

TEST_F(UnitPackFolder, PacksFromTexpkLoadAndTheContextUnhooksTheArchive) {
    // packed.cu is not written to the aircraft folder, so it can load only from inside texpk.dat.
    write("texpk.dat", fixtures::packImage({{"packed.cu", unitPack({aircraft("packed.cu", {"packed.x"})})}}));
    {
        TrafficContext context(folder);
        // The hook and the context pointer are already set by the constructor, before any content
        // is loaded.
        EXPECT_EQ(archiveFallbackHook, &readFromUnitPacks);
        EXPECT_EQ(trafficContext(), &context);
        CrtRandom random(1);
        context.loadContent("no-program.exe", nameList({"packed.cu"}).c_str(), random);
        EXPECT_EQ(packIndex(), context.packs());
        EXPECT_EQ(modelLibrary(), context.models());
        EXPECT_EQ(unitTypeLibrary(), context.unitTypes());
        ASSERT_NE(groupCatalog(), nullptr);
        ASSERT_EQ(context.unitTypes()->count(), 2);
        EXPECT_STREQ(context.unitTypes()->type(1).name, "packed.cu");
        EXPECT_EQ(context.models()->indexOf("packed.x"), 3);
    }
    // The inner block has destroyed the context by now. Its destructor must clear the globals, or
    // a later archive lookup would call into a context that is gone.
    EXPECT_EQ(archiveFallbackHook, nullptr);
    EXPECT_EQ(trafficContext(), nullptr);
    EXPECT_EQ(modelLibrary(), nullptr);
}

}  // namespace
