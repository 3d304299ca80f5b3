/*
 * Checks the table of groups that GroupCatalog builds: how many members a group has, its kind, the
 * offsets of its members and the model or nested group each member stands for. The expected kinds
 * and counts are held here separately, so an accidental change to the table shows as a mismatch.
 * The shared fixture loads a mesh for each catalog name first and builds the catalog from that
 * library, because names are resolved at construction; one test at the end uses a nearly empty
 * library to see the fallback. Rows are addressed as id minus kGroupIdBase.
 */
#include "traffic/groupcatalog.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/traffic/trafficfixtures.h"
#include "traffic/modellibrary.h"

namespace {

// What the catalog must hold, written out from the table's description.
bool inRanges(int id, std::initializer_list<std::pair<int, int>> ranges) {
    // Both ends belong to the range, so a single id is written as a pair of equal numbers, such as
    // 50096 to 50096.
    for (const auto& [lo, hi] : ranges) {
        if (id >= lo && id <= hi) return true;
    }
    return false;
}

// Ids in the listed ranges are of kind 1 and the rest of kind 2: 50025 closes the first range and
// gives 1, while 50026 lies between two ranges and gives 2.
int expectedKind(int id) {
    return inRanges(id, {{50000, 50025},
                         {50040, 50053},
                         {50078, 50079},
                         {50081, 50087},
                         {50090, 50094},
                         {50096, 50096},
                         {50101, 50101}})
               ? 1
               : 2;
}

// Groups with at least one member whose y offset is not zero; in the others the members share one
// height.
const std::set<int> kThreeDimensional = {50048, 50058, 50092, 50093, 50098};
// Groups with at least one member that is itself a group id instead of a library index.
const std::set<int> kWithGroupMembers = {50001, 50002, 50004, 50005, 50009, 50013, 50015, 50019, 50022, 50025,
                                         50030, 50034, 50036, 50038, 50050, 50067, 50080, 50100, 50101};

// Looks an id up among the single entries first and then in the inclusive ranges. For example
// 50020 has no single entry, falls in 50016 to 50025 and gives 3. The two tables together cover
// 50000 to 50101 without overlap, so a new group needs an entry in one of them.
int expectedCount(int id) {
    static const std::map<int, int> single = {
        {50000, 3},  {50001, 4},  {50002, 4}, {50003, 3},  {50004, 4},  {50005, 4},  {50009, 3},  {50013, 3},
        {50014, 6},  {50015, 4},  {50026, 6}, {50027, 4},  {50028, 5},  {50032, 5},  {50033, 4},  {50034, 4},
        {50035, 8},  {50036, 3},  {50037, 8}, {50038, 3},  {50039, 4},  {50047, 6},  {50048, 15}, {50049, 1},
        {50050, 4},  {50051, 1},  {50052, 1}, {50053, 15}, {50057, 2},  {50058, 15}, {50059, 1},  {50060, 1},
        {50064, 3},  {50065, 3},  {50066, 8}, {50067, 4},  {50068, 1},  {50069, 1},  {50073, 1},  {50074, 15},
        {50078, 10}, {50079, 10}, {50080, 4}, {50089, 8},  {50090, 8},  {50091, 16}, {50092, 15}, {50093, 15},
        {50094, 1},  {50095, 1},  {50096, 5}, {50097, 1},  {50098, 10}, {50099, 8},  {50100, 15}, {50101, 4},
    };
    if (auto it = single.find(id); it != single.end()) return it->second;
    const std::tuple<int, int, int> ranges[] = {
        {50006, 50008, 6}, {50010, 50012, 6}, {50016, 50025, 3}, {50029, 50031, 4},
        {50040, 50043, 6}, {50044, 50046, 2}, {50054, 50056, 8}, {50061, 50063, 2},
        {50070, 50072, 4}, {50075, 50077, 1}, {50081, 50088, 1},
    };
    for (const auto& [lo, hi, n] : ranges) {
        if (id >= lo && id <= hi) return n;
    }
    // No row has a count of -1, so an id left out of both tables fails the comparison instead of
    // passing unnoticed.
    return -1;
}

// A library in which every catalog name is a mesh of its own: slot s at index 3 + s.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<MeshSource> meshes;
        // Meshes are added in slot order. A new library already holds three built-in meshes, which
        // is why slot 0 lands at index 3.
        for (int s = 0; s < kCatalogModelCount; ++s) meshes.push_back(fixtures::mesh(GroupCatalog::modelName(s)));
        const ByteBuffer block = fixtures::modelBlock(meshes);
        ByteReader in(block.data(), block.size());
        ASSERT_GT(library.loadModelBlock(in), 0);
        // The catalog has to come after the load: it looks its names up in the library while it is
        // being constructed, and meshes added later would not be found.
        catalog = std::make_unique<GroupCatalog>(library);
    }
    std::string modelOf(int member) const { return library.name(member); }

    ModelLibrary library;
    std::unique_ptr<GroupCatalog> catalog;
};

