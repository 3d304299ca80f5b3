// Writes a view-state file "Fennick.ini" for fixtures, the way the saver
// writes it when a run ends: the camera's record (no widget records).
//
//   viewstatewriter [--eye X,Y,Z] [--view INDEX] OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "source/camera.h"
#include "source/saverapp_viewstate.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: viewstatewriter [--eye X,Y,Z] [--view INDEX] OUT\n");
    return 2;
}

bool parseEye(const char* text, float eye[3]) {
    char* end = nullptr;
    for (int i = 0; i < 3; ++i) {
        eye[i] = std::strtof(text, &end);
        if (end == text || *end != (i < 2 ? ',' : '\0')) return false;
        text = end + 1;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Camera camera;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--eye") == 0 && hasValue) {
            float eye[3];
            if (!parseEye(argv[++i], eye)) return usage();
            // Where a free flight would have left the camera: every matrix of the record there.
            camera.worldMatrix = matrixTranslation(eye[0], eye[1], eye[2]);
            camera.previousWorldMatrix = camera.chaseTarget = camera.viewOrientation = camera.worldMatrix;
        } else if (std::strcmp(argv[i], "--view") == 0 && hasValue) {
            char* end = nullptr;
            const long view = std::strtol(argv[++i], &end, 10);
            if (*end || view < 0 || view >= Camera::kViewCount) return usage();
            camera.viewIndex = static_cast<int>(view);
        } else if (argv[i][0] != '-' && !out) {
            out = argv[i];
        } else {
            return usage();
        }
    }
    if (!out) return usage();
    CameraRecord record(camera);
    std::vector<std::uint8_t> file;
    if (!encodeViewState(record, nullptr, 0, file) ||
        !writeViewStateFile(out, file.data(), file.size(), standardFileSteps())) {
        std::fprintf(stderr, "viewstatewriter: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
