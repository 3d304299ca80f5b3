#include "coms/textureregistry.h"

#include <cstring>
#include <new>

TextureRegistry* textureRegistry = nullptr;

TextureRegistry::TextureRegistry() { textureRegistry = this; }

TextureRegistry::~TextureRegistry() {
    if (textureRegistry == this) textureRegistry = nullptr;
}

TextureEntry* TextureRegistry::add(const char* name, unsigned levels, PixelFormat format, unsigned flags) {
    if (count_ >= kMaxRegisteredTextures || !name || std::strlen(name) >= size_t(kRegistryNameSize)) return nullptr;
    std::unique_ptr<TextureEntry> e(new (std::nothrow) TextureEntry{});
    if (!e) return nullptr;
    std::strcpy(e->name, name);
    e->flags = flags;
    e->levels = levels;
    e->format = format;
    entries_[count_] = std::move(e);
    return entries_[count_++].get();
}
