// The "config.ini" reader on arbitrary bytes: no crash, no read outside the
// data, and whatever it accepted writes out and reads back the same.
#include "source/config.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Settings settings;
    settings.readChain(data, size);
    settings.aircraft().scanPacks();  // every load ends with it, so the choice count matches
    const std::vector<uint8_t> written = settings.writeChain();
    Settings again;
    if (again.readChain(written.data(), written.size()) != Settings::kRecordCount) std::abort();
    if (again.writeChain() != written) std::abort();
    settings.aircraft().aircraftList(2);
    settings.aircraft().aircraftList(3);
    settings.general().mapName();
    settings.mp3List().buildPlaylist();
    return 0;
}