// Walks the built-in rows once and compares each with the tables above, collecting on the way what
// can only be judged for a row or for the catalog as a whole.
TEST_F(CatalogTest, EveryGroupHasItsKindCountDimensionsAndMemberKinds) {
    const GroupCatalog& c = *catalog;
    // The built-in groups end at 50101, so the next one added gets 50102.
    EXPECT_EQ(c.nextGroupId, 50102);
    EXPECT_EQ(c.maxMembers, 16);
    std::set<std::string> modelsUsed;
    for (int i = 0; i < kGroupCount; ++i) {
        const int id = kGroupIdBase + i;
        const int row = i;
        SCOPED_TRACE(id);
        EXPECT_EQ(c.groupIds[size_t(i)], id);
        EXPECT_EQ(c.kinds[size_t(row)], expectedKind(id));
        // An assertion, not an expectation, because the count bounds the member loop below.
        ASSERT_EQ(c.memberCount(row), expectedCount(id));
        bool hasGroup = false, threeD = false;
        std::set<std::tuple<float, float, float>> places;
        for (int k = 0; k < c.memberCount(row); ++k) {
            const int m = c.groupMembers[size_t(row)][size_t(k)];
            if (GroupCatalog::isGroupId(m)) {
                hasGroup = true;
                // References that only point to lower ids cannot form a cycle, so this also
                // guarantees that expanding a built-in group ends.
                EXPECT_LT(m, id) << "groups refer to groups added before them";
            } else {
                // Index 0 is what an unknown name resolves to, and 1 and 2 are the built-in discs.
                // A member from 3 up therefore proves that its name was found among the loaded
                // meshes.
                ASSERT_GE(m, 3);
                ASSERT_LT(m, library.count());
                modelsUsed.insert(modelOf(m));
            }
            threeD = threeD || c.offsetY[size_t(row)][size_t(k)] != 0;
            places.insert({c.offsetX[size_t(row)][size_t(k)], c.offsetY[size_t(row)][size_t(k)],
                           c.offsetZ[size_t(row)][size_t(k)]});
        }
        EXPECT_EQ(hasGroup, kWithGroupMembers.count(id) == 1);
        EXPECT_EQ(threeD, kThreeDimensional.count(id) == 1);
        // The set merges equal triples, so it is smaller than the member count as soon as two
        // members have the same x, y and z.
        EXPECT_EQ(int(places.size()), c.memberCount(row)) << "no two members share a place";
    }
    // Counts distinct meshes over the whole table, so a member switched to a model not used
    // elsewhere changes the total even if its row keeps its shape.
    EXPECT_EQ(modelsUsed.size(), 56u);
    EXPECT_EQ(c.groupMembers[91][15], c.groupMembers[91][0]) << "50091 is full, without an end marker";
}

