// The playlist built from the music-list record, against a fake folder lister.
#include "source/configfilelist.h"
#include "tests/coms/fakelistbox.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// The record is given pointers to the lister and the generator, so both are declared before it and
// destroyed after it. Each new fixture starts the generator at seed 1, which makes the draws
// worked out in the tests repeatable.
struct Fixture {
    FakeLister lister;
    CrtRandom random{1};
    Mp3ListSettings record{&lister, &random};

    Fixture() {
        lister.folders = {
            {"C:\\d0", {{"a.mp3", false}, {"b.mp3", false}, {"p.bmp", false}, {"n.txt", false}}},
            {"C:\\d1", {{"c.mp3", false}}},
            {"C:\\d2", {{"d.mp3", false}, {"q.bmp", false}}},
        };
        for (const char* d : {"C:\\d0", "C:\\d1", "C:\\d2"}) record.directories.addEntry(d);
        for (const char* f : {"C:\\f0.mp3", "C:\\f1.mp3"}) record.files.addEntry(f);
        record.randomOrder = 0;
        record.maxFiles = 5;
        record.directoryIndices[0] = 0;
        record.directoryIndices[1] = 2;
        record.directoryIndices[2] = 7;  // no such directory any more
    }
    // For runs that should give a list. Null means no playlist at all, so the tests expecting it
    // call buildPlaylist directly.
    Names build() {
        std::unique_ptr<char[]> list = record.buildPlaylist();
        EXPECT_NE(list, nullptr);
        return splitNameList(list.get());
    }
};

const Names kD0 = {"C:\\d0\\a.mp3", "C:\\d0\\b.mp3"}, kD1 = {"C:\\d1\\c.mp3"}, kD2 = {"C:\\d2\\d.mp3"};
const std::string kP = "C:\\d0\\p.bmp", kQ = "C:\\d2\\q.bmp";

Names cat(std::initializer_list<Names> parts) {
    Names out;
    for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(Playlist, EachModeTakesItsSongs) {
    // Draws after srand(1): 41, 18467, 6334. A draw from n takes position n * r / 32768.
    const Names files = {"C:\\f0.mp3", "C:\\f1.mp3"};
    // The songs of the chosen directories come first and their pictures after them, both in the
    // order drawn. d1 has no picture, and "n.txt" counts as neither.
    const Names allDirs = cat({kD0, kD2, kD1, {kP, kQ}});  // drawn d0, d2, d1
    struct Case {
        int mode;
        Names songs;
        int modeAfter;
    };
    // Directories are drawn without replacement, and mode 4 stops after two. Modes 5, 6 and 7 look
    // alike here because there are just three directories to draw. Mode 0 draws a mode first and
    // writes it to playMode, so the record no longer holds 0 afterwards.
    const Case cases[] = {
        {0, cat({kD0, kD2, {kP, kQ}}), 2},  // 1 + (41 & 7) = 2: the saved selection
        {1, files, 1},
        {2, cat({kD0, kD2, {kP, kQ}}), 2},
        {3, cat({kD0, {kP}}), 3},           // 3 * 41 / 32768 = 0
        {4, cat({kD0, kD2, {kP, kQ}}), 4},  // then 2 * 18467 / 32768 = 1 of {d1, d2}
        {5, allDirs, 5},
        {6, allDirs, 6},
        {7, allDirs, 7},
        {8, cat({allDirs, files}), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Fixture f;
        f.record.playMode = c.mode;
        EXPECT_EQ(f.build(), c.songs);
        EXPECT_EQ(f.record.playMode, c.modeAfter);
    }
}

TEST(Playlist, RandomOrderDrawsUpToTheMaximum) {
    Fixture f;
    f.record.files.clear(nullptr);
    for (int i = 0; i < 5; ++i) f.record.files.addEntry("f" + std::to_string(i));
    f.record.playMode = 1;
    // Mode 1 needs no draw for directories, so the first one, 41, already picks a song. The third
    // pick reaches the maximum and leaves f2 and f4 out.
    f.record.randomOrder = 1;
    f.record.maxFiles = 3;
    // 5 * 41 >> 15 = 0; 4 * 18467 >> 15 = 2 of {f1..f4}; 3 * 6334 >> 15 = 0 of {f1, f2, f4}.
    EXPECT_EQ(f.build(), (Names{"f0", "f3", "f1"}));
    f.record.randomOrder = 0;
    EXPECT_EQ(f.build().size(), 5u);  // the maximum holds only for random order
}

TEST(Playlist, FallsBackToTheFileListAndEndsWhereItShould) {
    Fixture off;
    off.record.playerOn = 0;
    EXPECT_EQ(off.record.buildPlaylist(), nullptr);
    Fixture bad;
    bad.record.playMode = 9;
    EXPECT_EQ(bad.record.buildPlaylist(), nullptr);

    Fixture noDirs;
    noDirs.record.directories.clear(nullptr);
    noDirs.record.playMode = 0;
    EXPECT_EQ(noDirs.build(), (Names{"C:\\f0.mp3", "C:\\f1.mp3"}));

    Fixture tooMany;
    for (int i = 0; i < 5000; ++i) tooMany.record.directories.addEntry("C:\\x" + std::to_string(i));
    tooMany.record.playMode = 3;
    // With 5003 directories mode 3 neither draws nor lists one; the file list is used instead.
    EXPECT_EQ(tooMany.build(), (Names{"C:\\f0.mp3", "C:\\f1.mp3"}));
    EXPECT_TRUE(tooMany.lister.calls.empty());

    Fixture nothing;
    nothing.record.files.clear(nullptr);
    nothing.record.playMode = 1;
    std::unique_ptr<char[]> empty = nothing.record.buildPlaylist();
    ASSERT_NE(empty, nullptr);
    // An empty playlist is still a buffer, holding its closing NUL at the start. That keeps it
    // apart from null, the answer when the player is off or the mode is unknown, such as 9.
    EXPECT_EQ(empty[0], '\0');

    // An unlistable directory gives nothing; the others still count.
    Fixture gone;
    gone.lister.folders.erase(gone.lister.folders.begin());
    gone.record.playMode = 2;
    EXPECT_EQ(gone.build(), cat({kD2, {kQ}}));
}

TEST(Playlist, CollectionStopsAtTheTwoMegabyteBuffer) {
    Fixture f;
    std::vector<DirectoryEntry> big;
    // Counting from 10000 keeps the number at five digits, so each name has 240 + 5 + 4 = 249
    // characters and one division tells how many fit.
    for (int i = 0; i < 9000; ++i) big.push_back({std::string(240, 's') + std::to_string(10000 + i) + ".mp3", false});
    f.lister.folders = {{"C:\\big", big}};
    f.record.directories.clear(nullptr);
    f.record.directories.addEntry("C:\\big");
    std::unique_ptr<char[]> list = f.record.collectFiles({"C:\\big"}, 1, &f.record.files.allEntries());
    const Names songs = splitNameList(list.get());
    // Each song takes 7 + 249 + 1 = 257 bytes, with one closing NUL: 8160
    // fit, leaving 31 bytes, in which both short file-list entries still fit.
    const size_t fitting = size_t((Mp3ListSettings::kCollectBufferSize - 1) / 257);
    ASSERT_EQ(songs.size(), fitting + 2);
    EXPECT_EQ(songs[fitting - 1], "C:\\big\\" + big[fitting - 1].name);
    // Songs that no longer fit do not keep later, shorter names out: each file-list entry takes 9
    // + 1 = 10 bytes, so both use 20 of the 31 left.
    EXPECT_EQ(songs[fitting], "C:\\f0.mp3");
}
