#include "source/config.h"

#include "coms/shared.h"
#include "source/resource.h"

#include <cstdio>
#include <cstring>

Settings* activeSettings = nullptr;

const std::string& saverKeyPath() {
    static const std::string path = std::string(kCompanyKeyPath) + "\\" + kProductName;
    return path;
}

bool SettingsHost::replaceFile(const char* from, const char* to) {
    if (std::rename(from, to) == 0) return true;
    // The C runtime of Windows does not rename over a file; the system host
    // replaces in one step, this fallback (for the tools) in two.
    return std::remove(to) == 0 && std::rename(from, to) == 0;
}

Settings::Settings(SettingsHost* host, const DirectoryLister* lister, RandomSource* random)
    : SettingsRecord(kImageSize, kTag), host_(host ? host : &defaultHost_) {
    if (!random) random = &processRandom();
    mp3ListRecord_ = std::make_unique<Mp3ListSettings>(lister, random);
    aircraftRecord_ = std::make_unique<AircraftSettings>(lister);
    generalRecord_ = std::make_unique<GeneralSettings>(lister, random);
    activeSettings = this;
}

Settings::~Settings() {
    if (activeSettings == this) activeSettings = nullptr;
}

void Settings::load() {
    char folder[StringList::kPathLimit] = {};
    if (host_->readInstallDir(folder, sizeof folder)) {
        // Unterminated or too long for the data-folder path: keep the start folder.
        const void* end = std::memchr(folder, 0, sizeof folder);
        const size_t n = end ? size_t(static_cast<const char*>(end) - folder) : sizeof folder;
        if (n > 0 && n < sizeof folder && n < size_t(kDataFolderPathSize) && host_->makeCurrentFolder(folder)) {
            std::memcpy(dataFolderPath, folder, n + 1);
        }
    }
    if (loadFile(kFileName)) return;
    std::vector<uint8_t> builtIn;
    if (host_->readDefaultResource(builtIn)) readChain(builtIn.data(), builtIn.size());
}

bool Settings::save() {
    host_->writeScreenSettings();
    if (dataFolderPath[0]) host_->makeCurrentFolder(dataFolderPath);
    return saveFile(kFileName);
}

void Settings::applyRunMode() {
    if (currentRunMode == kModePreview) {
        generalRecord_->terrainQuality = -1;
        generalRecord_->treeAmount = 30;
    }
}

int Settings::readChain(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    SettingsRecord* records[kRecordCount] = {this, mp3ListRecord_.get(), aircraftRecord_.get(), generalRecord_.get()};
    for (int i = 0; i < kRecordCount; ++i) {
        int32_t advance = 0;
        if (records[i]->deserialize(in, advance) == kRecordDamaged) return i;
    }
    return kRecordCount;
}

std::vector<uint8_t> Settings::writeChain() {
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    SettingsRecord* records[kRecordCount] = {this, mp3ListRecord_.get(), aircraftRecord_.get(), generalRecord_.get()};
    for (SettingsRecord* r : records) {
        int32_t length = 0;
        r->serialize(out, length);
    }
    return bytes;
}

bool Settings::loadFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return false;
    readChain(bytes.data(), bytes.size());
    return true;
}

bool Settings::saveFile(const std::string& path) {
    const std::vector<uint8_t> bytes = writeChain();
    const std::string fresh = path + ".new";
    FILE* f = std::fopen(fresh.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = host_->replaceFile(fresh.c_str(), path.c_str());
    if (!ok) std::remove(fresh.c_str());
    return ok;
}

namespace mainpage {

Command onCommand(int controlId) {
    switch (controlId) {
        case 1:
            return {Action::kClose, 1};
        case 2:
            return {Action::kClose, 0};
        case IDC_MAIN_GENERAL:
            return {Action::kShowGeneral, 0};
        case IDC_MAIN_AIRCRAFT:
            return {Action::kShowAircraft, 0};
        case IDC_MAIN_MP3:
            return {Action::kShowMp3List, 0};
        case IDC_MAIN_DISPLAY:
            return {Action::kShowDisplay, 0};
        default:
            return {};
    }
}

}  // namespace mainpage
