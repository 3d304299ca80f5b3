/*
 * Implements the texture operations on plain byte vectors, with the device's rules for locking and
 * copying imitated. The opaque handles given out are the addresses of Texture records, so lock,
 * mip building, update and binding just cast them back. The factory owns the records until release
 * or its own end, after which a handle must not be used.
 */
#include "coms/texturefactory.h"

#include <algorithm>
#include <bit>

#include "coms/faultpoint.h"

namespace {

constexpr int kMaxLevels = 16;

int bytesPerPixel(PixelFormat format) { return format == kFormatA8R8G8B8 || format == kFormatX8R8G8B8 ? 4 : 2; }

}  // namespace

MemoryTextureFactory::~MemoryTextureFactory() = default;

FactoryTexture* MemoryTextureFactory::create(int width, int height, int levels, PixelFormat format, bool staging) {
    if (width <= 0 || height <= 0 || levels < 0 || (!staging && format == refused_) || faultAt(FaultKind::kTexture))
        return nullptr;
    // Enough levels to bring the longer side down to 1: 256 x 64 gives 9.
    if (levels == 0) levels = std::bit_width(unsigned(std::max(width, height)));
    auto t = std::make_unique<Texture>();
    t->width = width;
    t->height = height;
    t->format = format;
    t->staging = staging;
    for (int i = 0; i < levels; ++i) {
        // The shorter side reaches 1 first and stays there: level 7 of 256 x 64 is 2 x 1.
        const int w = std::max(width >> i, 1), h = std::max(height >> i, 1);
        // Fresh device memory is not zero: a pattern shows content left unwritten.
        t->levels.emplace_back(size_t(w) * size_t(h) * size_t(bytesPerPixel(format)), uint8_t(0xcd));
    }
    textures_.push_back(std::move(t));
    // The record sits behind a unique_ptr, so its address holds when the vector grows.
    return reinterpret_cast<FactoryTexture*>(textures_.back().get());
}

// Null or an address not in the list matches nothing and is ignored.
void MemoryTextureFactory::release(FactoryTexture* texture) {
    const auto* t = reinterpret_cast<Texture*>(texture);
    std::erase_if(textures_, [t](const std::unique_ptr<Texture>& p) { return p.get() == t; });
}

// Refuses a second lock until unlock is called. Rows are packed without padding, so 100 texels of
// a two-byte format give a pitch of 200.
PixelLevel MemoryTextureFactory::lock(FactoryTexture* texture) {
    auto* t = reinterpret_cast<Texture*>(texture);
    if (!t || t->locked || faultAt(FaultKind::kTexture)) return {nullptr, 0, 0, 0};
    t->locked = true;
    return {t->levels[0].data(), t->width * bytesPerPixel(t->format), t->width, t->height};
}

void MemoryTextureFactory::unlock(FactoryTexture* texture) {
    if (auto* t = reinterpret_cast<Texture*>(texture)) t->locked = false;
}

bool MemoryTextureFactory::buildMipChain(FactoryTexture* texture, unsigned flags) {
    auto* t = reinterpret_cast<Texture*>(texture);
    if (!t) return false;
    PixelLevel levels[kMaxLevels];
    int count = 0;
    // The table limits the chain to 16 levels, enough for a longer side of up to 65535 texels.
    for (; count < int(t->levels.size()) && count < kMaxLevels; ++count) {
        const int w = std::max(t->width >> count, 1), h = std::max(t->height >> count, 1);
        levels[count] = {t->levels[size_t(count)].data(), w * bytesPerPixel(t->format), w, h};
    }
    buildMipLevels(int(t->format), levels, count, flags);
    return true;
}

bool MemoryTextureFactory::update(FactoryTexture* source, FactoryTexture* destination) {
    auto* s = reinterpret_cast<Texture*>(source);
    auto* d = reinterpret_cast<Texture*>(destination);
    // As the device: a system-memory source, a default-pool target, one size and format.
    if (!s || !d || !s->staging || d->staging || s->format != d->format || s->width != d->width ||
        s->height != d->height || s->levels.size() != d->levels.size() || faultAt(FaultKind::kTexture))
        return false;
    // Copies the texels, so the staging texture can be refilled or released without touching the
    // destination.
    d->levels = s->levels;
    ++updates_;
    return true;
}

RenderTexture* MemoryTextureFactory::renderTexture(FactoryTexture* texture) {
    return reinterpret_cast<RenderTexture*>(texture);
}

// Compares addresses and reads nothing through the pointer, so a texture from elsewhere may be
// passed.
const MemoryTextureFactory::Texture* MemoryTextureFactory::textureOf(const RenderTexture* texture) const {
    for (const auto& t : textures_)
        if (reinterpret_cast<const RenderTexture*>(t.get()) == texture) return t.get();
    return nullptr;
}
