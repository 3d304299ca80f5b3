// The built-in table of unit groups: each group lists up to 16 members, a
// model (one unit's place) or another group (that whole group placed at the
// member's offset), with offsets in metres from the group's point.
#pragma once

#include <array>
#include <cstdint>

class ModelLibrary;

constexpr int kGroupIdBase = 50000;
constexpr int kFirstGroup = 50100;
constexpr int kGroupCount = 102;
constexpr int kGroupRows = 200;
constexpr int kGroupMaxMembers = 16;
constexpr int kGroupEnd = -1;
constexpr int kCatalogModelCount = 179;

enum GroupKind : int32_t {
    kGroupKindGround = 1,
    kGroupKindAir = 2,
};

class GroupCatalog {
public:
    // Resolves the catalog's model names against models and builds the table.
    explicit GroupCatalog(const ModelLibrary& models);
    virtual ~GroupCatalog();
    GroupCatalog(const GroupCatalog&) = delete;
    GroupCatalog& operator=(const GroupCatalog&) = delete;

    void buildTable(const ModelLibrary& models);
    // One group from offset pairs (x, z) or triples (x, y, z) and a member
    // list ended by kGroupEnd (at most 16 are taken). Returns the new id, or
    // -1 when the 200 rows are taken.
    int addGroup2D(const float* pairs, const int* members, int kind);
    int addGroup3D(const float* triples, const int* members, int kind);

    // Members of a row: up to the end marker or the 16th.
    int memberCount(int row) const;
    static bool isGroupId(int member) { return member >= kGroupIdBase; }
    // Ends every member list before a reference to a row that does not
    // exist or that leads back to the group itself, so that expanding a
    // group always ends. Returns the number of references cut.
    int cutBadReferences();

    // The catalog's model names, in slot order.
    static const char* modelName(int slot);

    int32_t nextGroupId = kGroupIdBase;
    int32_t maxMembers = kGroupMaxMembers;
    std::array<int32_t, kCatalogModelCount> modelSlots{};
    std::array<int32_t, kGroupCount> groupIds{};
    // Per row (id - 50000).
    std::array<std::array<float, kGroupMaxMembers>, kGroupRows> offsetX{};
    std::array<std::array<float, kGroupMaxMembers>, kGroupRows> offsetY{};
    std::array<std::array<float, kGroupMaxMembers>, kGroupRows> offsetZ{};
    std::array<std::array<int32_t, kGroupMaxMembers>, kGroupRows> groupMembers{};
    std::array<int32_t, kGroupRows> kinds{};

private:
    int addGroup(const float* offsets, int dimensions, const int* members, int kind);
};
