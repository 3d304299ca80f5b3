/*
 * Keeps the scene's meshes and their names in two parallel arrays, so one index addresses both.
 * The constructor fills the built-in slots, model blocks append behind them, and nothing is
 * removed, so an index once handed out stays valid. Textures live from a restore to the next
 * release, which needs the factory remembered in between.
 */
#include "traffic/modellibrary.h"

#include <utility>

#include "traffic/trafficcontext.h"
#include "traffic/trafficfiles.h"

ModelLibrary::ModelLibrary() {
    models_.reserve(kMaxLibraryModels);
    names_.reserve(kMaxLibraryModels);
    auto body = std::make_unique<MeshModel>();
    body->buildDefaultBody();
    // The adds must follow the order of BuiltInModel, because a mesh's index is simply the
    // position at which it was appended.
    add(std::move(body), "null.x");
    auto propeller = std::make_unique<MeshModel>();
    propeller->buildPropellerDisc();
    add(std::move(propeller), "pull.x");
    auto rotor = std::make_unique<MeshModel>();
    rotor->buildRotorDisc();
    add(std::move(rotor), "Propeller2.x");
}

ModelLibrary::~ModelLibrary() = default;

void ModelLibrary::add(std::unique_ptr<MeshModel> model, const std::string& name) {
    if (count() >= kMaxLibraryModels) {
        ++dropped_;
        return;
    }
    models_.push_back(std::move(model));
    names_.push_back(name.substr(0, kMeshNameSize - 1));
}

int ModelLibrary::indexOf(const char* name) const {
    if (!name) return kModelDefaultBody;
    for (int i = 0; i < count(); ++i) {
        if (sameName(names_[size_t(i)].c_str(), name)) return i;
    }
    return kModelDefaultBody;
}

int ModelLibrary::loadModelBlock(ByteReader& in) {
    // Parsing runs on a second reader, so a failure leaves the caller's position untouched.
    ByteReader r(in.current(), in.remaining());
    r.skip(kModelBlockCountOffset);
    const uint32_t m = r.u32();
    r.skip(kModelBlockHeaderSize - kModelBlockCountOffset - 4);
    // Each mesh entry takes at least its record and no count exceeds the bytes.
    if (!r.ok() || m > r.remaining() / kMeshRecordSize) return -1;
    // Meshes wait here until the whole block has parsed; a bad last mesh thus adds none.
    std::vector<std::unique_ptr<MeshModel>> meshes;
    for (uint32_t k = 0; k < m; ++k) {
        auto mesh = std::make_unique<MeshModel>();
        size_t consumed = 0;
        if (!mesh->readRecord(r) || mesh->readSubsets(r, consumed) != 0) return -1;
        meshes.push_back(std::move(mesh));
    }
    for (auto& mesh : meshes) {
        // The name is copied first because the move leaves the pointer null.
        const std::string meshName = mesh->name;
        add(std::move(mesh), meshName);
    }
    in.skip(r.position());
    return int(r.position());
}

void ModelLibrary::applyRandomMaterials(const char* name, RandomSource& random) {
    const int index = indexOf(name);
    if (index != kModelDefaultBody) models_[size_t(index)]->randomizeMaterials(random);
}

void ModelLibrary::restoreTextures(TextureFactory& factory) {
    // Must come first: the old textures go back to the factory that is still remembered.
    releaseTextures();
    textureFactory_ = &factory;
    for (auto& m : models_) m->restoreTextures(factory);
}

void ModelLibrary::releaseTextures() {
    if (!textureFactory_) return;
    for (auto& m : models_) m->releaseTextures(*textureFactory_);
    textureFactory_ = nullptr;
}

void restoreModelTextures(TextureFactory& factory) {
    if (ModelLibrary* library = modelLibrary()) library->restoreTextures(factory);
}

void releaseModelTextures() {
    if (ModelLibrary* library = modelLibrary()) library->releaseTextures();
}
