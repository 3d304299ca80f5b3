/*
 * Stores the mp3 player's settings, builds the playlist from them and converts them for the dialog
 * page. buildPlaylist turns the play mode into a number of directories to draw and an optional
 * file list; collectFiles then gathers the songs within a fixed buffer size, orders them and
 * returns them as NUL-terminated strings closed by an empty one. directoryIndices holds line
 * numbers of the directory list, in use up to the first negative entry, and the code that fills or
 * reads the selection keeps to that.
 */
#include "source/configfilelist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

Mp3ListSettings::Mp3ListSettings(const DirectoryLister* lister, RandomSource* random)
    : SettingsRecord(kImageSize, kTag), lister(lister), random(random ? random : &processRandom()) {
    std::fill(std::begin(directoryIndices), std::end(directoryIndices), -1);
}

void Mp3ListSettings::writePayload(ByteWriter& out, int32_t& length) {
    PayloadWriter payload(out, kImageSize);
    ByteWriter& f = payload.fields();
    for (int32_t word : {reservedZero, playerOn, showPlayButtons, maxFiles, playMode, randomOrder}) f.writeI32(word);
    for (int32_t index : directoryIndices) f.writeI32(index);
    // These two words fill out the image and are not read back as fields.
    f.writeU32(0);
    f.writeU32(0);
    length = payload.finish({&files, &directories});
}

int Mp3ListSettings::restorePayload(ByteReader& in, int32_t& consumed) {
    PayloadReader payload(in, kImageSize, 2);
    if (!payload.fits()) return kRecordDamaged;
    ByteReader& f = payload.fields();
    for (int32_t* word : {&reservedZero, &playerOn, &showPlayButtons, &maxFiles, &playMode, &randomOrder})
        *word = f.i32();
    for (int32_t& index : directoryIndices) index = f.i32();
    consumed = payload.finish({&files, &directories});
    return 0;
}

std::unique_ptr<char[]> Mp3ListSettings::buildPlaylist() {
    if (!playerOn) return nullptr;
    // The low three bits give 0 to 7, so the draw yields mode 1 to 8. It replaces the 0 in
    // playMode, and later calls keep the drawn mode.
    if (playMode == 0) playMode = 1 + (random->next() & 7);
    if (playMode < 0 || playMode >= kModeCount) return nullptr;
    int mode = playMode;
    std::vector<std::string> dirs = directories.allEntries();
    // Without a usable directory list the file list is played instead. Only the local mode
    // changes, so playMode keeps its value.
    if (dirs.empty() || int(dirs.size()) > kMaxDirectories) {
        dirs.clear();
        mode = 1;
    }
    const std::vector<std::string>& fileList = files.allEntries();
    switch (mode) {
        case 1:
            return collectFiles(dirs, 0, &fileList);
        case 2:
            return collectFiles(dirs, -1, nullptr);
        case 8:
            return collectFiles(dirs, int(dirs.size()), &fileList);
        default:
            // Modes 3 to 7 draw 1 to 5 directories; mode 5, for example, draws 3.
            return collectFiles(dirs, mode - 2, nullptr);
    }
}

namespace {

// Position (remaining x r) / 32768 of what is left, in 64 bits so that long
// lists do not overflow.
size_t drawPosition(size_t remaining, RandomSource& random) {
    // With 10 left and a draw of 16384 the position is 163840 >> 15 = 5; a draw of 32767 gives 9,
    // the last place.
    return static_cast<size_t>((static_cast<uint64_t>(remaining) * static_cast<uint64_t>(random.next())) >> 15);
}

// The songs as they will be handed over, within the collection buffer.
class SongBuffer {
public:
    explicit SongBuffer(size_t capacity) : room_(capacity - 1) {}  // the closing NUL
    bool add(std::string song) {
        // Each song costs its length plus a NUL. used_ never exceeds room_, so the unsigned
        // subtraction cannot wrap.
        if (song.size() + 1 > room_ - used_) return false;
        used_ += song.size() + 1;
        songs_.push_back(std::move(song));
        return true;
    }
    std::vector<std::string>& songs() { return songs_; }

private:
    std::vector<std::string> songs_;
    size_t room_;
    size_t used_ = 0;
};

}  // namespace

