// Every mesh of the scene under its name: the three built-in meshes first,
// then the meshes of the unit packs' model blocks in load order. Units and
// the group catalog refer to meshes by their index here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coms/bytestream.h"
#include "coms/crtrandom.h"
#include "traffic/meshmodel.h"

constexpr int kMaxLibraryModels = 1000;
constexpr size_t kModelBlockHeaderSize = 56;
constexpr size_t kModelBlockCountOffset = 44;

// Library slots of the built-in meshes.
enum BuiltInModel : int {
    kModelDefaultBody = 0,  // "null.x", every unknown name
    kModelPropeller = 1,    // "pull.x"
    kModelRotor = 2,        // "Propeller2.x"
};

class ModelLibrary {
public:
    ModelLibrary();
    virtual ~ModelLibrary();
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

    // The first mesh whose name equals name ignoring case; 0 (the default
    // body) when none does.
    int indexOf(const char* name) const;

    // Appends the meshes of a model block at the reader's position and moves
    // the reader past it. Returns the bytes the block occupies, or -1 when
    // it does not fit in what remains (then nothing is added and the reader
    // stays). Meshes past the library's 1000 are read but not kept.
    int loadModelBlock(ByteReader& in);

    // Random colours for the named mesh, unless the name resolves to the
    // default body.
    void applyRandomMaterials(const char* name, RandomSource& random);

    // Every mesh's textures through factory, which must outlive the next release.
    void restoreTextures(TextureFactory& factory);
    void releaseTextures();

    int count() const { return int(models_.size()); }
    MeshModel* model(int index) const { return models_[size_t(index)].get(); }
    const std::string& name(int index) const { return names_[size_t(index)]; }
    // Meshes of model blocks that found the library full.
    int droppedMeshes() const { return dropped_; }

private:
    void add(std::unique_ptr<MeshModel> model, const std::string& name);

    std::vector<std::unique_ptr<MeshModel>> models_;
    TextureFactory* textureFactory_ = nullptr;  // of the last restore, until the release
    std::vector<std::string> names_;
    int dropped_ = 0;
};

// Restore and invalidate of the scene's library (the one of the traffic
// context); both do nothing without one.
void restoreModelTextures(TextureFactory& factory);
void releaseModelTextures();
