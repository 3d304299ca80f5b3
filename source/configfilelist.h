// The record of the music player's settings and lists, the playlist built
// from it, and the model of its dialog page "Mp3 list".
#pragma once

#include "coms/configbase.h"
#include "coms/crtrandom.h"
#include "coms/stringlist.h"

#include <memory>
#include <string>
#include <vector>

class Mp3ListSettings : public SettingsRecord {
public:
    static constexpr char kTag[] = "$saveconfigfilelist$";
    static constexpr int32_t kImageSize = 1068;
    static constexpr int kDirectorySlots = 256;
    static constexpr int kModeCount = 9;
    static constexpr int kMaxDirectories = 4999;
    static constexpr int kCollectBufferSize = 2097152;
    static constexpr int kMaxFilesLimit = 9999;

    explicit Mp3ListSettings(const DirectoryLister* lister = nullptr, RandomSource* random = nullptr);

    void writePayload(ByteWriter& out, int32_t& length) override;
    int restorePayload(ByteReader& in, int32_t& consumed) override;

    // A new double-NUL list of song paths, or null when the player is off or
    // the mode is outside 0 to 8.
    std::unique_ptr<char[]> buildPlaylist();
    // Songs of the chosen directories ("*.mp3", then "*.bmp") and then the
    // file list, shuffled and cut to the maximum when random order is on.
    // pick < 0 takes the saved selection, else that many drawn directories.
    std::unique_ptr<char[]> collectFiles(const std::vector<std::string>& directoryPaths, int pick,
                                         const std::vector<std::string>* fileList);

    const DirectoryLister* lister;
    RandomSource* random;

    int32_t reservedZero = 0;
    int32_t playerOn = 1;
    int32_t showPlayButtons = 1;
    int32_t maxFiles = 99;
    int32_t playMode = 8;
    int32_t randomOrder = 1;
    int32_t directoryIndices[kDirectorySlots];
    StringList files;
    StringList directories;
};

namespace mp3page {

extern const char* const kModeTexts[Mp3ListSettings::kModeCount];

// Published globals: written and read by the music-list page: which list
// the editing buttons act on, kept for the rest of the run.
extern bool editDirectoryList;

struct Values {
    bool playerOn = false;
    bool showPlayButtons = false;
    bool randomOrder = false;
    std::string maximumText;
    int mode = -1;  // selected mode, or -1
    std::vector<int> selectedDirectories;
};

// The saved directory selection: indices up to the first negative one,
// those that name no directory skipped.
std::vector<int> savedSelection(const Mp3ListSettings& record);
Values open(const Mp3ListSettings& record);
void store(Mp3ListSettings& record, const Values& values);
// The first 8 characters as a decimal number; 0 or less is 1, above 9999 is 9999.
int32_t parseMaximum(const std::string& text);

}  // namespace mp3page
