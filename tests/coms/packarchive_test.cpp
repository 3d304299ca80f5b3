/*
 * Runs PackArchive against real files in a scratch folder: archives are built in memory, written
 * to disk, opened and then asked for names. A name is sought in the opened directory, then as a
 * plain file, then in the pack folder, and last through the global archiveFallbackHook; the result
 * code tells archive, file and hook apart. Most tests go through lookup, which wraps the find that
 * fills a FileBuffer, while the find into a caller's array is called directly, since it has its
 * own rules on length and offset. The hook outlives a test, so the fixture clears it.
 */
#include "coms/packarchive.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "coms/packwriter.h"
#include "tests/rig/scratchdir.h"

namespace {

std::vector<unsigned char> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<unsigned char> makePack(const std::vector<PackFile>& files) {
    std::vector<unsigned char> out;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(buildPackArchive(files, out));
    return out;
}

// The lookup's result, bytes and the NUL it promises after them.
struct Found {
    int result;
    std::string bytes;
};

// Checks the buffer rules on each call, whatever the test is about. A found file of no bytes still
// has a buffer, holding just the NUL, so empty() tells a miss from an empty file.
Found lookup(PackArchive& pack, const char* name) {
    FileBuffer file;
    const int r = pack.find(name, file);
    Found f{r, {}};
    if (r != kNotFound) {
        EXPECT_FALSE(file.empty());
        f.bytes.assign(file.data(), size_t(file.size()));
        EXPECT_EQ(file.data()[file.size()], 0) << name;
    } else {
        EXPECT_TRUE(file.empty()) << "nothing on a miss";
    }
    return f;
}

class PackArchiveTest : public ScratchDir {
protected:
    void TearDown() override {
        // The hook is a global; left set, it would answer lookups in the tests that follow.
        archiveFallbackHook = nullptr;
        ScratchDir::TearDown();
    }
};

TEST_F(PackArchiveTest, LookupOrderArchivePlainFilePackFolderHook) {
    // Some names are there twice on purpose: readme.txt in the archive and as a plain file,
    // plain.txt as a plain file and in the pack folder. The differing contents show which one was
    // taken.
    writeFile("pack.dat", makePack({{"CLOUDS.BMP", bytesOf("clouds")},
                                    {"readme.txt", bytesOf("help text")},
                                    {"dup.txt", bytesOf("first")},
                                    {"dup.txt", bytesOf("second")},
                                    {"empty.bin", {}}}));
    writeFile("readme.txt", "plain readme");
    writeFile("plain.txt", "plain file");
    writeFile("pack/only.txt", "in pack folder");
    writeFile("pack/plain.txt", "shadowed");

    // Static, so that the lambda can reach it without a capture.
    static std::string hookName;
    archiveFallbackHook = [](const char* name, FileBuffer& file) {
        // Recorded before the name is tested, so that a name the hook turns down is seen too.
        // Returning without an allocation leaves the buffer empty, which find reports as
        // kNotFound.
        hookName = name;
        if (std::strcmp(name, "unit.bin") != 0 || !file.allocate(3)) return;
        std::memcpy(file.data(), "unt", 3);
    };

    PackArchive pack;
    // Both dup.txt entries count, though a lookup reaches only the first.
    ASSERT_EQ(pack.open("pack.dat"), 5);
    const struct {
        const char* name;
        int result;
        const char* bytes;
    } cases[] = {
        {"pack\\clouds.bmp", kFoundInArchive, "clouds"},  // base name, case ignored
        {"some\\deep\\Clouds.Bmp", kFoundInArchive, "clouds"},
        {"README.TXT", kFoundInArchive, "help text"},  // archive before plain file
        {"dup.txt", kFoundInArchive, "first"},         // first entry of a name wins
        {"empty.bin", kFoundInArchive, ""},
        {"plain.txt", kFoundPlainFile, "plain file"},     // plain file before pack folder
        {"only.txt", kFoundPlainFile, "in pack folder"},  // "pack\" + name
        {"unit.bin", kFoundByHook, "unt"},
    };
    for (const auto& c : cases) {
        const Found f = lookup(pack, c.name);
        EXPECT_EQ(f.result, c.result) << c.name;
        EXPECT_EQ(f.bytes, c.bytes) << c.name;
    }
    EXPECT_EQ(lookup(pack, "pack\\missing.txt").result, kNotFound);
    // Holds only while the missing name is the last one looked up, since each call of the hook
    // overwrites hookName.
    EXPECT_EQ(hookName, "pack\\missing.txt") << "the hook gets the name as given";
    archiveFallbackHook = nullptr;
    EXPECT_EQ(lookup(pack, "unit.bin").result, kNotFound);
}

TEST_F(PackArchiveTest, CallerBufferTakesAtMostItsLengthAndANegativeLimitReadsNothing) {
    writeFile("plain.bin", "abcdefghij");
    archiveFallbackHook = [](const char* name, FileBuffer& file) {
        if (std::strcmp(name, "unit.bin") != 0 || !file.allocate(6)) return;
        std::memcpy(file.data(), "unit!!", 6);
    };
    // Never opened, so each name goes straight on to the plain files and the hook.
    PackArchive pack;
    const struct {
        const char* name;
        int max;
        int result;
        const char* want;  // the buffer afterwards
    } cases[] = {
        {"plain.bin", 4, kFoundPlainFile, "abcd...."},
        {"plain.bin", -1, kNotFound, "........"},  // a refusal, not "no limit"
        {"unit.bin", 4, kFoundByHook, "unit...."},
        {"unit.bin", -5, kNotFound, "........"},
        {"nowhere.txt", 8, kNotFound, "........"},
    };
    for (const auto& c : cases) {
        // Eight dots and a NUL. The dots left after "abcd" show that nothing is written past the
        // limit, not even a closing NUL.
        char mine[9] = "........";
        int length = 77;
        EXPECT_EQ(pack.find(c.name, mine, c.max, length), c.result) << c.name << " " << c.max;
        EXPECT_STREQ(mine, c.want) << c.name << " " << c.max;
        // The 77 is a marker: a miss must leave the caller's length alone. Both hits have more
        // than four bytes to give, so both report 4.
        EXPECT_EQ(length, c.result == kNotFound ? 77 : 4) << c.name << " " << c.max;
    }
}

// The length reported is what was really copied: from offset 8 of 10 bytes a limit of 4 gives 2,
// and offset 12, past the end, is still a hit with length 0.
TEST_F(PackArchiveTest, OffsetAndMaximumLengthIntoCallerBuffer) {
    writeFile("pack.dat", makePack({{"data.bin", bytesOf("0123456789")}}));
    writeFile("plain.bin", "abcdefghij");
    PackArchive pack;
    ASSERT_EQ(pack.open("pack.dat"), 1);
    const struct {
        const char* name;
        int offset, max;
        const char* want;
    } cases[] = {
        {"data.bin", 0, 4, "0123"}, {"data.bin", 8, 4, "89"},   {"data.bin", 12, 4, ""},
        {"plain.bin", 0, 3, "abc"}, {"plain.bin", 7, 5, "hij"},
    };
    for (const auto& c : cases) {
        char space[16] = {};
        int length = -1;
        EXPECT_NE(pack.find(c.name, space, c.max, length, c.offset), kNotFound);
        EXPECT_EQ(std::string(space, size_t(length)), c.want) << c.name << " @" << c.offset;
    }
}

TEST_F(PackArchiveTest, SignatureFoundAtAnyOffset) {
    // The borders tried are 1 MiB + 24 and, one MiB on, 2 MiB + 24. The signature starts 12 bytes
    // before the first and 5 bytes before the second, so it is split by each.
    constexpr size_t kWindow = (1u << 20) + 24;
    const std::vector<unsigned char> archive = makePack({{"a.txt", bytesOf("found")}});
    // Prefix sizes: none, a few bytes, across the first and second window
    // borders, right after the first window, deep into the file.
    const size_t prefixes[] = {0, 7, kWindow - 12, kWindow, (2u << 20) + 24 - 5, (3u << 20) + 5};
    for (const size_t prefix : prefixes) {
        std::vector<unsigned char> file(prefix, 0x5a);
        // One matching byte 30 bytes ahead of the real signature must not end the search or make
        // it skip the true start. Prefixes of 0 and 7 have no room for it.
        if (prefix > 30) file[prefix - 30] = kPackSignature[0];  // a false start
        file.insert(file.end(), archive.begin(), archive.end());
        writeFile("pack.dat", file);
        PackArchive pack;
        EXPECT_EQ(pack.open("pack.dat"), 1) << "prefix " << prefix;
        // Reading the bytes back shows that entry data is found relative to where the archive
        // starts, not to the start of the file.
        const Found f = lookup(pack, "a.txt");
        EXPECT_EQ(f.result, kFoundInArchive) << "prefix " << prefix;
        EXPECT_EQ(f.bytes, "found") << "prefix " << prefix;
    }
}

TEST_F(PackArchiveTest, NoArchiveInShortOrForeignFiles) {
    const std::vector<unsigned char> files[] = {
        {},
        std::vector<unsigned char>(kPackSignature, kPackSignature + 23),
        std::vector<unsigned char>(kPackSignature, kPackSignature + 24),  // no header after it
        std::vector<unsigned char>(3000, 0x41),
    };
    for (const auto& bytes : files) {
        writeFile("pack.dat", bytes);
        PackArchive pack;
        EXPECT_EQ(pack.open("pack.dat"), 0) << bytes.size();
        EXPECT_EQ(pack.entryCount(), 0);
    }
    PackArchive pack;
    EXPECT_EQ(pack.open("no such file.dat"), 0);
}

TEST_F(PackArchiveTest, DamagedDirectoryMeansNoArchive) {
    // Writes the low byte first: -2 becomes FE FF FF FF. The shift is done unsigned so that the
    // sign does not matter.
    auto le32 = [](std::vector<unsigned char>& v, size_t at, int32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(uint32_t(x) >> (8 * i));
    };
    const std::vector<unsigned char> good = makePack({{"a.txt", bytesOf("abc")}, {"b.txt", bytesOf("defg")}});
    const size_t e1 = kPackHeaderSize + kPackEntrySize;  // second entry
    // A cut of 0 means the four bytes at "at" are overwritten with the value; any other cut drops
    // that many bytes from the end instead. Several values are off by just one: count 3 for two
    // entries, size 5 for the four bytes of b.txt.
    const struct {
        const char* what;
        size_t at;
        int32_t value;
        size_t cut;
    } cases[] = {
        {"negative count", 32, -1, 0},
        {"count past the file", 32, 3, 0},
        {"count past the directory limit", 32, kPackMaxEntries + 1, 0},
        {"negative offset", e1 + 72, -2, 0},
        {"offset past the data", e1 + 72, 100, 0},
        {"negative size", e1 + 76, -1, 0},
        {"size past the data", e1 + 76, 5, 0},
        {"data cut short", 0, 0, 2},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> bad = good;
        if (c.cut) {
            bad.resize(bad.size() - c.cut);
        } else {
            le32(bad, c.at, c.value);
        }
        writeFile("pack.dat", bad);
        // Has the same name as an archived entry, so an answer from the archive would show that
        // part of a refused directory was kept.
        writeFile("a.txt", "plain");
        PackArchive pack;
        EXPECT_EQ(pack.open("pack.dat"), 0) << c.what;
        EXPECT_EQ(lookup(pack, "a.txt").result, kFoundPlainFile) << c.what;
    }
    std::vector<unsigned char> unterminated = good;
    // Fills the whole name field, so that no NUL is left to end the name within it.
    std::memset(&unterminated[kPackHeaderSize], 'x', kPackEntryNameSize);
    writeFile("pack.dat", unterminated);
    PackArchive pack;
    EXPECT_EQ(pack.open("pack.dat"), 0) << "name without NUL";
}

// A successful open replaces the directory rather than adding to it, so one.txt is gone. A failed
// one returns 0 yet leaves the earlier archive usable, so 0 does not mean that the object is
// empty.
TEST_F(PackArchiveTest, ReopenReplacesDirectoryFailedOpenKeepsIt) {
    writeFile("one.dat", makePack({{"one.txt", bytesOf("1")}}));
    writeFile("two.dat", makePack({{"two.txt", bytesOf("22")}, {"x.txt", bytesOf("x")}}));
    writeFile("none.dat", "no archive here");
    PackArchive pack;
    ASSERT_EQ(pack.open("one.dat"), 1);
    ASSERT_EQ(pack.open("two.dat"), 2);
    EXPECT_EQ(lookup(pack, "one.txt").result, kNotFound);
    EXPECT_EQ(pack.open("none.dat"), 0);
    EXPECT_EQ(lookup(pack, "two.txt").bytes, "22");
}

// The name field ends at byte 72, where the entry's offset begins, and has to hold the NUL too: 71
// letters fit, 72 do not.
TEST(PackWriter, RefusesNamesThatDoNotFit) {
    std::vector<unsigned char> out;
    EXPECT_FALSE(buildPackArchive({{std::string(72, 'a'), {}}}, out));
    EXPECT_TRUE(buildPackArchive({{std::string(71, 'a'), {}}}, out));
}

}  // namespace

TEST_F(PackArchiveTest, FileTooLargeForMemoryIsNotFound) {
    // Only a 32-bit process is sure to have no room for it.
    if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit process may hold the bytes";
    writeFile("huge.bin", "x");
    // 1 MiB short of 2 GiB, so the size still fits a signed 32-bit int and it is the memory that
    // runs out, not the number.
    std::filesystem::resize_file("huge.bin", 0x7ff00000u);  // sparse: costs no disk
    PackArchive pack;
    FileBuffer file;
    EXPECT_EQ(pack.find("huge.bin", file), kNotFound);
    EXPECT_TRUE(file.empty());
    char small[4];
    int length = 0;
    // The caller's array needs no room for the whole file, so the same name is found and its first
    // four bytes are delivered.
    EXPECT_EQ(pack.find("huge.bin", small, int(sizeof small), length), kFoundPlainFile);
    EXPECT_EQ(length, 4);
}
