// "config.ini": the four records, their defaults and how damage is met.
#include "coms/shared.h"
#include "source/config.h"
#include "tests/coms/fakelistbox.h"
#include "tests/rig/savedglobal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// The offset need not be a multiple of four, but it must lie inside b: the remaining length is an
// unsigned subtraction.
int32_t wordAt(const std::vector<uint8_t>& b, size_t offset) {
    ByteReader r(b.data() + offset, b.size() - offset);
    return r.i32();
}

// Overwrites four bytes in place and does not grow b, so offset + 4 must not exceed its size.
void putWord(std::vector<uint8_t>& b, size_t offset, int32_t v) {
    ByteWriter w(b.data() + offset, 4);
    w.writeI32(v);
}

// File offsets of the records in a default file.
constexpr size_t kMp3At = 45, kAircraftAt = 45 + 1205, kGeneralAt = 45 + 1205 + 105, kDefaultSize = kGeneralAt + 372;

// Each record after the first gets a value unlike its default: 321 against 99 files, trail 0
// against 1, sea level 77 against 0. A test can thus tell which records were loaded.
std::vector<uint8_t> changedFile() {
    Settings s;
    s.mp3List().maxFiles = 321;
    s.mp3List().files.addEntry("C:\\m\\a.mp3");
    s.aircraft().trail = 0;
    s.aircraft().aircraft.addEntry("hawk");
    s.general().seaLevel = 77;
    // ChangedValuesReadBack compares whole files, so the writer has to be in the state a reader
    // ends up in.
    s.aircraft().scanPacks();  // as after a load
    return s.writeChain();
}

// A folder that lasts as long as the object. It can only be made while a test is running, because
// its name uses the current test's name.
class TempDir {
public:
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("cvconfig-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The same test run again with the same seed gets the same name, so leftovers are cleared
        // first.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
    std::filesystem::path path;
};

}  // namespace

TEST(ConfigFile, DefaultFileHoldsFourRecordsWithTheirDefaults) {
    Settings s;
    const std::vector<uint8_t> b = s.writeChain();
    ASSERT_EQ(b.size(), kDefaultSize);
    struct Record {
        size_t at;
        int32_t total;
        const char* tag;
    };
    const Record records[] = {{0, 45, "$saveconfig$"},
                              {kMp3At, 1205, "$saveconfigfilelist$"},
                              {kAircraftAt, 105, "$saveconfigaircraft$"},
                              {kGeneralAt, 372, "$saveconfiggeneral$"}};
    for (const Record& r : records) {
        // A record starts with its total length, followed by the tag and its terminating zero. For
        // the first one that is 4 + 13 + 28 bytes of image = 45.
        EXPECT_EQ(wordAt(b, r.at), r.total) << r.tag;
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + r.at + 4), r.tag);
    }
    // Words of the images at their file offsets: record + framing + image offset.
    const size_t mp3 = kMp3At + 25, air = kAircraftAt + 25, gen = kGeneralAt + 24;
    struct Word {
        size_t at;
        int32_t value;
    };
    // The second word of each image is the image's own size: 28, 1068, 24 and 292. The casts turn
    // values with the top bit set into the signed words that wordAt returns.
    const Word words[] = {
        {17, 0},
        {21, 28},
        {25, 0},
        {29, 0},
        {41, 0},
        {mp3 + 0, 0},
        {mp3 + 4, 1068},
        {mp3 + 8, 0},
        {mp3 + 12, 0},
        {mp3 + 16, 1},
        {mp3 + 20, 1},
        {mp3 + 24, 99},
        {mp3 + 28, 8},
        {mp3 + 32, 1},
        {mp3 + 36, -1},
        {mp3 + 1056, -1},
        {mp3 + 1060, 0},
        {mp3 + 1064, 0},
        {mp3 + 1068, 56},
        {mp3 + 1072 + 4, 0},
        {mp3 + 1068 + 16, 260},
        {mp3 + 1124, 56},
        {air + 4, 24},
        {air + 12, 1},
        {air + 16, 50},
        {air + 20, 0},
        {air + 24, 56},
        {air + 24 + 20, 10},
        {air + 24 + 28, 650},
        {gen + 4, 292},
        {gen + 12, 1},
        {gen + 16, 90},
        {gen + 20, 200},
        {gen + 24, 70},
        {gen + 28, 50},
        {gen + 32, 1},
        {gen + 36, 0},
        {gen + 40, 1},
        {gen + 44, 1},
        {gen + 48, 1},
        {gen + 52, 0},
        {gen + 56, int32_t(0xff304090)},
        {gen + 60, int32_t(0xff10208f)},
        {gen + 64, int32_t(0xff3070cf)},
        {gen + 68, -1},
        {gen + 72, -1},
        {gen + 76, int32_t(0xff306001)},
        {gen + 80, int32_t(0xffc0ff00)},
        {gen + 84, int32_t(0xffff6000)},
        {gen + 88, int32_t(0xffff9016)},
        {gen + 92, 1},
        {gen + 96, 0},
        {gen + 288, 0},
        {gen + 292, 56},
    };
    for (const Word& w : words) EXPECT_EQ(wordAt(b, w.at), w.value) << "at " << w.at;
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + gen + 160), "random");
}

