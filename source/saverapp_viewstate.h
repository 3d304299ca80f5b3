// The view-state file "Fennick.ini": the camera's record, then the widget
// records, in the saved-record framing (int32 total length, tag, payload).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "coms/configbase.h"
#include "coms/wholefile.h"

class Camera;

constexpr const char* kViewStateFileName = "Fennick.ini";
// The file is built in, and read back into, one buffer of this size.
constexpr std::size_t kViewStateCapacity = 100000;

// The camera as a saved record (Camera::kTag, its Camera::kImageSize-byte image).
class CameraRecord final : public SettingsRecord {
public:
    explicit CameraRecord(Camera& camera);
    void writePayload(ByteWriter& out, int32_t& length) override;
    int restorePayload(ByteReader& in, int32_t& consumed) override;

private:
    Camera& camera_;
};

// The file's bytes: the camera record directly followed by the widget
// records. False, with out empty, when they do not fit the buffer.
bool encodeViewState(SettingsRecord& cameraRecord, const uint8_t* widgetRecords, std::size_t widgetSize,
                     std::vector<uint8_t>& out);

// The records after the first one, for the widgets.
struct ViewStateRest {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Restores the camera from the first record: a foreign tag or a damaged
// payload leaves the camera as it is, and the records after it still go to
// the widgets. A first record whose stored length is shorter than the framing
// or longer than the file restores nothing at all, since the next record
// cannot be found.
ViewStateRest decodeViewState(SettingsRecord& cameraRecord, const uint8_t* data, std::size_t size);

// Reads the whole file. False when it is missing, unreadable, empty or larger
// than kViewStateCapacity (more than the saver ever writes).
bool readViewStateFile(const char* path, std::vector<uint8_t>& out);

// Replaces the file in one step with the steps given (replaceWholeFile); on
// any failure the old file stays as it was.
bool writeViewStateFile(const char* path, const uint8_t* data, std::size_t size, const FileSteps& steps);
