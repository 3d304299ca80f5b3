/*
 * Keeps the saver's settings as four records stored one after another in a single byte chain, the
 * Settings object itself being the first. load picks the data folder and fills the records from
 * the file there, and save writes the chain back to that folder. readChain and writeChain pass
 * through the records in sequence, so both must list them in the same order. Two free functions
 * turn the dialogs' button ids into an action or into an edit of a list.
 */
#include "source/config.h"

#include "coms/shared.h"
#include "source/resource.h"

#include <cstdio>
#include <cstring>
#include <utility>

Settings* activeSettings = nullptr;

const std::string& saverKeyPath() {
    static const std::string path = std::string(kCompanyKeyPath) + "\\" + kProductName;
    return path;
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
    // A newer Settings may have taken the global over, and an older one going away must not clear
    // it.
    if (activeSettings == this) activeSettings = nullptr;
}

void Settings::load() {
    char folder[StringList::kPathLimit] = {};
    if (host_->readInstallDir(folder, sizeof folder)) {
        // Unterminated or too long for the data-folder path: keep the start folder.
        const void* end = std::memchr(folder, 0, sizeof folder);
        const size_t n = end ? size_t(static_cast<const char*>(end) - folder) : sizeof folder;
        // The folder is made current last, after the length checks, so that a path too long to
        // keep never becomes the current folder. The n + 1 bytes copied include the NUL.
        if (n > 0 && n < sizeof folder && n < size_t(kDataFolderPathSize) && host_->makeCurrentFolder(folder)) {
            std::memcpy(dataFolderPath, folder, n + 1);
        }
    }
    // A file that could be read ends the search even when a record in it is damaged; the built-in
    // data serves only when reading the file fails.
    if (loadFile(kFileName)) return;
    std::vector<uint8_t> builtIn;
    if (host_->readDefaultResource(builtIn)) readChain(builtIn.data(), builtIn.size());
}

bool Settings::save() {
    host_->writeScreenSettings();
    // kFileName is relative, so the folder found by load is made current again before writing.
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
        // A damaged third record returns 2, and the first two already hold the file's values.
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
    std::vector<uint8_t> bytes;
    if (readWholeFile(path.c_str(), kMaxFileBytes, bytes) != kFileRead) return false;
    readChain(bytes.data(), bytes.size());
    return true;
}

bool Settings::saveFile(const std::string& path) {
    const std::vector<uint8_t> bytes = writeChain();
    if (bytes.size() > kMaxFileBytes) return false;
    return replaceWholeFile(path.c_str(), bytes.data(), bytes.size(), host_->fileSteps());
}

namespace mainpage {

// 1 and 2 are the ids Win32 gives to OK and Cancel. The result 1 is what makes runSettingsDialog
// save.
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

bool applyListCommand(int controlId, StringList& list, ListBoxView& view) {
    static const std::pair<int, void (StringList::*)(ListBoxView&)> kEdits[] = {
        {IDC_LIST_TOP, &StringList::moveToTop},         {IDC_LIST_UP, &StringList::moveUp},
        {IDC_LIST_DOWN, &StringList::moveDown},         {IDC_LIST_BOTTOM, &StringList::moveToBottom},
        {IDC_LIST_REMOVE, &StringList::removeSelected},
    };
    // clear takes the view by pointer, so it does not fit the member type of the table.
    if (controlId == IDC_LIST_REMOVE_ALL) {
        list.clear(&view);
        return true;
    }
    for (const auto& [id, edit] : kEdits) {
        if (id == controlId) {
            (list.*edit)(view);
            return true;
        }
    }
    return false;
}
