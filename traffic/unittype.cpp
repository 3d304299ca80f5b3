/*
 * Turns one stored unit record into a UnitType and makes and draws units from it. Reading checks
 * sizes first, walks the record into local values, loads the carried meshes into the model library
 * and fills the fields last. Those fields then serve the other methods: the model indices pick the
 * mesh to draw and the size of a new unit, and the record length and sub-pack offset tell where
 * the carried files lie. Model indices are checked against the library again at each use here.
 */
#include "traffic/unittype.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "traffic/aircraft.h"
#include "traffic/modellibrary.h"
#include "traffic/trafficfiles.h"

// Fills a local copy and assigns it at the end, so a block that is too short returns false and
// leaves the defaults in place.
bool UnitTypeParameters::read(ByteReader& in) {
    UnitTypeParameters p;
    p.word0 = in.i32();
    in.readBytes(p.unused4, sizeof p.unused4);
    p.maxSpeed = in.f32();
    in.readBytes(p.unused24, sizeof p.unused24);
    p.agility = in.f32();
    p.unused32 = in.f32();
    p.side = in.i32();
    in.readBytes(p.unused40, sizeof p.unused40);
    p.ceiling = in.f32();
    p.range = in.f32();
    p.unused52 = in.f32();
    if (!in.ok()) return false;
    // What the flight model divides by stays clear of zero, and its thrust bounded.
    if (!(p.maxSpeed >= kMinimumTopSpeed) || !std::isfinite(p.maxSpeed)) p.maxSpeed = kMinimumTopSpeed;
    // Infinity never gets here: the line above already turned it, like NaN, into the minimum. A
    // stored 20000 becomes 10000, an infinite speed 21.
    if (p.maxSpeed > kMaximumTopSpeed) p.maxSpeed = kMaximumTopSpeed;
    // The negated comparison is also true for NaN, which a plain "less than" would let through.
    if (!(p.ceiling >= kMinimumCeiling) || !std::isfinite(p.ceiling)) p.ceiling = kMinimumCeiling;
    *this = p;
    return true;
}

// Writes the same 56 bytes in the order read takes them. A speed or ceiling limited on reading
// goes out limited, the other words as they were stored.
void UnitTypeParameters::write(ByteWriter& out) const {
    out.writeI32(word0);
    out.writeBytes(unused4, sizeof unused4);
    out.writeF32(maxSpeed);
    out.writeBytes(unused24, sizeof unused24);
    out.writeF32(agility);
    out.writeF32(unused32);
    out.writeI32(side);
    out.writeBytes(unused40, sizeof unused40);
    out.writeF32(ceiling);
    out.writeF32(range);
    out.writeF32(unused52);
}

UnitModelExtension::~UnitModelExtension() = default;

UnitType::~UnitType() = default;

void UnitType::buildNullType() {
    copyBoundedName(name, sizeof name, "null.cu");
    lodCount = 1;
    // Kind 2 lies in the aircraft range, so the null type makes an Aircraft when it stands in for
    // an unknown name.
    kind = 2;
    modelCount = 1;
    modelIndices = {kModelDefaultBody};
    modelNames = {"null.x"};
    modelExtras.assign(1, {});
    // The pointers cannot be copied, so assign is no choice here; clearing and resizing leaves one
    // null entry, in step with the one model.
    extensions.clear();
    extensions.resize(1);
    partCount = kNullTypePartCount;
    parts.assign(kNullTypePartCount, UnitPart{});
    parts[0].scale = {0.5f, 0.5f, 0};
    parts[0].flags = kPartSmoke | kPartFire;
    parameters = UnitTypeParameters{};
    recordLength = 0;
    hasModelBlock = 0;
    subPackCount = 0;
    subPackEntries.clear();
}

