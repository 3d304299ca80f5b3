/*
 * Keeps the unit types in one table and finds them by name, or finds the files their records
 * carry. Loading appends the null type first, then one entry for each record reached, damaged ones
 * included, while three parallel lists note each pack's file name, first record and type count.
 * The sub-pack lookup walks those lists and the table in step, adding up record lengths to find a
 * record's place in the pack file, so the order and lengths set during loading must stay as they
 * are.
 */
#include "traffic/unittypelibrary.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "coms/packarchive.h"
#include "traffic/modellibrary.h"
#include "traffic/packindex.h"
#include "traffic/trafficcontext.h"
#include "traffic/unit.h"
#include "coms/faultpoint.h"

namespace {

// Where the first record starts: the first record magic at or after the header.
bool findFirstRecord(const ByteBuffer& bytes, size_t& start) {
    // The magic is laid out low byte first, as it stands in the file, and compared at every byte
    // offset because nothing aligns the first record.
    const uint8_t magic[4] = {uint8_t(kUnitTypeMagic), uint8_t(kUnitTypeMagic >> 8), uint8_t(kUnitTypeMagic >> 16),
                              uint8_t(kUnitTypeMagic >> 24)};
    for (size_t at = kUnitPackHeaderSize; at + 4 <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, magic, 4) == 0) {
            start = at;
            return true;
        }
    }
    return false;
}

}  // namespace

UnitTypeLibrary::UnitTypeLibrary(ModelLibrary& models, PackIndex* packs, std::string dataFolder)
    : models_(models), packs_(packs), packFolder_(joinDataPath(dataFolder, kUnitPackFolder)) {
    // Added before any pack, so index 0 always exists and the types from packs start at 1.
    auto null = std::make_unique<UnitType>();
    null->buildNullType();
    types_.push_back(std::move(null));
}

UnitTypeLibrary::~UnitTypeLibrary() = default;

void UnitTypeLibrary::loadPacks(const char* nameList) {
    PackIndex none;
    PackIndex& packs = packs_ ? *packs_ : none;
    // Steps over each name and its NUL; the empty name at the end stops the loop. A refused or
    // missing pack is counted and the next one still loads.
    for (const char* name = nameList; name && *name; name += std::strlen(name) + 1) {
        if (!isPlainBaseName(name)) {
            ++report_.namesRefused;
            continue;
        }
        ByteBuffer bytes;
        if (packs.open(bytes, packFolder_, name, this) == kOpenNothing) {
            ++report_.packsMissing;
            continue;
        }
        loadPack(name, bytes);
    }
}

void UnitTypeLibrary::loadPack(const std::string& fileName, const ByteBuffer& bytes) {
    ByteReader header(bytes.data(), bytes.size());
    header.skip(kUnitPackCountOffset);
    const uint32_t n = header.u32();
    size_t start = 0;
    // A pack that counts no records needs no magic and loads as empty, with its start left at 0.
    if (!header.ok() || bytes.size() < kUnitPackHeaderSize || (n > 0 && !findFirstRecord(bytes, start))) {
        ++report_.packsDamaged;
        return;
    }
    ++report_.packsLoaded;
    packFileNames_.push_back(fileName);
    packRecordStarts_.push_back(uint32_t(start));
    packTypeCounts_.push_back(0);
    size_t at = start;
    for (uint32_t k = 0; k < n && at < bytes.size(); ++k) {
        auto type = std::make_unique<UnitType>();
        uint32_t consumed = 0;
        const int rc = type->readRecord(ByteReader(bytes.data() + at, bytes.size() - at), models_, consumed);
        // A damaged type keeps its place (and its stored length, so that
        // the records behind it are found again in the pack file).
        if (rc < 0) {
            ++report_.recordsDamaged;
            type->recordLength = consumed;
        }
        types_.push_back(std::move(type));
        // Counts the records really added, not the number in the header, so that the lists still
        // match the table when the loop stops early.
        ++packTypeCounts_.back();
        // Without a sound length the rest of the pack cannot be found.
        if (rc == kRecordEndUnknown || consumed == 0 || consumed > bytes.size() - at) break;
        // With records of 5000 and 3000 bytes starting at 136, the next positions are 5136 and
        // 8136.
        at += consumed;
    }
}

int UnitTypeLibrary::typeIndexOf(const char* name) const {
    if (!name || !*name) return -1;
    for (int i = 0; i < count(); ++i) {
        if (sameName(types_[size_t(i)]->name, name)) return i;
    }
    return -1;
}

int UnitTypeLibrary::createUnit(std::unique_ptr<Unit>& out, const char* name) const {
    const int found = typeIndexOf(name);
    const UnitType& t = *types_[size_t(found < 0 ? 0 : found)];
    t.createUnit(out, models_);
    // The unit holds a plain pointer, so this library must outlive it. Loading more packs does not
    // move the type, which has its own allocation.
    if (out) out->type = &t;
    return found < 0 ? -1 : 0;
}

// The first type that lists the name decides: if its file cannot be opened or read, the result is
// -1 and later types are not tried.
int UnitTypeLibrary::readFromSubPacks(ByteBuffer& out, const char* name) const {
    out.clear();
    int typeIndex = 1;
    for (int pack = 0; pack < packCount(); ++pack) {
        uint64_t recordAt = packRecordStarts_[size_t(pack)];
        for (int k = 0; k < packTypeCounts_[size_t(pack)]; ++k, ++typeIndex) {
            const UnitType& t = *types_[size_t(typeIndex)];
            uint32_t offset = 0, length = 0;
            if (t.findSubPackItem(name, offset, length) == 0) {
                std::FILE* f = openDataFile(joinDataPath(packFolder_, packFileNames_[size_t(pack)]).c_str(), "rb");
                if (!f) return -1;
                ByteBuffer copy(length);
                const bool read = faultableSeek(f, long(recordAt + offset), SEEK_SET) == 0 &&
                                  faultableRead(copy.data(), copy.size(), f) == copy.size();
                std::fclose(f);
                if (!read) return -1;
                PackIndex subPack(copy.data(), copy.size());
                return subPack.read(out, name) > 0 ? 0 : -1;
            }
            // Damaged types add their stored length too. For a first record at 136 of 5000 bytes,
            // a sub-pack at offset 1200 of the second is sought at 6336.
            recordAt += t.recordLength;
        }
    }
    return -1;
}

void readFromUnitPacks(const char* name, FileBuffer& file) {
    const UnitTypeLibrary* types = unitTypeLibrary();
    ByteBuffer item;
    // The limit is one below the largest int, which leaves room for the NUL after the bytes.
    if (!types || types->readFromSubPacks(item, name) != 0 || item.size() > 0x7ffffffe) return;
    // No memory for the bytes leaves the buffer empty: not found.
    if (!file.allocate(int(item.size()))) return;
    // An empty item may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!item.empty()) std::memcpy(file.data(), item.data(), item.size());
}