TEST(ConfigFile, ChangedValuesReadBack) {
    const std::vector<uint8_t> b = changedFile();
    Settings s;
    EXPECT_EQ(s.readChain(b.data(), b.size()), 4);
    EXPECT_EQ(s.mp3List().maxFiles, 321);
    EXPECT_EQ(s.mp3List().files.allEntries(), std::vector<std::string>{"C:\\m\\a.mp3"});
    EXPECT_EQ(s.aircraft().trail, 0);
    EXPECT_EQ(s.aircraft().aircraft.allEntries(), std::vector<std::string>{"hawk"});
    EXPECT_EQ(s.general().seaLevel, 77);
    // Writing again gives the same bytes, so reading neither lost nor added anything.
    EXPECT_EQ(s.writeChain(), b);
}

TEST(ConfigFile, TagsMatchInAnyLetterCase) {
    std::vector<uint8_t> b = changedFile();
    // Bytes 4 to 15 are the 12 characters of "$saveconfig$"; the zero at 16 is left alone.
    for (size_t i = 4; i < 16; ++i) b[i] = uint8_t(std::toupper(b[i]));
    // The general record starts after the music and aircraft records. Their totals are read from
    // the file because the added strings made them longer than in a default file.
    const size_t gen = 45 + wordAt(b, 45) + wordAt(b, 45 + wordAt(b, 45));
    // One letter only, so a tag of mixed case is covered too.
    b[gen + 10] = uint8_t(std::toupper(b[gen + 10]));
    Settings s;
    EXPECT_EQ(s.readChain(b.data(), b.size()), 4);
    EXPECT_EQ(s.general().seaLevel, 77);
}

TEST(ConfigFile, ForeignSecondRecordKeepsDefaultsAndTheRestStillLoads) {
    std::vector<uint8_t> b = changedFile();
    b[45 + 4 + 6] = 'X';  // "$saveXonfigfilelist$"
    Settings s;
    // The total in front of the changed tag is intact, so the reader can step over the record to
    // the aircraft one. It still counts among the 4.
    EXPECT_EQ(s.readChain(b.data(), b.size()), 4);
    EXPECT_EQ(s.mp3List().maxFiles, 99);
    EXPECT_EQ(s.mp3List().files.entryCount(), 0);
    EXPECT_EQ(s.aircraft().trail, 0);
    EXPECT_EQ(s.general().seaLevel, 77);
}

