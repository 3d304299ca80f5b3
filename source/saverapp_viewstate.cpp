/*
 * Turns the camera and the widget records into one byte image and back, and moves that image to
 * and from disk. Encoding lets the camera's record frame itself and appends the widget bytes
 * unchanged; decoding consumes the first record and returns what follows it.
 */
#include "source/saverapp_viewstate.h"

#include "coms/bytestream.h"
#include "source/camera.h"

CameraRecord::CameraRecord(Camera& cam) : SettingsRecord(Camera::kImageSize, Camera::kTag), camera_(cam) {}

void CameraRecord::writePayload(ByteWriter& out, int32_t& length) {
    const size_t start = out.written();
    camera_.writePayload(out);
    // Measured from the writer's position, so the length is what the camera wrote rather than an
    // assumed size.
    length = static_cast<int32_t>(out.written() - start);
}

int CameraRecord::restorePayload(ByteReader& in, int32_t& consumed) {
    consumed = 0;
    if (camera_.restorePayload(in) != 0) return kRecordDamaged;
    consumed = Camera::kImageSize;
    return 0;
}

bool encodeViewState(SettingsRecord& cameraRecord, const uint8_t* widgetRecords, std::size_t widgetSize,
                     std::vector<uint8_t>& out) {
    out.assign(kViewStateCapacity, 0);
    ByteWriter writer(out.data(), out.size());
    int32_t cameraSize = 0;
    cameraRecord.serialize(writer, cameraSize);
    writer.writeBytes(widgetRecords, widgetSize);
    if (!writer.ok()) {
        out.clear();
        return false;
    }
    // The buffer starts at full capacity; if the two parts take 300 bytes, only those 300 remain.
    out.resize(writer.written());
    return true;
}

ViewStateRest decodeViewState(SettingsRecord& cameraRecord, const uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    int32_t advance = 0;
    cameraRecord.deserialize(in, advance);
    // The reader moves on by the stored length unless the framing itself
    // is unusable; then there is no next record to find.
    if (in.position() == 0) return {};
    // Points into the caller's data without copying, so that buffer must outlive the result.
    return {in.current(), in.remaining()};
}

bool readViewStateFile(const char* path, std::vector<uint8_t>& out) {
    return readWholeFile(path, kViewStateCapacity, out) == kFileRead && !out.empty();
}

bool writeViewStateFile(const char* path, const uint8_t* data, std::size_t size, const FileSteps& steps) {
    return replaceWholeFile(path, data, size, steps);
}
