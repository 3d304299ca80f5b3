/*
 * Checks who owns registry entries, how many fit and which names are refused, with
 * `textureRegistry` pointing at the live registry from construction until destruction.
 */
#include "coms/textureregistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The registry owns its entries: a Scene built again and again (each with
// its registry) must not leave them behind (the sanitizer build checks).
TEST(TextureRegistry, HoldsAtMostAThousandEntriesAndFreesThem) {
    for (int scene = 0; scene < 3; ++scene) {
        auto registry = std::make_unique<TextureRegistry>();
        EXPECT_EQ(textureRegistry, registry.get());
        for (int i = 0; i < kMaxRegisteredTextures; ++i) {
            ASSERT_NE(registry->add("t.jpg", 1, kFormatA8R8G8B8, 0), nullptr);
        }
        // Adding past the limit returns null and leaves the count alone; equal names are not
        // merged, which is how the table fills.
        EXPECT_EQ(registry->add("t.jpg", 1, kFormatA8R8G8B8, 0), nullptr);
        EXPECT_EQ(registry->count(), kMaxRegisteredTextures);
        const TextureEntry* first = registry->entry(0);
        EXPECT_STREQ(first->name, "t.jpg");
        EXPECT_EQ(first->format, kFormatA8R8G8B8);
        EXPECT_EQ(first->texture, nullptr);
        registry.reset();
        EXPECT_EQ(textureRegistry, nullptr);
    }
    TextureRegistry registry;
    // One character short of kRegistryNameSize is the longest name accepted, leaving room for the
    // terminator.
    EXPECT_NE(registry.add(std::string(kRegistryNameSize - 1, 'n').c_str(), 1, kFormatA4R4G4B4, 2), nullptr);
    EXPECT_EQ(registry.add(std::string(kRegistryNameSize, 'n').c_str(), 1, kFormatA4R4G4B4, 2), nullptr);
    EXPECT_EQ(registry.add(nullptr, 1, kFormatA4R4G4B4, 2), nullptr);
    EXPECT_EQ(registry.count(), 1);
}
