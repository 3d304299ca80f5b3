// The one owner of the air traffic's data: the pack index, the model
// library, the unit types and the group catalog. The scene makes one when it
// loads its content; the accessors below are what the rest of the saver
// reaches them through (null while no context exists).
#pragma once

#include <memory>
#include <string>

#include "coms/crtrandom.h"

class GroupCatalog;
class ModelLibrary;
class PackIndex;
class UnitTypeLibrary;

class TrafficContext {
public:
    // Publishes the context and installs the archive's fallback hook. Paths
    // are joined to dataFolder (the data folder of the settings by default).
    explicit TrafficContext(const std::string& dataFolder);
    TrafficContext();
    virtual ~TrafficContext();
    TrafficContext(const TrafficContext&) = delete;
    TrafficContext& operator=(const TrafficContext&) = delete;

    // The data the scene's content starts from: the pack index on the
    // program's own file (falling back to "texpk.dat"), the model library,
    // the unit types of the packs in packList (a double-NUL list of pack
    // file names), random colours for "biplane.x" and "mplane.x", then the
    // group catalog.
    void loadContent(const char* programPath, const char* packList, RandomSource& random);

    const std::string& dataFolder() const { return dataFolder_; }
    PackIndex* packs() const { return packs_.get(); }
    ModelLibrary* models() const { return models_.get(); }
    UnitTypeLibrary* unitTypes() const { return unitTypes_.get(); }
    GroupCatalog* groups() const { return groups_.get(); }

private:
    std::string dataFolder_;
    // Declared in the order they depend on each other; destroyed the other way.
    std::unique_ptr<PackIndex> packs_;
    std::unique_ptr<ModelLibrary> models_;
    std::unique_ptr<UnitTypeLibrary> unitTypes_;
    std::unique_ptr<GroupCatalog> groups_;
};

// The published context and its parts; null when there is none.
TrafficContext* trafficContext();
PackIndex* packIndex();
ModelLibrary* modelLibrary();
UnitTypeLibrary* unitTypeLibrary();
GroupCatalog* groupCatalog();