TEST(ConfigFile, DamagedChainKeepsEarlierRecordsAndDefaultsAfter) {
    const std::vector<uint8_t> good = changedFile();
    // Offsets come from the undamaged file, before any case overwrites a total.
    const size_t mp3Total = size_t(wordAt(good, 45));
    const size_t air = 45 + mp3Total;
    const size_t gen = air + size_t(wordAt(good, air));
    struct Damage {
        const char* name;
        size_t cut;     // file length kept
        size_t wordAt;  // word to overwrite, or 0
        int32_t value;
        int recordsRead;
    };
    // Each case cuts the file, or keeps its length and falsifies one total. Two examples: the
    // aircraft total of 35 ends inside the image, which needs 25 + 24 = 49 bytes. The last music
    // total ends 5 bytes into the strings after the first list's 56-byte header, where
    // "C:\\m\\a.mp3" has 10 characters.
    const Damage cases[] = {
        {"empty file", 0, 0, 0, 0},
        {"cut inside the first total", 3, 0, 0, 0},
        {"cut inside the first record", 30, 0, 0, 0},
        {"cut inside the music image", 45 + 500, 0, 0, 1},
        {"cut inside the music file-list strings", 45 + 25 + 1068 + 57, 0, 0, 1},
        {"cut before the aircraft record", air, 0, 0, 2},
        {"cut inside the general record", gen + 100, 0, 0, 3},
        {"music total beyond the end", good.size(), 45, 1 << 30, 1},
        {"music total negative", good.size(), 45, -8, 1},
        {"music total inside its tag", good.size(), 45, 10, 1},
        {"aircraft total short of its image", good.size(), air, 4 + 21 + 10, 2},
        {"music record ends inside its file-list strings", good.size(), 45, 25 + 1068 + 56 + 5, 1},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> b(good.begin(), good.begin() + std::ptrdiff_t(d.cut));
        // 0 stands for no overwrite, so the first word of the file cannot be a target in this
        // table.
        if (d.wordAt) putWord(b, d.wordAt, d.value);
        Settings s;
        EXPECT_EQ(s.readChain(b.data(), b.size()), d.recordsRead);
        // The count includes the leading record, so music is loaded above 1, aircraft above 2 and
        // general above 3. A record that breaks off in its strings must leave no trace: maxFiles
        // stays 99 although its own word was complete.
        EXPECT_EQ(s.mp3List().maxFiles, d.recordsRead > 1 ? 321 : 99);
        EXPECT_EQ(s.mp3List().files.entryCount(), d.recordsRead > 1 ? 1 : 0);
        EXPECT_EQ(s.aircraft().trail, d.recordsRead > 2 ? 0 : 1);
        EXPECT_EQ(s.general().seaLevel, d.recordsRead > 3 ? 77 : 0);
        EXPECT_EQ(s.imageSize(), 28);
    }
}

TEST(ConfigFile, ImageSizeIsTheClassOwn) {
    std::vector<uint8_t> b = changedFile();
    // Offset 21 is the image start at 17 plus 4. One size is far too large and the other negative;
    // the reader must take neither over nor use them to find the next record.
    putWord(b, 21, 5000);         // Settings word 1
    putWord(b, 45 + 25 + 4, -3);  // Mp3ListSettings word 1
    Settings s;
    EXPECT_EQ(s.readChain(b.data(), b.size()), 4);
    EXPECT_EQ(s.imageSize(), 28);
    EXPECT_EQ(s.mp3List().imageSize(), 1068);
    EXPECT_EQ(s.mp3List().maxFiles, 321);
}

TEST(ConfigFile, UnterminatedMapNameIsCutToTheField) {
    std::vector<uint8_t> b = changedFile();
    const size_t gen = b.size() - 372 - 0;
    // changedFile's general record has an empty map list, so it is the last 372 bytes.
    for (size_t i = 0; i < 128; ++i) b[gen + 24 + 160 + i] = 'm';
    Settings s;
    s.readChain(b.data(), b.size());
    // The field is 128 bytes at image offset 160 and is filled to its end. Reading has to make
    // room for the terminating zero, which leaves 127 characters.
    EXPECT_EQ(std::strlen(s.general().terrainMap), 127u);
}

