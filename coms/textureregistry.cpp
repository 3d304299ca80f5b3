/*
 * Keeps a growing list of texture descriptions and loads or releases all their textures together,
 * so that they can be remade after a device reset. Entries stay in place between the two, and only
 * their texture pointers change.
 */
#include "coms/textureregistry.h"

#include <cstring>
#include <new>

#include "coms/textureloader.h"
#include "coms/texturefill.h"

TextureRegistry* textureRegistry = nullptr;

TextureRegistry::TextureRegistry() { textureRegistry = this; }

TextureRegistry::~TextureRegistry() {
    // A registry made later has taken the global over, and it must keep it.
    if (textureRegistry == this) textureRegistry = nullptr;
}

TextureEntry* TextureRegistry::add(const char* name, unsigned levels, PixelFormat format, unsigned flags) {
    // A name may have 63 characters, leaving room for the closing zero that strcpy writes.
    if (count_ >= kMaxRegisteredTextures || !name || std::strlen(name) >= size_t(kRegistryNameSize)) return nullptr;
    std::unique_ptr<TextureEntry> e(new (std::nothrow) TextureEntry{});
    if (!e) return nullptr;
    std::strcpy(e->name, name);
    e->flags = flags;
    e->levels = levels;
    e->format = format;
    entries_[count_] = std::move(e);
    // Each entry is its own allocation, so this pointer stays good as more are added.
    return entries_[count_++].get();
}

void TextureRegistry::loadAll(TextureFactory& factory) {
    // Must come before factory_ changes: the old textures go back to the factory that made them.
    releaseAll();
    factory_ = &factory;
    for (int i = 0; i < count_; ++i) {
        TextureEntry* e = entries_[i].get();
        const int levels = int(e->levels);
        if (e->flags & kRegistryAlphaTexture)
            e->texture = loadAlphaTexture(*factory_, e->name, levels, e->format,
                                          (e->flags & kRegistryInvertedAlpha) ? kAlphaInvert : 0);
        else
            e->texture = loadTexture(*factory_, e->name, levels, e->format);
        e->bound = e->texture ? factory_->renderTexture(e->texture) : nullptr;
    }
}

void TextureRegistry::releaseAll() {
    for (int i = 0; i < count_; ++i) {
        TextureEntry* e = entries_[i].get();
        if (e->texture && factory_) factory_->release(e->texture);
        e->texture = nullptr;
        e->bound = nullptr;
    }
    factory_ = nullptr;
}
