// The view-state file as read at start: the camera record, then whatever the
// widgets get. No input may crash, overrun, or leave the camera outside its
// eight saved views.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "source/camera.h"
#include "source/saverapp_viewstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kViewStateCapacity) return 0;
    // Exactly the bytes the file holds, so an overrun is seen.
    std::vector<uint8_t> file(data, data + size);
    Camera camera;
    CameraRecord record(camera);
    const ViewStateRest rest = decodeViewState(record, file.data(), file.size());
    if (rest.size && (rest.data < file.data() || rest.data + rest.size != file.data() + file.size())) std::abort();
    if (camera.viewIndex < 0 || camera.viewIndex >= Camera::kViewCount) std::abort();
    std::vector<uint8_t> again;
    if (!encodeViewState(record, rest.data, rest.size, again)) std::abort();
    return 0;
}