TEST(ConfigFile, SaveIsAtomicAndReportsFailure) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    Settings s;
    // Each path has 210 to 212 characters, about 127000 in all.
    for (int i = 0; i < 600; ++i) s.mp3List().files.addEntry("C:\\music\\" + std::string(200, 'a') + std::to_string(i));
    ASSERT_TRUE(s.saveFile(path));  // more than the 100000 bytes of a fixed buffer
    EXPECT_GT(std::filesystem::file_size(path), 120000u);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    Settings back;
    ASSERT_TRUE(back.loadFile(path));
    EXPECT_EQ(back.mp3List().files.entryCount(), 600);
    // The last entry shows that the end of the long list was not cut off.
    EXPECT_EQ(back.mp3List().files.entry(599), s.mp3List().files.entry(599));

    s.general().seaLevel = 3;
    ASSERT_TRUE(s.saveFile(path));  // over the existing file
    Settings replaced;
    replaced.loadFile(path);
    EXPECT_EQ(replaced.general().seaLevel, 3);
    // Back to 0 and saved, so that the 5 of the refused save further down would stand out.
    s.general().seaLevel = 0;
    ASSERT_TRUE(s.saveFile(path));

    // The folder "missing" does not exist, and saving reports that instead of creating it.
    EXPECT_FALSE(s.saveFile(dir.file("missing/config.ini")));
    // A replace that fails keeps the old file.
    class RefusingSteps : public FileSteps {
        // Writing really happens, so the ".new" file exists when the move is refused.
        bool writeFlushed(const std::string& p, const void* d, size_t n) const override {
            return standardFileSteps().writeFlushed(p, d, n);
        }
        // The only step that fails.
        bool moveOver(const std::string&, const std::string&) const override { return false; }
        // Removal is real, which lets the last check see whether the ".new" file was cleaned up.
        void remove(const std::string& p) const override { standardFileSteps().remove(p); }
    };
    class RefusingHost : public SettingsHost {
        const FileSteps& fileSteps() override {
            // Static because the returned reference must outlive the call.
            static const RefusingSteps steps;
            return steps;
        }
    } refusing;
    // Holds an empty file list, so the 600 entries read back below can only come from the old
    // file.
    Settings other(&refusing);
    other.general().seaLevel = 5;
    EXPECT_FALSE(other.saveFile(path));
    Settings again;
    again.loadFile(path);
    EXPECT_EQ(again.mp3List().files.entryCount(), 600);
    EXPECT_EQ(again.general().seaLevel, 0);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

namespace {

// Stands in for the registry and the folder calls: the fields set the answers, and the calls are
// recorded. Nothing outside the object is changed.
class FakeHost : public SettingsHost {
public:
    std::string installDir;
    bool haveValue = false;
    bool terminate = true;
    std::vector<std::string> madeCurrent;
    bool folderExists = true;
    int screenWrites = 0;

    bool readInstallDir(char* out, size_t capacity) override {
        if (!haveValue) return false;
        // Filling the buffer first means a missing terminator is followed by 'x' and not by a zero
        // that happens to be there.
        std::memset(out, 'x', capacity);
        const size_t n = std::min(installDir.size(), capacity);
        std::memcpy(out, installDir.data(), n);
        // A value as long as the buffer gets no zero even when terminate is set, because there is
        // no room for it.
        if (terminate && n < capacity) out[n] = '\0';
        return true;
    }
    // Records the path and answers with folderExists, but does not change the real current folder.
    bool makeCurrentFolder(const char* path) override {
        madeCurrent.push_back(path);
        return folderExists;
    }
    void writeScreenSettings() override { ++screenWrites; }
};

}  // namespace

TEST(ConfigFile, InstallDirBecomesTheDataFolderOnlyWhenUsable) {
    struct Case {
        const char* name;
        std::string value;
        bool have, terminate, exists;
        // Whether the value should end up in dataFolderPath.
        bool taken;
    };
    const Case cases[] = {
        {"usable", "C:\\Corvanel", true, true, true, true},
        {"missing", "", false, true, true, false},
        {"empty", "", true, true, true, false},
        {"folder does not exist", "C:\\Nowhere", true, true, false, false},
        {"longer than the data-folder path", std::string(256, 'd'), true, true, true, false},
        {"not terminated", std::string(260, 'e'), true, false, true, false},
    };
    const SavedGlobal<decltype(dataFolderPath)> restore(dataFolderPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known earlier path, so a refused value shows up as no change. It is set anew for each
        // case because a taken value replaces it.
        std::strcpy(dataFolderPath, "Z:\\start");
        FakeHost host;
        host.installDir = c.value;
        host.haveValue = c.have;
        host.terminate = c.terminate;
        host.folderExists = c.exists;
        Settings s(&host);
        s.load();
        EXPECT_STREQ(dataFolderPath, c.taken ? c.value.c_str() : "Z:\\start");
        EXPECT_EQ(s.general().seaLevel, 0);
    }
}

