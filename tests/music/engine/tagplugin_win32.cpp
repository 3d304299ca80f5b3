// A metadata plug-in for the plug-in check, built from our own sources: it
// writes the song's location into the first text, so that the check sees the
// playlist's look-up really called it.
#include <new>
#include <string>

#include "music/engine/playlist.h"

namespace {

class TagPlugin final : public MetadataPlugin {
public:
    int32_t ReadMetadata(const char* url, TrackMetadata* metadata) override {
        metadata->texts[0] = std::string("tagged ") + (url ? url : "");
        ++metadata->numbers[0];
        return 0;
    }
    int32_t GetPriority() override { return 5; }
};

}  // namespace

extern "C" __declspec(dllexport) PluginObject* Initialize(EngineContext* context) {
    return context ? new (std::nothrow) TagPlugin : nullptr;
}
