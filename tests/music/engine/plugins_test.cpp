// The plug-in registry with in-process libraries, and the scanner that loads none.
#include <gtest/gtest.h>

#include <memory>

#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/plugins.h"
#include "music/engine/preftable.h"
#include "music/engine/registryprefstore.h"
#include "tests/coms/scratchdir.h"

namespace {

struct FormatPlugin final : PluginObject {
    explicit FormatPlugin(EngineContext* c) : context(c) {}
    EngineContext* context;
};

PluginObject* makeFormatPlugin(EngineContext* context) { return new FormatPlugin(context); }
PluginObject* refuse(EngineContext*) { return nullptr; }

class PluginTest : public ScratchDir {};

TEST_F(PluginTest, RegistryKeepsInProcessEntriesInOrder) {
    PluginRegistry registry;
    ASSERT_TRUE(registry.Add(new PluginEntry("plugins\\m3u.cvf", "m3u.cvf", makeFormatPlugin)));
    ASSERT_TRUE(registry.Add(new PluginEntry("plugins\\none.cvm", "none.cvm", refuse)));
    EXPECT_FALSE(registry.Add(nullptr));
    ASSERT_EQ(registry.GetCount(), 2);
    EXPECT_EQ(registry.GetAt(2), nullptr);
    EXPECT_EQ(registry.GetAt(-1), nullptr);
    EXPECT_EQ(registry.GetAt(1)->Name(), "none.cvm");
    EXPECT_EQ(registry.GetAt(0)->Description(), "m3u.cvf") << "the name until a product name is known";

    EngineContext context;
    std::unique_ptr<PluginObject> plugin(registry.GetAt(0)->Initialize(&context));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(static_cast<FormatPlugin*>(plugin.get())->context, &context) << "made with the engine's context";
    EXPECT_EQ(registry.GetAt(1)->Initialize(&context), nullptr);
}

TEST_F(PluginTest, ScannerLoadsNothingFromAnyFolder) {
    // Files that look like plug-ins in the data folder, which is also the current folder.
    writeFile("plugins/m3u.cvf", "MZ not a library");
    writeFile("m3u.cvf", "MZ");
    auto table = std::make_unique<PrefTable>();
    RegistryPrefStore prefs(*table, platformPrefSystem(), ".");
    for (const char* pattern : {"*.cvf", "*.cvm", "*.cvd"}) {
        PluginRegistry registry;
        PluginScanner scanner("plugins", pattern);
        EXPECT_EQ(scanner.Scan(&registry, &prefs), kErrorNoFilesFound) << pattern;
        EXPECT_EQ(registry.GetCount(), 0) << pattern;
    }
    PluginRegistry registry;
    EXPECT_EQ(PluginScanner(nullptr, "*.cvf").Scan(&registry, &prefs), kErrorNoFilesFound);
    EXPECT_EQ(PluginScanner("plugins", "*.cvf").Scan(nullptr, &prefs), kErrorNoFilesFound);
}

}  // namespace