int UnitType::readRecord(ByteReader in, ModelLibrary& library, uint32_t& consumed) {
    ByteReader r(in.current(), in.remaining());
    const uint32_t magic = r.u32();
    const uint32_t storedSize = r.u32();
    // Set before any check, so that a failing return still carries the stored size; success
    // replaces it with the length really walked.
    consumed = storedSize;
    if (!r.ok() || magic != kUnitTypeMagic || r.remaining() < kUnitTypeArraysOffset - 8) return -1;

    const uint8_t* base = in.current();
    // Reads a word at a fixed offset from the record start. The size check above guarantees the
    // 1132 bytes before the arrays, which cover every offset used here.
    auto word = [base](size_t offset) {
        ByteReader at(base + offset, 4);
        return at.i32();
    };
    const std::string typeName = boundedName(base + 12, kUnitTypeNameSize);
    const int32_t lods = word(44);
    const int32_t kindValue = word(52);
    const int32_t m = word(56);
    const int32_t p = word(76);
    ByteReader paramReader(base + kUnitTypeParametersOffset, kUnitTypeParametersSize);
    UnitTypeParameters params;
    params.read(paramReader);
    const int32_t modelBlockFlag = word(kUnitTypeModelBlockFlagOffset);
    const int32_t subPackFlag = word(kUnitTypeSubPackFlagOffset);

    // The arrays must fit in what remains before any is made.
    r = ByteReader(in.current(), in.remaining());
    r.skip(kUnitTypeArraysOffset);
    // Each model takes 88 bytes and each part 40: 2 models and 3 parts need 296. The sum is in 64
    // bits so that large counts cannot wrap; negative counts do convert to huge values, but the
    // sign tests reject them.
    const uint64_t arrays =
        uint64_t(m) * (4 + kUnitModelNameSize + kUnitModelExtraSize + 4) + uint64_t(p) * kUnitPartSize;
    if (m < 0 || p < 0 || arrays > r.remaining()) return -1;

    r.skip(size_t(m) * 4);  // stored indices: looked up again by name
    std::vector<std::string> names(static_cast<size_t>(m));
    for (std::string& n : names) {
        n = boundedName(r.current(), kUnitModelNameSize);
        r.skip(kUnitModelNameSize);
    }
    std::vector<std::array<uint8_t, kUnitModelExtraSize>> extras(static_cast<size_t>(m));
    for (auto& e : extras) r.readBytes(e.data(), e.size());
    std::vector<UnitPart> partList(static_cast<size_t>(p));
    for (UnitPart& part : partList) {
        // A braced list is evaluated left to right, so the three reads keep the stored order;
        // function arguments would not promise that.
        part.position = {r.f32(), r.f32(), r.f32()};
        part.angles = {r.f32(), r.f32(), r.f32()};
        part.scale = {r.f32(), r.f32(), r.f32()};
        part.flags = r.u32();
    }
    std::vector<std::unique_ptr<UnitModelExtension>> ext(static_cast<size_t>(m));
    for (auto& e : ext) {
        if (r.u32() != 0) e = std::make_unique<UnitModelExtension>();
    }

    uint32_t blockOffset = 0;
    if (modelBlockFlag != 0) {
        blockOffset = uint32_t(r.position());
        // The block is loaded before the names are looked up below, so that they can match meshes
        // this very record brings.
        if (library.loadModelBlock(r) < 0) return -1;
    }

    std::vector<PackIndexEntry> entries;
    uint32_t packOffset = 0, packTotal = 0, packCount = 0;
    bool endKnown = true;
    if (subPackFlag != 0) {
        // A sub-pack with another magic ends the record where it starts.
        packOffset = uint32_t(r.position());
        if (PackIndex::readSubPackHeader(r, entries, packTotal, packCount) == 0) {
            // The items stay in the file; skipping them puts the reader at the end of the record,
            // which becomes recordLength.
            r.skip(packTotal);
        } else {
            entries.clear();
            packCount = 0;
            endKnown = false;
        }
    }

    // No failing return follows, so a rejected record leaves these fields untouched.
    copyBoundedName(name, sizeof name, typeName);
    lodCount = lods;
    kind = kindValue;
    modelCount = m;
    modelNames = std::move(names);
    modelExtras = std::move(extras);
    extensions = std::move(ext);
    partCount = p;
    parts = std::move(partList);
    parameters = params;
    hasModelBlock = modelBlockFlag;
    modelBlockOffset = blockOffset;
    subPackOffset = packOffset;
    subPackCount = packCount;
    subPackEntries = std::move(entries);
    recordLength = uint32_t(r.position());
    modelIndices.clear();
    for (const std::string& n : modelNames) modelIndices.push_back(library.indexOf(n.c_str()));
    consumed = recordLength;
    return endKnown ? 0 : kRecordEndUnknown;
}

int UnitType::modelForLevel(int level) const {
    if (modelIndices.empty()) return kModelDefaultBody;
    // In 64 bits: a stored level count may be any 32-bit value.
    int64_t pick = lodCount == 2 ? (level >= 3 ? 1 : 0) : (level < lodCount ? level : int64_t(lodCount) - 1);
    // The stored level count need not match the models. Four levels over two models pick 3 at
    // level 3, limited here to 1; a count of 0 picks -1, raised to 0.
    const int64_t last = int64_t(modelIndices.size()) - 1;
    if (pick > last) pick = last;
    if (pick < 0) pick = 0;
    return modelIndices[size_t(pick)];
}

int UnitType::findSubPackItem(const char* item, uint32_t& offset, uint32_t& length) const {
    if (!item) return -1;
    for (const PackIndexEntry& e : subPackEntries) {
        if (sameName(e.name, item)) {
            offset = subPackOffset;
            // The range runs to the end of the record, not just over the item: with the sub-pack
            // at 5000 in a record of 7000 bytes the length is 2000. The caller searches that range
            // for the item.
            length = recordLength - subPackOffset;
            return 0;
        }
    }
    return -1;
}

void UnitType::createUnit(std::unique_ptr<Unit>& out, const ModelLibrary& library) const {
    // Emptied first, so a kind that makes no unit returns null and not the caller's earlier unit.
    out.reset();
    if (kind == kUnitPlain)
        out = std::make_unique<Unit>();
    else if (kind >= kUnitAircraftFirst && kind <= kUnitAircraftLast)
        out = std::make_unique<Aircraft>();
    else
        return;
    const int first = modelIndices.empty() ? kModelDefaultBody : modelIndices[0];
    // An index outside the library leaves the new unit with its own default radius and offset.
    if (first >= 0 && first < library.count()) {
        const MeshModel& model = *library.model(first);
        const auto extent = [](float v, float lowest) {
            return std::isfinite(v) ? std::clamp(v, lowest, kMaximumModelExtent) : 0.0f;
        };
        out->radius = extent(model.radius, 0);
        // The sign is turned round: a lowest corner at y -2.5 gives an offset of 2.5, the height
        // that puts that corner on the ground.
        out->modelOffset = {extent(-model.boundsMin.x, -kMaximumModelExtent),
                            extent(-model.boundsMin.y, -kMaximumModelExtent),
                            extent(-model.boundsMin.z, -kMaximumModelExtent)};
    }
}

void UnitType::drawModel(RenderDevice& device, int level, const ModelLibrary& library) const {
    const int index = modelForLevel(level);
    if (index >= 0 && index < library.count()) library.model(index)->draw(device);
}
