/*
 * Owns the traffic data and publishes the newest context through one pointer, which the free
 * accessors read, giving null when it is empty. loadContent builds the parts so that each finds
 * the ones it needs, and the destructor takes them down in reverse.
 */
#include "traffic/trafficcontext.h"

#include <cstring>

#include "coms/packarchive.h"
#include "coms/shared.h"
#include "traffic/groupcatalog.h"
#include "traffic/modellibrary.h"
#include "traffic/packindex.h"
#include "traffic/unittypelibrary.h"

namespace {

TrafficContext* published = nullptr;

std::string settingsDataFolder() {
    // Without a NUL inside the array, the string constructor would read past its end; the folder
    // is then left empty.
    const void* end = std::memchr(dataFolderPath, 0, sizeof dataFolderPath);
    return end ? std::string(dataFolderPath) : std::string();
}

}  // namespace

TrafficContext::TrafficContext(const std::string& dataFolder) : dataFolder_(dataFolder) {
    published = this;
    archiveFallbackHook = readFromUnitPacks;
}

TrafficContext::TrafficContext() : TrafficContext(settingsDataFolder()) {}

TrafficContext::~TrafficContext() {
    // A newer context may have been published since, and its pointer and hook must stay.
    if (published == this) {
        published = nullptr;
        if (archiveFallbackHook == readFromUnitPacks) archiveFallbackHook = nullptr;
    }
    groups_.reset();
    unitTypes_.reset();
    models_.reset();
    packs_.reset();
}

void TrafficContext::loadContent(const char* programPath, const char* packList, RandomSource& random) {
    // The pack index outlives a second load, so programPath counts only in the first.
    if (!packs_) packs_ = std::make_unique<PackIndex>(programPath, dataFolder_);
    // A second load starts over; the parts go in the order they depend on each other.
    groups_.reset();
    unitTypes_.reset();
    // The old unit types were given a reference to the old library, so they must be gone before it
    // is replaced.
    models_ = std::make_unique<ModelLibrary>();
    unitTypes_ = std::make_unique<UnitTypeLibrary>(*models_, packs_.get(), dataFolder_);
    unitTypes_->loadPacks(packList);
    models_->applyRandomMaterials("biplane.x", random);
    models_->applyRandomMaterials("mplane.x", random);
    groups_ = std::make_unique<GroupCatalog>(*models_);
}

TrafficContext* trafficContext() { return published; }
PackIndex* packIndex() { return published ? published->packs() : nullptr; }
ModelLibrary* modelLibrary() { return published ? published->models() : nullptr; }
UnitTypeLibrary* unitTypeLibrary() { return published ? published->unitTypes() : nullptr; }
GroupCatalog* groupCatalog() { return published ? published->groups() : nullptr; }