std::unique_ptr<char[]> Mp3ListSettings::collectFiles(const std::vector<std::string>& directoryPaths, int pick,
                                                      const std::vector<std::string>* fileList) {
    const int count = int(directoryPaths.size());
    std::vector<int> chosen;
    if (pick < 0) {
        for (int32_t index : directoryIndices) {
            if (index < 0) break;
            if (index < count) chosen.push_back(index);  // a stale index names nothing
        }
    } else {
        std::vector<int> left(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) left[size_t(i)] = i;
        for (int n = std::min(pick, count); n > 0; --n) {
            const size_t at = drawPosition(left.size(), *random);
            chosen.push_back(left[at]);
            // Removing the drawn index keeps a directory from being picked twice.
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    SongBuffer buffer(kCollectBufferSize);
    for (const char* pattern : {"*.mp3", "*.bmp"}) {
        for (int index : chosen) {
            const std::string& dir = directoryPaths[size_t(index)];
            std::vector<DirectoryEntry> found;
            if (!lister || !lister->list(dir, pattern, found)) continue;
            for (const DirectoryEntry& f : found) {
                // A song that does not fit ends this listing only; the next directory is still
                // tried, and a shorter path there may fit.
                if (!buffer.add(dir + "\\" + f.name)) break;
            }
        }
    }
    if (fileList) {
        for (const std::string& f : *fileList) {
            if (!buffer.add(f)) break;
        }
    }

    std::vector<std::string>& songs = buffer.songs();
    std::vector<std::string> playlist;
    if (randomOrder) {
        // maxFiles limits the random order alone, and a negative value counts as 0.
        const size_t take = std::min(songs.size(), size_t(std::max(maxFiles, 0)));
        for (size_t n = 0; n < take; ++n) {
            const size_t at = drawPosition(songs.size(), *random);
            playlist.push_back(std::move(songs[at]));
            songs.erase(songs.begin() + static_cast<std::ptrdiff_t>(at));
        }
    } else {
        playlist = std::move(songs);
    }

    // Two songs named a and bc take 1 + 2 + 3 = 6 bytes. An empty playlist is a single NUL, not a
    // null pointer.
    size_t bytes = 1;
    for (const std::string& s : playlist) bytes += s.size() + 1;
    std::unique_ptr<char[]> out(new char[bytes]);
    char* p = out.get();
    for (const std::string& s : playlist) {
        std::memcpy(p, s.c_str(), s.size() + 1);
        p += s.size() + 1;
    }
    *p = '\0';
    return out;
}

namespace mp3page {

const char* const kModeTexts[Mp3ListSettings::kModeCount] = {
    "Random",
    "Play the file list",
    "Play selected directories",
    "Play a random directory",
    "Play 2 random directories",
    "Play 3 random directories",
    "Play 4 random directories",
    "Play 5 random directories",
    "Pick from all files randomly",
};

bool editDirectoryList = false;

std::vector<int> savedSelection(const Mp3ListSettings& record) {
    std::vector<int> out;
    for (int32_t index : record.directoryIndices) {
        if (index < 0) break;
        if (index < record.directories.entryCount()) out.push_back(index);
    }
    return out;
}

Values open(const Mp3ListSettings& record) {
    Values v;
    v.playerOn = record.playerOn != 0;
    v.showPlayButtons = record.showPlayButtons != 0;
    v.randomOrder = record.randomOrder != 0;
    v.maximumText = std::to_string(record.maxFiles);
    // -1 stands for a mode outside the table; store ignores it and leaves playMode as it was.
    v.mode = (record.playMode >= 0 && record.playMode < Mp3ListSettings::kModeCount) ? record.playMode : -1;
    v.selectedDirectories = savedSelection(record);
    return v;
}

void store(Mp3ListSettings& record, const Values& values) {
    record.playerOn = values.playerOn ? 1 : 0;
    record.showPlayButtons = values.showPlayButtons ? 1 : 0;
    record.randomOrder = values.randomOrder ? 1 : 0;
    record.maxFiles = parseMaximum(values.maximumText);
    if (values.mode >= 0 && values.mode < Mp3ListSettings::kModeCount) record.playMode = values.mode;
    // Clearing all slots first leaves -1 behind a shorter selection, which ends it for the
    // readers. Negative lines take no slot: 2, -1, 4 is stored as 2, 4.
    std::fill(std::begin(record.directoryIndices), std::end(record.directoryIndices), -1);
    int slot = 0;
    for (int line : values.selectedDirectories) {
        if (slot >= Mp3ListSettings::kDirectorySlots) break;
        if (line >= 0) record.directoryIndices[slot++] = line;
    }
}

int32_t parseMaximum(const std::string& text) {
    // Eight characters give at most 99999999, which fits a 32-bit long. Text with no leading
    // number gives 0 and is raised to 1.
    const long v = std::strtol(text.substr(0, 8).c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(v, 1, Mp3ListSettings::kMaxFilesLimit));
}

}  // namespace mp3page