TEST_F(CatalogTest, RowsGivenInFull) {
    struct Place {
        std::string what;  // a model name or "#id" for a group
        float x, y, z;
    };
    auto members = [this](int id) {
        std::vector<Place> out;
        const int row = id - kGroupIdBase;
        for (int k = 0; k < catalog->memberCount(row); ++k) {
            const int m = catalog->groupMembers[size_t(row)][size_t(k)];
            // Groups are written as "#50074" and meshes by their library name, so both sorts of
            // member compare as plain strings.
            out.push_back({GroupCatalog::isGroupId(m) ? "#" + std::to_string(m) : modelOf(m),
                           catalog->offsetX[size_t(row)][size_t(k)], catalog->offsetY[size_t(row)][size_t(k)],
                           catalog->offsetZ[size_t(row)][size_t(k)]});
        }
        return out;
    };
    // Builds members at height 0 from x, z pairs: the list 0, 0, -30, 0 gives places (0, 0, 0) and
    // (-30, 0, 0). The list needs an even number of values, as the loop steps by two and would
    // otherwise jump over the end.
    auto flat = [](const std::string& what, std::initializer_list<float> xz) {
        std::vector<Place> out;
        for (auto it = xz.begin(); it != xz.end(); it += 2) out.push_back({what, it[0], 0, it[1]});
        return out;
    };
    auto join = [](std::vector<Place> a, const std::vector<Place>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Place> z9 = {{"Z9.x", 0, 5, 0},        {"Z9.x", -105, 6, 0},     {"Z9.x", -49, 5.5f, 0},
                                   {"Z9.x", 56, 4.3f, 0},    {"Z9.x", 105, 5.2f, 0},   {"Z9.x", 21, 30, 25},
                                   {"Z9.x", -84, 31, 25},    {"Z9.x", -28, 30.5f, 25}, {"Z9.x", 77, 29.3f, 25},
                                   {"Z9.x", 126, 30.2f, 25}, {"Z9.x", 0, 55, 50},      {"Z9.x", -105, 56, 50},
                                   {"Z9.x", -49, 55.5f, 50}, {"Z9.x", 56, 54.3f, 50},  {"Z9.x", 105, 55.2f, 50}};
    const std::vector<Place> fighters = {{"F16.x", 0, 125, 0},     {"F16.x", -45, 100, -25}, {"F16.x", 45, 100, -25},
                                         {"F15.x", -90, 75, -50},  {"F15.x", 90, 75, -50},   {"F16.x", 0, 50, -235},
                                         {"F16.x", -45, 25, -260}, {"F16.x", 45, 25, -260},  {"F15.x", -90, 0, -285},
                                         {"F15.x", 90, 0, -285}};
    // The rows cover plain meshes, nested groups and offsets in height. 50002 places one 59.x and
    // three groups 50001, which in turn hold one 59.x and three groups 50000, so an error in the
    // nesting shows at the level where it occurs.
    const std::map<int, std::vector<Place>> rows = {
        {50100, flat("#50074", {0, 0,   -200, 0,   -400, 0,   -600, 0,   -800, 0,    -1000, 0,    -1200, 0,    -1400,
                                0, 200, 0,    400, 0,    600, 0,    800, 0,    1000, 0,     1200, 0,     1400, 0})},
        {50074, flat("M1A1.x", {0,  0,  -45, 30, -15, 30,  15,  30,  45,  30,  -60, 0,  -30, 0,  -75,
                                30, 30, 0,   60, 0,   -75, -30, -45, -30, -15, -30, 15, -30, 45, -30})},
        {50000, flat("59.x", {0, 0, -30, 0, 30, 0})},
        {50001, join(flat("59.x", {0, 0}), flat("#50000", {0, 50, -100, -50, 100, -50}))},
        {50002, join(flat("59.x", {0, 0}), flat("#50001", {0, 300, -500, -300, 500, -300}))},
        {50048, z9},
        {50098, fighters},
    };
    for (const auto& [id, want] : rows) {
        const std::vector<Place> got = members(id);
        // The sizes must agree before the loop, which indexes the actual members by the expected
        // ones.
        ASSERT_EQ(got.size(), want.size()) << id;
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got[k].what, want[k].what) << id << " member " << k;
            EXPECT_EQ(got[k].x, want[k].x) << id << " member " << k;
            EXPECT_EQ(got[k].y, want[k].y) << id << " member " << k;
            EXPECT_EQ(got[k].z, want[k].z) << id << " member " << k;
        }
    }
    for (int k = 0; k < 16; ++k) EXPECT_EQ(modelOf(catalog->groupMembers[91][size_t(k)]), "W_MINE.x");
    // Ties the constant to its row: row 100 is group 50100, the one made of fifteen groups 50074.
    EXPECT_EQ(catalog->groupIds[100], kFirstGroup);
}

