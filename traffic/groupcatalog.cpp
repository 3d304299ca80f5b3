/*
 * Builds the table of unit groups that squadrons are made from. catalogRows() writes the groups
 * down by model name with small formation helpers; buildTable() turns the names into model library
 * indexes and stores members and offsets in parallel arrays, one row per group. A group's id is
 * the base id plus its row, and a member is either a model index or the id of another group. Rows
 * must therefore stay in id order, and the model slots must be resolved before rows are added.
 * Once all rows are in, references that lead nowhere or in a circle are cut.
 */
#include "traffic/groupcatalog.h"

#include <string>
#include <vector>

#include "traffic/modellibrary.h"
#include "traffic/trafficfiles.h"

namespace {

// A name's place here is its catalog slot, and modelSlots uses the same numbering, so a name
// inserted in the middle shifts the slots after it. The static_assert below ties the length to
// kCatalogModelCount.
const char* const kNamedModels[] = {
    "107.x",      "122.x",      "130RCKET.x", "152.x",      "155.x",      "2_tower.x",  "3_tower.x",  "59.x",
    "63.x",       "81_.x",      "A10.x",      "A5.x",       "Ah64.x",     "antitank.x", "B6.x",       "BIGBIRD.x",
    "BRIDGE.x",   "D37.x",      "d_mount.x",  "DRAGON.x",   "E2.x",       "Ea6b.x",     "F117.x",     "F15.x",
    "F8ii.x",     "FIREGOD.x",  "GUNRADAR.x", "J13.x",      "LUOXJ.x",    "Luoxj_s.x",  "m_AIM9.x",   "m_hatchet.x",
    "M_redarw.x", "M_SMRTB.x",  "M1A1.x",     "M2.x",       "M270.x",     "M3.x",       "OH58d.x",    "sensor.x",
    "SNKEMESH.x", "S_CONE.x",   "S_MINE.x",   "S_redh.x",   "S_whiteh.x", "TOW.x",      "USradar.x",  "visit.x",
    "Z9.x",       "230H.x",     "81244.x",    "CIVI01.x",   "CIVI01_2.x", "CIVI01_3.x", "CIVI02.x",   "GVERMENT.x",
    "PARTY.x",    "REDHOUSE.x", "TELECOM.x",  "TRNINGC1.x", "TRNINGC2.x", "TRNSTATN.x", "TVSTATON.x", "TVTOWER.x",
    "100MOAT.x",  "100RUN.x",   "122MOAT.x",  "122RUN.x",   "130MOAT.x",  "130RUN.x",   "BRIDGE1.x",  "BRIDGE2.x",
    "D37MOAT.x",  "HORSE_H.x",  "KPL.x",      "KPYB.x",     "KZLZ.x",     "LCAC.x",     "MOAT.x",     "SOLDER.x",
    "TARGET1.x",  "TARGET2.x",  "TARGET3.x",  "UH_60.x",    "VILLAGE1.x", "VILLAGE2.x", "W_MINE.x",   "Cone.x",
    "Hunter.x",   "Szlz.x",     "U2.x",       "F16.x",      "ftankhao.x", "ftankba.x",  "treepark.x", "parkting.x",
    "parkpai.x",  "zzc.x",      "hgc.x",      "qcc.x",      "oil1.x",     "oil2.x",     "oil3.x",     "91uq.x",
    "91u.x",      "91uh.x",     "91uz.x",     "91uyz.x",    "kdk.x",      "kdk2.x",     "kdk3.x",     "NAME1.x",
};
constexpr int kNamedModelCount = int(sizeof kNamedModels / sizeof kNamedModels[0]);
// Then "name2.x" to "name68.x".
static_assert(kNamedModelCount + 67 == kCatalogModelCount);

// The numbering starts at 2 because the named list ends with NAME1.x. With 112 names, slot 112
// gives name2.x and slot 178 name68.x.
std::string numberedName(int slot) { return "name" + std::to_string(slot - kNamedModelCount + 2) + ".x"; }

// Searches only the named list: a numbered name such as name2.x gives -1, and buildTable() then
// puts the default body in its place.
int slotOf(const char* name) {
    for (int i = 0; i < kNamedModelCount; ++i) {
        if (sameName(kNamedModels[i], name)) return i;
    }
    return -1;
}

// One member while the table is written: a catalog model or a group id,
// with its offset.
struct Member {
    // Null marks a group member; only then is group read.
    const char* model;
    int group;
    float x, y, z;
};

Member unit(const char* model, float x, float z) { return {model, 0, x, 0, z}; }
Member unit3(const char* model, float x, float y, float z) { return {model, 0, x, y, z}; }
Member group(int id, float x, float z) { return {nullptr, id, x, 0, z}; }

using Members = std::vector<Member>;

// Takes a by value, so the left list is copied or moved and neither argument changes.
Members operator+(Members a, const Members& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Formations for the rows written as patterns.
Members line(const char* model, int n, float spacing) {
    Members out;
    for (int i = 0; i < n; ++i) out.push_back(unit(model, (float(i) - float(n - 1) / 2) * spacing, 0));
    return out;
}

// The leader is at the tip and the others fall back in pairs, left first. Four at spacing 40 give
// (0, 0), (-40, -40), (40, -40) and (-80, -80); an even count leaves the last one without a
// partner.
Members wedge(const char* model, int n, float spacing) {
    Members out;
    for (int i = 0; i < n; ++i) {
        const int k = (i + 1) / 2;
        const float side = i == 0 ? 0.0f : (i % 2 ? -1.0f : 1.0f);
        out.push_back(unit(model, side * float(k) * spacing, -float(k) * spacing));
    }
    return out;
}

// Fills row by row, each row centred on x and further back. Six in three columns at spacing 25
// stand at x -25, 0, 25 with z 0, then again with z -25.
Members block(const char* model, int n, int columns, float spacing) {
    Members out;
    for (int i = 0; i < n; ++i) {
        // i / columns must stay an integer division, since it is the row number; converting i to
        // float first would slant the rows.
        out.push_back(
            unit(model, (float(i % columns) - float(columns - 1) / 2) * spacing, -float(i / columns) * spacing));
    }
    return out;
}

// Three layers of five, each higher and further on.
Members layers(const char* model, float spacing, float rise) {
    Members out;
    for (int i = 0; i < 15; ++i) {
        const int layer = i / 5;
        // With spacing 45 and rise 25, i = 7 is the middle of the second layer: x 0, y 5 + 25 =
        // 30, z 45. Rows using this need dimensions 3, or the heights are dropped.
        out.push_back(unit3(model, (float(i % 5) - 2) * spacing, 5 + float(layer) * rise, float(layer) * spacing));
    }
    return out;
}

// A leader with three copies of a group around it, as in group 50001.
Members leaderAndThree(const char* model, int id, float spread) {
    // With spread 50 the groups sit at (0, 50), (-100, -50) and (100, -50). The leader comes
    // first, so it takes the first name and gives the squadron its speed.
    return {unit(model, 0, 0), group(id, 0, spread), group(id, -2 * spread, -spread), group(id, 2 * spread, -spread)};
}

Members sideBySide(std::initializer_list<int> ids, float spacing) {
    Members out;
    // Starts half the total width to the left: three ids at spacing 200 land at -200, 0 and 200.
    float x = -float(ids.size() - 1) / 2 * spacing;
    for (int id : ids) {
        out.push_back(group(id, x, 0));
        x += spacing;
    }
    return out;
}

Members repeatAt(const char* model, std::initializer_list<float> xz) {
    Members out;
    // The list holds x and z in turn and must have an even length, as each round reads two values
    // and steps over both.
    for (auto it = xz.begin(); it != xz.end(); it += 2) out.push_back(unit(model, it[0], it[1]));
    return out;
}

constexpr int G = kGroupKindGround;
constexpr int A = kGroupKindAir;

// dimensions is 2 or 3 and decides whether the members' y reaches the table; with 2 it is left out
// and stored as 0.
struct Row {
    int id;
    int kind;
    int dimensions;
    Members members;
};

// Groups 50000 to 50101, in id order.
std::vector<Row> catalogRows() {
    std::vector<Row> rows;
    auto add = [&rows](int id, int kind, const Members& m, int dimensions = 2) {
        rows.push_back({id, kind, dimensions, m});
    };
    add(50000, G, repeatAt("59.x", {0, 0, -30, 0, 30, 0}));
    add(50001, G, Members{unit("59.x", 0, 0), group(50000, 0, 50), group(50000, -100, -50), group(50000, 100, -50)});
    // Nested groups multiply: 50000 has 3 units, 50001 has 1 + 3 * 3 = 10, and this one 1 + 3 * 10
    // = 31, each needing its own name when built.
    add(50002, G, Members{unit("59.x", 0, 0), group(50001, 0, 300), group(50001, -500, -300), group(50001, 500, -300)});
    add(50003, G, line("63.x", 3, 30));
    add(50004, G, leaderAndThree("63.x", 50003, 50));
    add(50005, G, leaderAndThree("63.x", 50004, 300));
    add(50006, G, block("M2.x", 6, 3, 25));
    add(50007, G, block("M3.x", 6, 3, 25));
    add(50008, G, block("M270.x", 6, 3, 30));
    add(50009, G, sideBySide({50006, 50007, 50008}, 200));
    add(50010, G, block("122.x", 6, 3, 30));
    add(50011, G, block("130RCKET.x", 6, 3, 30));
    add(50012, G, block("107.x", 6, 3, 30));
    add(50013, G, sideBySide({50010, 50011, 50012}, 250));
    add(50014, G, block("152.x", 6, 3, 35));
    add(50015, G, leaderAndThree("155.x", 50014, 150));
    add(50016, G, line("antitank.x", 3, 20));
    add(50017, G, line("TOW.x", 3, 20));
    add(50018, G, line("DRAGON.x", 3, 20));
    add(50019, G, sideBySide({50016, 50017, 50018}, 120));
    add(50020, G, line("D37.x", 3, 25));
    add(50021, G, line("81_.x", 3, 25));
    add(50022, G, Members{unit("J13.x", 0, 0), group(50020, -100, -60), group(50021, 100, -60)});
    add(50023, G, line("GUNRADAR.x", 3, 40));
    add(50024, G, line("USradar.x", 3, 40));
    add(50025, G, Members{unit("sensor.x", 0, 0), group(50023, -150, 0), group(50024, 150, 0)});
    add(50026, A, wedge("F16.x", 6, 40));
    add(50027, A, wedge("F15.x", 4, 40));
    add(50028, A, wedge("A10.x", 5, 40));
    add(50029, A, wedge("F117.x", 4, 50));
    add(50030, A, leaderAndThree("E2.x", 50029, 150));
    add(50031, A, wedge("A5.x", 4, 40));
    add(50032, A, wedge("F8ii.x", 5, 40));
    add(50033, A, wedge("Ea6b.x", 4, 45));
    add(50034, A, leaderAndThree("B6.x", 50033, 150));
    add(50035, A, block("Ah64.x", 8, 4, 30));
    add(50036, A, Members{unit("OH58d.x", 0, 0), group(50035, -150, -80), group(50035, 150, -80)});
    add(50037, A, block("UH_60.x", 8, 4, 35));
    add(50038, A, Members{unit("Z9.x", 0, 0), group(50037, -180, -80), group(50037, 180, -80)});
    add(50039, A, wedge("U2.x", 4, 60));
    add(50040, G, block("2_tower.x", 6, 3, 60));
    add(50041, G, block("3_tower.x", 6, 3, 60));
    add(50042, G, block("CIVI01.x", 6, 3, 40));
    add(50043, G, block("REDHOUSE.x", 6, 3, 40));
    add(50044, G, line("BRIDGE.x", 2, 120));
    add(50045, G, line("TELECOM.x", 2, 80));
    add(50046, G, line("TVTOWER.x", 2, 150));
    // The joined list has six members, a front line of three and three more 150 behind it.
    add(50047, G, line("VILLAGE1.x", 3, 120) + repeatAt("VILLAGE2.x", {-120, -150, 0, -150, 120, -150}));
    // Written out by hand because the heights vary within each layer, so layers() does not fit.
    add(50048, G,
        Members{unit3("Z9.x", 0, 5, 0), unit3("Z9.x", -105, 6, 0), unit3("Z9.x", -49, 5.5f, 0),
                unit3("Z9.x", 56, 4.3f, 0), unit3("Z9.x", 105, 5.2f, 0), unit3("Z9.x", 21, 30, 25),
                unit3("Z9.x", -84, 31, 25), unit3("Z9.x", -28, 30.5f, 25), unit3("Z9.x", 77, 29.3f, 25),
                unit3("Z9.x", 126, 30.2f, 25), unit3("Z9.x", 0, 55, 50), unit3("Z9.x", -105, 56, 50),
                unit3("Z9.x", -49, 55.5f, 50), unit3("Z9.x", 56, 54.3f, 50), unit3("Z9.x", 105, 55.2f, 50)},
        3);
    add(50049, G, Members{unit("oil1.x", 0, 0)});
    add(50050, G, leaderAndThree("oil2.x", 50049, 60));
    add(50051, G, Members{unit("oil3.x", 0, 0)});
    add(50052, G, Members{unit("treepark.x", 0, 0)});
    add(50053, G, block("S_MINE.x", 15, 5, 15));
    add(50054, A, block("m_AIM9.x", 8, 4, 10));
    add(50055, A, block("m_hatchet.x", 8, 4, 10));
    add(50056, A, block("M_redarw.x", 8, 4, 10));
    add(50057, A, line("M_SMRTB.x", 2, 10));
    add(50058, A, layers("Hunter.x", 45, 25), 3);
    add(50059, A, Members{unit("BIGBIRD.x", 0, 0)});
    add(50060, A, Members{unit("LCAC.x", 0, 0)});
    add(50061, A, line("F16.x", 2, 40));
    add(50062, A, line("F15.x", 2, 40));
    add(50063, A, line("A10.x", 2, 40));
    add(50064, A, wedge("Ah64.x", 3, 30));
    add(50065, A, wedge("UH_60.x", 3, 35));
    add(50066, A, block("F117.x", 8, 4, 50));
    add(50067, A, leaderAndThree("E2.x", 50066, 250));
    add(50068, A, Members{unit("U2.x", 0, 0)});
    add(50069, A, Members{unit("B6.x", 0, 0)});
    add(50070, A, wedge("A5.x", 4, 40));
    add(50071, A, wedge("F8ii.x", 4, 40));
    add(50072, A, wedge("Ea6b.x", 4, 45));
    add(50073, A, Members{unit("OH58d.x", 0, 0)});
    // Fifteen pairs of x and z, one unit each. Group 50100 repeats this group, so a change here
    // counts fifteen times there.
    add(50074, A, repeatAt("M1A1.x", {0,  0,  -45, 30, -15, 30,  15,  30,  45,  30,  -60, 0,  -30, 0,  -75,
                                      30, 30, 0,   60, 0,   -75, -30, -45, -30, -15, -30, 15, -30, 45, -30}));
    add(50075, A, Members{unit("Z9.x", 0, 0)});
    add(50076, A, Members{unit("F16.x", 0, 0)});
    add(50077, A, Members{unit("F15.x", 0, 0)});
    add(50078, G, block("M1A1.x", 10, 5, 30));
    add(50079, G, block("59.x", 10, 5, 30));
    add(50080, A,
        Members{unit("BIGBIRD.x", 0, 0), group(50075, -120, -60), group(50076, 0, -120), group(50077, 120, -60)});
    add(50081, G, Members{unit("2_tower.x", 0, 0)});
    add(50082, G, Members{unit("3_tower.x", 0, 0)});
    add(50083, G, Members{unit("GUNRADAR.x", 0, 0)});
    add(50084, G, Members{unit("USradar.x", 0, 0)});
    add(50085, G, Members{unit("BRIDGE.x", 0, 0)});
    add(50086, G, Members{unit("TVTOWER.x", 0, 0)});
    add(50087, G, Members{unit("oil1.x", 0, 0)});
    add(50088, A, Members{unit("Hunter.x", 0, 0)});
    add(50089, A, wedge("Hunter.x", 8, 45));
    add(50090, G, block("M2.x", 8, 4, 25));
    add(50091, G, block("W_MINE.x", 16, 4, 12));
    add(50092, G, layers("M_SMRTB.x", 12, 8), 3);
    add(50093, G, layers("m_hatchet.x", 12, 8), 3);
    add(50094, G, Members{unit("sensor.x", 0, 0)});
    add(50095, A, Members{unit("LCAC.x", 0, 0)});
    add(50096, G, line("M270.x", 5, 30));
    add(50097, A, Members{unit("A10.x", 0, 0)});
    // Two flights of five in the same shape; the second is the first moved by 75 down and 235
    // back.
    add(50098, A,
        Members{unit3("F16.x", 0, 125, 0), unit3("F16.x", -45, 100, -25), unit3("F16.x", 45, 100, -25),
                unit3("F15.x", -90, 75, -50), unit3("F15.x", 90, 75, -50), unit3("F16.x", 0, 50, -235),
                unit3("F16.x", -45, 25, -260), unit3("F16.x", 45, 25, -260), unit3("F15.x", -90, 0, -285),
                unit3("F15.x", 90, 0, -285)},
        3);
    add(50099, A, wedge("F16.x", 4, 40) + repeatAt("F15.x", {-200, -100, -160, -140, 160, -140, 200, -100}));
    Members first;
    // The centre comes first, then seven places to the left and seven to the right, 200 apart.
    // With 15 units in each copy of group 50074 the whole group has 225, and names are handed out
    // in this order.
    for (float x : {0.0f, -200.0f, -400.0f, -600.0f, -800.0f, -1000.0f, -1200.0f, -1400.0f, 200.0f, 400.0f, 600.0f,
                    800.0f, 1000.0f, 1200.0f, 1400.0f}) {
        first.push_back(group(50074, x, 0));
    }
    add(50100, A, first);
    // Refers to single-unit groups, so each of these units gets a squadron of its own under the
    // leader's.
    add(50101, G,
        Members{unit("M1A1.x", 0, 0), group(50081, -100, -50), group(50082, 0, -100), group(50083, 100, -50)});
    return rows;
}

}  // namespace

const char* GroupCatalog::modelName(int slot) {
    // Built once, at the first call, and never changed, so the returned pointers stay valid as
    // long as the program runs.
    static const std::vector<std::string> numbered = [] {
        std::vector<std::string> names;
        for (int s = kNamedModelCount; s < kCatalogModelCount; ++s) names.push_back(numberedName(s));
        return names;
    }();
    if (slot < 0 || slot >= kCatalogModelCount) return nullptr;
    if (slot < kNamedModelCount) return kNamedModels[slot];
    // The first numbered slot, 112, is entry 0 of this list.
    return numbered[size_t(slot - kNamedModelCount)].c_str();
}

GroupCatalog::GroupCatalog(const ModelLibrary& models) {
    maxMembers = kGroupMaxMembers;
    buildTable(models);
}

GroupCatalog::~GroupCatalog() = default;

void GroupCatalog::buildTable(const ModelLibrary& models) {
    // Must come before the rows, whose members are looked up through modelSlots.
    for (int s = 0; s < kCatalogModelCount; ++s) modelSlots[size_t(s)] = models.indexOf(modelName(s));
    for (auto& row : offsetX) row.fill(0);
    for (auto& row : offsetY) row.fill(0);
    for (auto& row : offsetZ) row.fill(0);
    // Filling with the end mark closes each row, however few members are written, and makes unused
    // rows read as empty.
    for (auto& row : groupMembers) row.fill(kGroupEnd);
    kinds.fill(0);
    groupIds.fill(0);
    nextGroupId = kGroupIdBase;

    int added = 0;
    for (const Row& row : catalogRows()) {
        // addGroup() hands out ids by itself, so a row out of turn would be stored under another
        // id than the one other groups refer to it by.
        if (row.id != nextGroupId) continue;  // the table is written in id order
        std::vector<float> offsets;
        std::vector<int> members;
        for (const Member& m : row.members) {
            const int slot = m.model ? slotOf(m.model) : -1;
            // A name the catalog does not list becomes the default body, so the formation keeps
            // its place count and its offsets stay paired with the members.
            members.push_back(m.model ? (slot >= 0 ? modelSlots[size_t(slot)] : int(kModelDefaultBody)) : m.group);
            offsets.push_back(m.x);
            // The stride must match the add function chosen below: two values per member for 2D,
            // three for 3D.
            if (row.dimensions == 3) offsets.push_back(m.y);
            offsets.push_back(m.z);
        }
        // addGroup() gets no length and reads up to this mark.
        members.push_back(kGroupEnd);
        const int id = row.dimensions == 3 ? addGroup3D(offsets.data(), members.data(), row.kind)
                                           : addGroup2D(offsets.data(), members.data(), row.kind);
        if (added < kGroupCount) groupIds[size_t(added++)] = id;
    }
    // Only after the last row, since a group may refer to a later one and would look bad while
    // that row is still unfilled.
    cutBadReferences();
}

// Expects x and z per member; the height is stored as 0.
int GroupCatalog::addGroup2D(const float* pairs, const int* members, int kind) {
    return addGroup(pairs, 2, members, kind);
}

// Expects x, y and z per member.
int GroupCatalog::addGroup3D(const float* triples, const int* members, int kind) {
    return addGroup(triples, 3, members, kind);
}

// Returns the new group's id, or -1 when the table is full. Members beyond kGroupMaxMembers are
// dropped. The caller's arrays are copied and may go away afterwards.
int GroupCatalog::addGroup(const float* offsets, int dimensions, const int* members, int kind) {
    const int row = nextGroupId - kGroupIdBase;
    if (row < 0 || row >= kGroupRows) return -1;
    kinds[size_t(row)] = kind;
    for (int i = 0; i < kGroupMaxMembers && members[i] != kGroupEnd; ++i) {
        groupMembers[size_t(row)][size_t(i)] = members[i];
        // The third member, i = 2, starts at value 4 of a 2D list and at value 6 of a 3D list. z
        // is the last value of the member in both, hence dimensions - 1 below.
        const float* o = offsets + size_t(i) * size_t(dimensions);
        offsetX[size_t(row)][size_t(i)] = o[0];
        offsetY[size_t(row)][size_t(i)] = dimensions == 3 ? o[1] : 0.0f;
        offsetZ[size_t(row)][size_t(i)] = o[dimensions - 1];
    }
    // Counts up only after the row is filled, so a refused group uses up no id.
    return nextGroupId++;
}

// The position of the first end mark, or kGroupMaxMembers for a full row, which has none. A row
// outside the table counts as empty.
int GroupCatalog::memberCount(int row) const {
    if (row < 0 || row >= kGroupRows) return 0;
    int n = 0;
    while (n < kGroupMaxMembers && groupMembers[size_t(row)][size_t(n)] != kGroupEnd) ++n;
    return n;
}

// Walks the groups depth first so that following nested groups always ends. Returns the number of
// rows shortened, at most one cut per row.
int GroupCatalog::cutBadReferences() {
    const int rows = nextGroupId - kGroupIdBase;
    // 0 not visited, 1 on the current path, 2 done.
    std::vector<int> state(size_t(rows > 0 ? rows : 0), 0);
    int cut = 0;
    // Takes itself as a parameter because a lambda cannot name itself. The caller must pass a row
    // still in state 0.
    auto visit = [&](auto& self, int row) -> void {
        state[size_t(row)] = 1;
        for (int i = 0; i < memberCount(row); ++i) {
            const int m = groupMembers[size_t(row)][size_t(i)];
            if (!isGroupId(m)) continue;
            const int child = m - kGroupIdBase;
            // A child past the filled rows does not exist; one still on the current path would
            // contain itself, directly or through others. A child in state 2 is fine, which lets
            // 50001 use 50000 three times.
            if (child >= rows || state[size_t(child)] == 1) {
                // Ends the row at the bad entry, so the members after it go too: a unit, a bad
                // group and another unit leave just the first unit.
                for (int k = i; k < kGroupMaxMembers; ++k) groupMembers[size_t(row)][size_t(k)] = kGroupEnd;
                ++cut;
                break;
            }
            if (state[size_t(child)] == 0) self(self, child);
        }
        state[size_t(row)] = 2;
    };
    // Starts from each row not yet reached, because many groups are not nested in any other.
    for (int r = 0; r < rows; ++r) {
        if (state[size_t(r)] == 0) visit(visit, r);
    }
    return cut;
}