TEST(ConfigFile, SaveWritesTheScreenSettingsInTheDataFolder) {
    TempDir dir;
    FakeHost host;
    const SavedGlobal<decltype(dataFolderPath)> restore(dataFolderPath);
    std::strcpy(dataFolderPath, dir.path.string().c_str());
    Settings s(&host);
    const auto before = std::filesystem::current_path();
    // FakeHost only records the folder, so the test moves there itself. It moves back before
    // checking anything, so a failed check cannot leave later tests in a folder that TempDir
    // deletes.
    std::filesystem::current_path(dir.path);
    const bool saved = s.save();
    std::filesystem::current_path(before);
    EXPECT_TRUE(saved);
    EXPECT_EQ(host.screenWrites, 1);
    ASSERT_FALSE(host.madeCurrent.empty());
    EXPECT_EQ(host.madeCurrent.back(), dir.path.string());
    // Unchanged settings give exactly the default file, 45 + 1205 + 105 + 372 = 1727 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir.file("config.ini")), kDefaultSize);
}

TEST(ConfigFile, PreviewCoarsensTheTerrainButTheFileKeepsItsValues) {
    // The run mode is a global, and the loop leaves its last value in it.
    const SavedGlobal<int> restore(currentRunMode);
    for (int mode : {kModeConfigure, kModePreview, kModeFullScreen, kModeTest, kModeChangePassword}) {
        SCOPED_TRACE(mode);
        Settings s;
        s.general().terrainQuality = 3;
        s.general().treeAmount = 150;
        // Taken before applyRunMode, so it holds the user's values and not the coarser preview
        // ones.
        const std::vector<uint8_t> saved = s.writeChain();
        currentRunMode = mode;
        s.applyRunMode();
        EXPECT_EQ(s.general().terrainQuality, mode == kModePreview ? -1 : 3);
        EXPECT_EQ(s.general().treeAmount, mode == kModePreview ? 30 : 150);
        // Read while the run mode is still set: readChain alone does not coarsen anything, only
        // applyRunMode does.
        Settings fromFile;
        fromFile.readChain(saved.data(), saved.size());
        EXPECT_EQ(fromFile.general().terrainQuality, 3);
    }
}

TEST(ConfigFile, AircraftListsAfterLoadAndTheScanOfPacks) {
    FakeLister lister;
    lister.folders = {{"aircraft\\", {{"a.cu", false}, {"b.cu", false}}}};
    Settings writer;
    // "a" and "A" differ only in letter case, which separates the list kinds below.
    for (const char* n : {"a", "A", "b"}) writer.aircraft().aircraft.addEntry(n);
    const std::vector<uint8_t> b = writer.writeChain();
    Settings s(nullptr, &lister);
    s.readChain(b.data(), b.size());
    // Kind 2 gives file names and drops the one that differs only in case. Kind 3 gives file names
    // but keeps it, and kind 0 gives the entries as stored. Other kinds give null.
    EXPECT_EQ(splitNameList(s.aircraft().aircraftList(2)), (std::vector<std::string>{"a.cu", "b.cu"}));
    EXPECT_EQ(splitNameList(s.aircraft().aircraftList(3)), (std::vector<std::string>{"a.cu", "A.cu", "b.cu"}));
    EXPECT_EQ(splitNameList(s.aircraft().aircraftList(0)), (std::vector<std::string>{"a", "A", "b"}));
    for (int other : {1, 4, -1}) EXPECT_EQ(s.aircraft().aircraftList(other), nullptr) << other;
    // Reading the chain has already scanned the folder through the lister. The choices are "null"
    // and then the packs without their ending.
    EXPECT_EQ(s.aircraft().aircraft.allChoices(), (std::vector<std::string>{"null", "a", "b"}));
    // The map list holds no entries; its kinds are the same.
    const char* maps = s.general().mapList(2);
    ASSERT_NE(maps, nullptr);
    // An empty list is an empty string; null is kept for a kind that does not exist.
    EXPECT_EQ(maps[0], '\0');
    EXPECT_EQ(s.general().mapList(1), nullptr);
}