TEST_F(CatalogTest, ReferencesFormNoCycleAndExpansionEnds) {
    // Places a group expands to, by a walk that stops on any cycle.
    std::map<int, int> places;
    std::set<int> onPath;
    // Counts the meshes a group ends up as: 1 for a mesh member, the nested total for a group
    // member. It is a std::function so that it can call itself. Finished totals are kept in
    // places, so a group used many times is walked once but still added each time.
    std::function<int(int)> expand = [&](int id) -> int {
        if (places.count(id)) return places[id];
        EXPECT_EQ(onPath.count(id), 0u) << "cycle through " << id;
        // The expectation above only records the failure. This return is what stops the recursion
        // on a cycle.
        if (onPath.count(id)) return 0;
        onPath.insert(id);
        const int row = id - kGroupIdBase;
        int n = 0;
        for (int k = 0; k < catalog->memberCount(row); ++k) {
            const int m = catalog->groupMembers[size_t(row)][size_t(k)];
            n += GroupCatalog::isGroupId(m) ? expand(m) : 1;
        }
        // Only groups still being expanded stay in onPath; meeting one of them again means a
        // cycle.
        onPath.erase(id);
        return places[id] = n;
    };
    for (int id = kGroupIdBase; id < kGroupIdBase + kGroupCount; ++id) EXPECT_GT(expand(id), 0) << id;
    // Group 50100 holds 15 groups 50074 of 15 meshes each, hence 15 x 15 = 225.
    EXPECT_EQ(places[kFirstGroup], 225) << "15 nested squadrons of 15";
    EXPECT_EQ(catalog->cutBadReferences(), 0);
}

TEST_F(CatalogTest, BadReferencesAreCutBeforeAnyExpansion) {
    GroupCatalog& c = *catalog;
    // Three x, z pairs, enough for the longest list below, which has three members before its end
    // marker.
    const float offsets[6] = {0, 0, 10, 0, 20, 0};
    const int self[] = {50102, kGroupEnd};
    // This row names 50104 before that group exists, and the next list points back to 50103, so
    // the two close a cycle once both are added. The ids in these lists rely on the groups being
    // added in exactly the order below.
    const int forward[] = {library.indexOf("F16.x"), 50104, 50000, kGroupEnd};
    const int back[] = {50103, kGroupEnd};
    const int missing[] = {50000, 50199, kGroupEnd};
    EXPECT_EQ(c.addGroup2D(offsets, self, 2), 50102);
    EXPECT_EQ(c.addGroup2D(offsets, forward, 2), 50103);
    EXPECT_EQ(c.addGroup2D(offsets, back, 2), 50104);
    EXPECT_EQ(c.addGroup2D(offsets, missing, 1), 50105);
    // The three cuts are the self reference in 50102, the reference from 50104 back to 50103 and
    // the unknown 50199. The one from 50103 to 50104 survives, because cutting the way back
    // already breaks the cycle.
    EXPECT_EQ(c.cutBadReferences(), 3);
    EXPECT_EQ(c.memberCount(102), 0) << "a group made of itself";
    EXPECT_EQ(c.memberCount(103), 3) << "its reference to 50104 stays";
    EXPECT_EQ(c.memberCount(104), 0) << "the reference closing the cycle goes";
    EXPECT_EQ(c.memberCount(105), 1) << "a row that does not exist";
    // A second pass finds nothing left to cut.
    EXPECT_EQ(c.cutBadReferences(), 0);
}

TEST(GroupCatalog, NamesResolveAgainstTheLibraryAtConstruction) {
    ModelLibrary library;
    // The name is spelt f16.X on purpose: the catalog's F16.x has to match it regardless of case.
    const ByteBuffer block = fixtures::modelBlock({fixtures::mesh("f16.X"), fixtures::mesh("Z9.x")});
    ByteReader in(block.data(), block.size());
    ASSERT_GT(library.loadModelBlock(in), 0);
    const GroupCatalog c(library);
    for (int s = 0; s < kCatalogModelCount; ++s) {
        const std::string name = GroupCatalog::modelName(s);
        // The two loaded meshes follow the three built-in ones at 3 and 4; a name that is not in
        // the library gives 0.
        const int want = name == "F16.x" ? 3 : name == "Z9.x" ? 4 : 0;
        EXPECT_EQ(c.modelSlots[size_t(s)], want) << name;
    }
    // Spot checks on the order of the name table, since slots are numbers and a name inserted in
    // the middle would shift those after it.
    EXPECT_STREQ(GroupCatalog::modelName(1), "122.x");
    EXPECT_STREQ(GroupCatalog::modelName(111), "NAME1.x");
    EXPECT_STREQ(GroupCatalog::modelName(112), "name2.x");
    EXPECT_STREQ(GroupCatalog::modelName(178), "name68.x");
    EXPECT_EQ(c.groupMembers[48][0], 4) << "50048's helicopters are the pack's Z9.x";
    EXPECT_EQ(c.groupMembers[0][0], 0) << "59.x is not loaded: the default body";
}

}  // namespace
