// Loading and saving "config.ini" and the view state with every file open,
// read and write failing in turn: a load ends with the file's values or with
// the defaults, a save with the new file or with the old one untouched. And
// the folder scans of the settings with every listing failing in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "source/config.h"
#include "source/configaircraft.h"
#include "source/configgeneral.h"
#include "tests/coms/fakelistbox.h"
#include "source/saverapp_viewstate.h"
#include "tests/rig/faultplan.h"

namespace {

namespace fs = std::filesystem;

// The test name is part of the folder name, so tests of one run work in separate folders and can
// look at the whole folder to see what a save left behind.
class SettingsFaults : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("cvsettingsfaults-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of a run that ended before TearDown would otherwise be found by expectOnly.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const char* name) const { return (dir_ / name).string(); }
    // A file that cannot be opened gives an empty vector, so a missing file differs from the
    // non-empty bytes the tests expect.
    static std::vector<uint8_t> bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        // The unnamed stream is closed at the end of this statement, so the bytes are written out
        // before the next one runs.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Nothing but the file itself is left in the folder.
    void expectOnly(const char* name) const {
        // An empty folder passes too, as the loop then has no rounds; the callers compare the
        // file's bytes first, which shows that it is there.
        for (const auto& item : fs::directory_iterator(dir_)) EXPECT_EQ(item.path().filename(), name);
    }

    fs::path dir_;
};

// Changes a value in two separate sections, so that a load which took in just one of them shows
// up.
std::vector<uint8_t> changedChain(int maxFiles) {
    Settings s;
    s.mp3List().maxFiles = maxFiles;
    s.general().seaLevel = 77;
    return s.writeChain();
}

}  // namespace

TEST_F(SettingsFaults, LoadingEndsWithTheFileOrTheDefaults) {
    const std::string path = file("config.ini");
    put(path, changedChain(321));
    const int defaultMaxFiles = Settings().mp3List().maxFiles;
    runFaultPlan("settings load", {FaultKind::kFileOpen, FaultKind::kFileRead}, [&] {
        // A fresh object per round, so nothing loaded in an earlier round can pass for this one's
        // result.
        Settings s;
        const bool loaded = s.loadFile(path);
        // Tested both ways: a fault has to be reported, and a round without one has to succeed.
        EXPECT_EQ(loaded, !faultInjected());
        EXPECT_EQ(s.mp3List().maxFiles, loaded ? 321 : defaultMaxFiles);
        EXPECT_EQ(s.general().seaLevel, loaded ? 77 : Settings().general().seaLevel);
    });
}

TEST_F(SettingsFaults, SavingLeavesTheNewFileOrTheOldOne) {
    const std::string path = file("config.ini");
    const std::vector<uint8_t> old = changedChain(5);
    runFaultPlan("settings save", {FaultKind::kFileWrite}, [&] {
        // A round that saved has replaced the file, so the old bytes are put back before the next
        // attempt.
        put(path, old);
        Settings s;
        s.mp3List().maxFiles = 6;
        const bool saved = s.saveFile(path);
        EXPECT_EQ(saved, !faultInjected());
        EXPECT_EQ(bytesOf(path), saved ? s.writeChain() : old);
        expectOnly("config.ini");
    });
}

TEST_F(SettingsFaults, ViewStateReadsWholeOrNotAtAllAndWritesInOneStep) {
    const std::string path = file(kViewStateFileName);
    // Length and fill byte both differ, so a cut-off or half overwritten file equals neither of
    // the two.
    const std::vector<uint8_t> old(300, 0x5a), fresh(400, 0xa5);
    put(path, old);
    runFaultPlan("view state read", {FaultKind::kFileOpen, FaultKind::kFileRead}, [&] {
        // Starts with content, so a failed read has to empty the vector and not just leave it
        // alone.
        std::vector<uint8_t> got{1, 2, 3};
        const bool read = readViewStateFile(path.c_str(), got);
        EXPECT_EQ(read, !faultInjected());
        EXPECT_EQ(got, read ? old : std::vector<uint8_t>{});
    });
    runFaultPlan("view state write", {FaultKind::kFileWrite}, [&] {
        put(path, old);
        const bool written = writeViewStateFile(path.c_str(), fresh.data(), fresh.size(), standardFileSteps());
        EXPECT_EQ(written, !faultInjected());
        EXPECT_EQ(bytesOf(path), written ? fresh : old);
        expectOnly(kViewStateFileName);
    });
}

TEST(SettingsScanFaults, AFolderThatCannotBeListedOffersOnlyTheFixedChoices) {
    FakeLister lister;
    lister.folders = {{"tem\\", {{"alps.tem", false}, {"dunes.hgt", false}}},
                      {"aircraft\\", {{"hawk.cu", false}, {"kite.cu", false}}}};
    // The fixed choices come first, then the listed files in order; maps keep their extension,
    // while "hawk.cu" becomes "hawk".
    const std::vector<std::string> maps{"random", "bmp", "alps.tem", "dunes.hgt"}, packs{"null", "hawk", "kite"};
    runFaultPlan("settings scans", {FaultKind::kFolderList}, [&] {
        GeneralSettings general(&lister);
        general.scanMaps();
        AircraftSettings aircraft(&lister);
        aircraft.scanPacks();
        const std::vector<std::string> gotMaps = general.maps.allChoices(), gotPacks = aircraft.aircraft.allChoices();
        // Exact results for a round without a fault; the looser checks below would also pass if
        // the scans found nothing at all.
        if (!faultInjected()) {
            EXPECT_EQ(gotMaps, maps);
            EXPECT_EQ(gotPacks, packs);
        }
        // A fault may hit one scan and spare the other, so each list is judged by itself:
        // complete, or cut to its fixed start. "random", "bmp", "alps.tem" would fail as a
        // half-read folder.
        EXPECT_TRUE(gotMaps == maps || gotMaps == std::vector<std::string>(maps.begin(), maps.begin() + 2));
        EXPECT_TRUE(gotPacks == packs || gotPacks == std::vector<std::string>(packs.begin(), packs.begin() + 1))
            << ::testing::PrintToString(gotPacks);
    });
}
