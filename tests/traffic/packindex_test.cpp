/*
 * Checks how packs of named items are found and read: inside a larger file, as a separate
 * texpk.dat, from memory, and as a sub-pack inside another file. Most tests build a sound image
 * with packImage, overwrite single header or entry words, then either write the bytes into the
 * fixture's data folder or hand them over directly. The damaged images pin down what is refused
 * outright, what is cut to size and what leaves just one item unreadable. The last test joins the
 * pieces and fixes the order in which a name is looked up among loose files, sub-packs and the
 * pack.
 */
#include "traffic/packindex.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "tests/traffic/trafficfixtures.h"
#include "traffic/modellibrary.h"
#include "traffic/unittypelibrary.h"

namespace {

using fixtures::bytesOf;
using fixtures::packImage;

// Stores v low byte first, so 0x0102 becomes 02 01 00 00. Nothing checks the range: at + 3 must
// lie inside b.
void putWord(ByteBuffer& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// The program file's bytes with its debug sections blanked (ELF and PE):
// their offsets and references can spell the magic by chance, while the code
// and data the program runs must not hold it.
std::vector<char> withoutDebugSections(std::vector<char> image) {
    // Reads a little-endian number by going from the highest byte down: the bytes 34 12 give 0x12,
    // then 0x1234. A read that leaves the image yields 0. The length is compared with what remains
    // after at, because at + bytes could wrap around for a huge offset taken from the file.
    const auto word = [&image](uint64_t at, int bytes) -> uint64_t {
        if (at > image.size() || image.size() - at < uint64_t(bytes)) return 0;
        uint64_t v = 0;
        for (int k = bytes - 1; k >= 0; --k) v = v << 8 | uint8_t(image[size_t(at) + size_t(k)]);
        return v;
    };
    // Stops at a NUL, at the end of the image or after 64 characters, so a bad offset gives a
    // short or empty name.
    const auto nameAt = [&image](uint64_t at) {
        std::string n;
        while (at < image.size() && image[size_t(at)] && n.size() < 64) n += image[size_t(at++)];
        return n;
    };
    // Zeroes the range in place and keeps the image's length, so all other file offsets stay
    // valid. The size is clamped to the bytes left, and a start past the end does nothing.
    const auto blank = [&image](uint64_t at, uint64_t size) {
        if (at >= image.size()) return;
        std::fill_n(image.begin() + std::ptrdiff_t(at), size_t(std::min<uint64_t>(size, image.size() - at)), '\0');
    };
    // Accepts 64-bit ELF, whose class byte is 2; the field offsets below hold for that class
    // alone. The literal is split after \x7f because the E of ELF is a hex digit and would
    // otherwise be taken into the escape.
    if (image.size() > 0x40 && std::memcmp(image.data(),
                                           "\x7f"
                                           "ELF\x02",
                                           5) == 0) {
        // From the ELF header: the file offset of the section table, the size of one section
        // header and their number.
        const uint64_t sections = word(0x28, 8), entry = word(0x3A, 2), count = word(0x3C, 2);
        // Word 0x3E is the index of the section that holds the section names; 0x18 into that
        // section's header is its file offset.
        const uint64_t names = word(sections + word(0x3E, 2) * entry + 0x18, 8);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t h = sections + i * entry;
            // A section header starts with the 4-byte offset of its name in the name table; its
            // file offset is at 0x18 and its size at 0x20.
            if (nameAt(names + word(h, 4)).starts_with(".debug")) blank(word(h + 0x18, 8), word(h + 0x20, 8));
        }
    } else if (image.size() > 0x40 && image[0] == 'M' && image[1] == 'Z') {
        // The DOS header keeps the position of the PE signature at 0x3C; the offsets below count
        // from that signature.
        const uint64_t pe = word(0x3C, 4);
        // The COFF string table follows directly after the symbol table, whose records take 18
        // bytes each.
        const uint64_t strings = word(pe + 12, 4) + word(pe + 16, 4) * 18;
        // Section headers begin after the 4-byte signature, the 20-byte COFF header and the
        // optional header, whose size is at pe + 20.
        const uint64_t count = word(pe + 6, 2), first = pe + 24 + word(pe + 20, 2);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t h = first + i * 40;
            // A name of exactly 8 characters has no NUL in its field, so nameAt would run on into
            // the next field; the cut drops that tail.
            std::string name = nameAt(h).substr(0, 8);
            // Longer names are stored as a slash and a decimal offset: "/4" stands for the name 4
            // bytes into the string table.
            if (name.starts_with("/")) name = nameAt(strings + std::strtoull(name.c_str() + 1, nullptr, 10));
            // Raw data position is at 20 and raw size at 16, the reverse of the order blank takes
            // them in.
            if (name.starts_with(".debug")) blank(word(h + 20, 4), word(h + 16, 4));
        }
    }
    return image;
}

// Entry k's fields inside a pack image.
size_t entryField(int k, int field) { return kPackIndexHeaderSize + size_t(k) * kPackIndexEntrySize + 16 + 4 * field; }

// Built once and shared by reference, so a test that wants a damaged pack must change a copy.
const ByteBuffer& validPack() {
    static const ByteBuffer p = packImage({{"a.bmp", bytesOf("alpha")}, {"b.bmp", bytesOf("beta")}});
    return p;
}

// A file of filler bytes (never the magic's first byte) with packs placed in it.
struct Placed {
    // Must be below the file size passed to scan(), which subtracts it as an unsigned number.
    size_t offset;
    ByteBuffer bytes;
};

// Runs the scan on real files, since scanForPack takes an open FILE and reports the position
// through its second argument.
class ScanTest : public fixtures::DataFolder {
protected:
    // Folds both results of scanForPack into one number: the pack's offset in the file, or -1 when
    // none was found.
    long scan(const std::vector<Placed>& placed, size_t size) {
        ByteBuffer file(size, 0x20);
        for (const Placed& p : placed) {
            // Copies only the part that fits, which lets a case cut a pack short simply by
            // choosing a smaller file size.
            std::memcpy(&file[p.offset], p.bytes.data(), std::min(p.bytes.size(), size - p.offset));
        }
        write("scan.bin", file);
        std::FILE* f = std::fopen(path("scan.bin").c_str(), "rb");
        EXPECT_NE(f, nullptr);
        long at = -1;
        const int found = PackIndex::scanForPack(f, at);
        std::fclose(f);
        return found ? at : -1;
    }
};

// Each decoy carries the right magic but breaks one rule. With a sound pack placed behind it, the
// case shows that the scan rejects the decoy and goes on searching.
TEST_F(ScanTest, FindsTheFirstPackWhoseHeaderDirectoryAndEntriesFit) {
    ByteBuffer gap = validPack();  // a gap between the two items
    // The second item holds the 4 bytes of "beta" and belongs at size - 4, right where "alpha"
    // ends. Starting at size - 3 leaves one byte that no item covers.
    putWord(gap, entryField(1, 0), uint32_t(validPack().size() - 3));
    ByteBuffer shortTotal = validPack();  // chains, but ends before the total
    putWord(shortTotal, 4, uint32_t(validPack().size() + 1));
    ByteBuffer tooMany = validPack();
    // The limit itself is already too many: 1000 entries are refused, while the 999 of the largest
    // pack below are accepted.
    putWord(tooMany, 8, kPackScanEntryLimit);
    ByteBuffer tooBig = validPack();
    putWord(tooBig, 4, kPackScanLimit);
    ByteBuffer insideDirectory = validPack();  // chained items that start in the entry table
    // Offset 12 is the first byte after the header, so the item covers the entry table. Its length
    // makes it end at size - 4, where the second item starts; the chain is therefore unbroken and
    // only the start position gives the decoy away.
    putWord(insideDirectory, entryField(0, 0), 12);
    putWord(insideDirectory, entryField(0, 1), uint32_t(validPack().size() - 12 - 4));
    const ByteBuffer empty = packImage({});
    std::vector<PackItem> many;
    // One item below the limit, with a single byte each, to keep the file small.
    for (int i = 0; i < int(kPackScanEntryLimit) - 1; ++i) many.push_back({"i" + std::to_string(i), {uint8_t(i)}});
    const ByteBuffer largest = packImage(many);
    const ByteBuffer magicOnly(validPack().begin(), validPack().begin() + 4);

    // This is 152 * 65536 - 1, the last byte of a 64 KiB block, so the position one past it opens
    // a new block.
    constexpr size_t kLast = 9961471;  // the last candidate position
    const ByteBuffer& v = validPack();
    // Columns are the description, the packs placed, the file size and the expected offset. Around
    // the border at 65536, a pack at 65530 has 6 header bytes in front of it and the rest behind,
    // while one at 65524 has its whole 12-byte header in front and its directory behind.
    const std::tuple<const char*, std::vector<Placed>, size_t, long> cases[] = {
        {"nothing", {}, 200000, -1},
        {"offset 0", {{0, v}}, 1000, 0},
        {"a file that is just the pack", {{0, v}}, v.size(), 0},
        {"header across the block border", {{65530, v}}, 140000, 65530},
        {"directory across the block border", {{65524, v}}, 140000, 65524},
        {"pack ends the file", {{70000, v}}, 70000 + v.size(), 70000},
        {"pack cut by the file's end", {{70000, v}}, 70000 + v.size() - 1, -1},
        {"empty pack", {{300, empty}}, 1000, 300},
        {"999 entries", {{131072 + 5, largest}}, 131072 + 5 + largest.size(), 131072 + 5},
        {"gap decoy, then a pack", {{100, gap}, {5000, v}}, 10000, 5000},
        {"short total decoy, then a pack", {{100, shortTotal}, {70000, v}}, 80000, 70000},
        {"1000 entries decoy", {{0, tooMany}, {2000, v}}, 3000, 2000},
        {"10,000,000 bytes decoy", {{0, tooBig}, {2000, v}}, 3000, 2000},
        {"items in the directory decoy", {{10, insideDirectory}, {2000, v}}, 3000, 2000},
        {"magic alone at the end", {{996, magicOnly}}, 1000, -1},
        {"at the last position", {{kLast, v}}, kLast + v.size(), long(kLast)},
        {"one past the last position", {{kLast + 1, v}}, kLast + 1 + v.size(), -1},
    };
    for (const auto& [what, placed, size, want] : cases) EXPECT_EQ(scan(placed, size), want) << what;
}

// A program searches its own file for an embedded pack, so magic bytes among its own code or data
// could be taken for one.
TEST_F(ScanTest, TheProgramsOwnFileHoldsNoPack) {
#ifdef _WIN32
    const std::vector<std::string> programs = {std::string(CORVANEL_BUILD_DIR) + "/test_traffic.exe",
                                               std::string(CORVANEL_BUILD_DIR) + "/bin/corvanel.scr"};
#else
    const std::vector<std::string> programs = {"/proc/self/exe"};
#endif
    // Obtained by a call, not written out here: on Linux the file searched is this very test
    // program, and a literal could put the bytes into it.
    const uint32_t magic = packIndexMagic();
    const uint8_t magicBytes[4] = {uint8_t(magic), uint8_t(magic >> 8), uint8_t(magic >> 16), uint8_t(magic >> 24)};
    // Counts the files that could be opened, so that the test cannot pass by skipping them all.
    int checked = 0;
    for (const std::string& program : programs) {
        std::ifstream in(program, std::ios::binary);
        if (!in) continue;  // the saver is built in the cross tree only
        ++checked;
        const std::vector<char> image =
            withoutDebugSections({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        // The view carries its length, so the search does not stop at the many zero bytes of a
        // program image.
        const std::string_view bytes(image.data(), image.size());
        EXPECT_EQ(bytes.find(std::string_view(reinterpret_cast<const char*>(magicBytes), 4)), std::string_view::npos)
            << program;
        // The scan gets the file as it is on disk, debug sections included. Should those spell the
        // magic by chance, the checks behind the magic still have to reject it.
        std::FILE* f = std::fopen(program.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        long at = -1;
        EXPECT_EQ(PackIndex::scanForPack(f, at), 0) << program << " at " << at;
        std::fclose(f);
        // The data folder is empty here, so there is no texpk.dat to fall back on and the count
        // has to be 0.
        const PackIndex index(program.c_str(), folder);
        EXPECT_EQ(index.count(), 0);
    }
    EXPECT_GE(checked, 1);
}

class PackIndexTest : public fixtures::DataFolder {};

// Both packs hold a skin.bmp with different text, so the length read tells the source: 13 bytes
// from the program, 10 from texpk.dat.
TEST_F(PackIndexTest, EmbeddedPackIsCopiedAndTexpkIsTheFallback) {
    ByteBuffer program(5000, 0x20);
    const ByteBuffer embedded = packImage({{"skin.bmp", bytesOf("embedded skin")}, {"Other.jpg", bytesOf("jpg")}});
    program.insert(program.end(), embedded.begin(), embedded.end());
    // Bytes behind the pack must not matter: its end comes from its own total, not from the end of
    // the file.
    program.resize(program.size() + 777, 0x20);
    write("program.exe", program);
    write("texpk.dat", packImage({{"skin.bmp", bytesOf("texpk skin")}}));

    PackIndex inProgram(path("program.exe").c_str(), folder);
    EXPECT_EQ(inProgram.mode(), kPackIndexEmbedded);
    EXPECT_EQ(inProgram.count(), 2);
    ByteBuffer out;
    EXPECT_EQ(inProgram.read(out, "SKIN.BMP"), 13);
    EXPECT_EQ(out, bytesOf("embedded skin"));
    EXPECT_EQ(inProgram.read(out, "other.jpg"), 3);

    write("plain.exe", ByteBuffer(3000, 0x20));
    PackIndex fallback(path("plain.exe").c_str(), folder);
    EXPECT_EQ(fallback.mode(), kPackIndexFile);
    EXPECT_EQ(fallback.read(out, "skin.bmp"), 10);
    EXPECT_EQ(out, bytesOf("texpk skin"));

    // With no program name the index stays empty, although texpk.dat is still in the folder. out
    // holds the previous text at this point, so the last check shows that a failed read clears it.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        PackIndex empty(none, folder);
        EXPECT_EQ(empty.count(), 0);
        EXPECT_EQ(empty.read(out, "skin.bmp"), 0);
        EXPECT_TRUE(out.empty());
    }
    PackIndex missingProgram(path("no-such.exe").c_str(), folder);
    EXPECT_EQ(missingProgram.mode(), kPackIndexFile) << "an unreadable program file still falls back";
}

// Covers three kinds of bad texpk.dat: too many entries, a count or an offset that the file cannot
// back up, and a wrong magic. Only the last one loses the whole pack.
TEST_F(PackIndexTest, TexpkCountsAreCutToTheLimitAndTheFile) {
    // One entry more than an index takes (more than the writer writes): one byte each.
    const uint32_t n = kPackIndexMaxEntries + 1;
    ByteBuffer big;
    ByteWriter w(big);
    // Item data starts right behind the entry table; item i is the single byte at data + i.
    const uint32_t data = uint32_t(kPackIndexHeaderSize + n * kPackIndexEntrySize);
    w.writeU32(packIndexMagic());
    w.writeU32(data + n);
    w.writeU32(n);
    for (uint32_t i = 0; i < n; ++i) {
        char name[kPackIndexNameSize] = {};
        std::snprintf(name, sizeof name, "t%u", unsigned(i));
        w.writeBytes(name, sizeof name);
        w.writeU32(data + i);
        w.writeU32(1);
    }
    for (uint32_t i = 0; i < n; ++i) w.writeU8(uint8_t(i));
    write("texpk.dat", big);
    // No none.exe exists in the folder, so the index turns to texpk.dat.
    PackIndex full("none.exe", folder);
    // The surplus entry is dropped and the rest stays usable: t9999 is the last one kept, t10000
    // the one cut off.
    EXPECT_EQ(full.count(), int(kPackIndexMaxEntries));
    ByteBuffer out;
    EXPECT_EQ(full.read(out, "t9999"), 1);
    // Each item's byte is its number modulo 256, here 15, which proves the last entry still points
    // at its own data.
    EXPECT_EQ(out[0], uint8_t(9999));
    EXPECT_EQ(full.find("t10000"), -1);

    // A count far beyond the entries the file holds, an item past its end.
    ByteBuffer damaged = packImage({{"kept", bytesOf("x")}, {"outside", bytesOf("y")}});
    // The file has 12 header bytes, two entries of 24 and 2 data bytes. The 50 bytes behind the
    // header have room for two whole entries, so the count is cut to 2.
    putWord(damaged, 8, 0x7fffffff);
    putWord(damaged, entryField(1, 0), 0x10000);
    write("texpk.dat", damaged);
    PackIndex cut("none.exe", folder);
    EXPECT_EQ(cut.count(), 2);
    EXPECT_EQ(cut.read(out, "kept"), 1);
    // The entry with the bad offset still counts, but reading it gives nothing and empties out;
    // its neighbour is unaffected.
    EXPECT_EQ(cut.read(out, "outside"), 0);
    EXPECT_TRUE(out.empty());

    ByteBuffer foreign = packImage({{"kept", bytesOf("x")}});
    foreign[0] ^= 1;
    write("texpk.dat", foreign);
    PackIndex wrongMagic("none.exe", folder);
    EXPECT_EQ(wrongMagic.count(), 0);
    EXPECT_EQ(wrongMagic.mode(), kPackIndexMemory);
}

// The first entry whose name matches decides. A later one with the same name is never reached,
// even when the first is empty: empty.txt has no bytes, so the lookup fails despite the data under
// empty.TXT.
TEST(PackIndex, FindIgnoresCaseAndEmptyEntries) {
    ByteBuffer image = packImage({{"Skin.BMP", bytesOf("first")},
                                  {"skin.bmp", bytesOf("second")},
                                  {"empty.txt", {}},
                                  {"empty.TXT", bytesOf("shadowed")},
                                  {"sixteen", bytesOf("s")}});
    // Fills the whole 16-byte name field of entry 4. The name then counts as its first 15
    // characters, so 15 letters find it and 16 do not.
    std::memset(&image[kPackIndexHeaderSize + 4 * kPackIndexEntrySize], 'N', 16);  // a name without its NUL
    PackIndex index(image.data(), image.size());
    const std::tuple<const char*, int> cases[] = {
        {"skin.bmp", 0}, {"SKIN.BMP", 0}, {"empty.txt", -1},      {"EMPTY.TXT", -1},
        {"missing", -1}, {"", -1},        {"NNNNNNNNNNNNNNN", 4}, {"NNNNNNNNNNNNNNNN", -1},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(index.find(name), want) << name;
    ByteBuffer out;
    EXPECT_EQ(index.read(out, "SKIN.bmp"), 5);
    EXPECT_EQ(out, bytesOf("first"));

    ByteBuffer outside = image;
    // Entry 0 now claims more bytes than the image has. The read fails and does not move on to the
    // second skin.bmp, which is still intact.
    putWord(outside, entryField(0, 1), 0x100000);
    PackIndex damaged(outside.data(), outside.size());
    EXPECT_EQ(damaged.read(out, "skin.bmp"), 0);
    EXPECT_TRUE(out.empty());

    ByteBuffer foreign = image;
    foreign[3] ^= 0x40;
    EXPECT_EQ(PackIndex(foreign.data(), foreign.size()).count(), 0);
    // One byte less than the 12-byte header is refused before any field can be used.
    EXPECT_EQ(PackIndex(image.data(), 11).count(), 0);
}

// A wrong magic or total makes the header invalid, while a count that is too high is only cut to
// the entries that fit.
TEST(PackIndex, SubPackHeaderChecksMagicAndSizes) {
    const ByteBuffer sub = packImage({{"a", bytesOf("1")}, {"b", bytesOf("22")}});
    struct Case {
        const char* what;
        size_t keep;  // bytes of the image handed over
        int word;     // header word to replace, -1 for none
        uint32_t value;
        int result;
        uint32_t entries;
    };
    // Header words 0, 1 and 2 are magic, total and count. The image has 63 bytes: a total of 11 is
    // smaller than the header itself, and a count of 9 is cut to 2 because the 51 bytes behind the
    // header hold two entries of 24.
    const Case cases[] = {
        {"sound", sub.size(), -1, 0, 0, 2},
        {"more bytes behind it", sub.size(), -1, 0, 0, 2},
        {"other magic", sub.size(), 0, 7341156, -1, 0},
        {"total past the bytes", sub.size() - 1, -1, 0, -1, 0},
        {"total below the header", sub.size(), 1, 11, -1, 0},
        {"count past the table", sub.size(), 2, 9, 0, 2},
        {"header cut", 11, -1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        ByteBuffer b = sub;
        if (c.word >= 0) putWord(b, size_t(c.word) * 4, c.value);
        // The buffer is 8 bytes longer than the length given to the reader, so the result has to
        // depend on that length and not on where the buffer ends.
        b.resize(c.keep + 8);
        std::vector<PackIndexEntry> entries;
        uint32_t total = 0, count = 0;
        EXPECT_EQ(PackIndex::readSubPackHeader(ByteReader(b.data(), c.keep), entries, total, count), c.result)
            << c.what;
        EXPECT_EQ(entries.size(), c.entries) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(total, sub.size()) << c.what;
            EXPECT_EQ(count, c.entries) << c.what;
            EXPECT_STREQ(entries[1].name, "b");
            EXPECT_EQ(entries[1].size, 2u);
        }
    }
}

class LookupChain : public fixtures::DataFolder {};

// The same name is stored in several places with different text, so the bytes returned show which
// place answered.
TEST_F(LookupChain, LooseFileThenSubPacksThenThePack) {
    UnitTypeSource carrier = fixtures::aircraft("carrier.cu", {"carrier.x"});
    carrier.withSubPack = true;
    carrier.subPack = {{"sub.cu", bytesOf("from the sub-pack")}, {"both.cu", bytesOf("sub-pack both")}};
    write("aircraft/carrier.cu", fixtures::unitPack({carrier}));
    write("aircraft/both.cu", bytesOf("loose both"));
    write("both.cu", bytesOf("data folder, not the pack folder"));
    // Lies one level above the aircraft folder, where the names with ".." would lead if they were
    // followed.
    write("config.ini", bytesOf("settings"));
    const ByteBuffer pack = packImage({{"both.cu", bytesOf("pack both")},
                                       {"sub.cu", bytesOf("pack sub")},
                                       {"packed.cu", bytesOf("pack only")},
                                       {"carrier.cu", bytesOf("pack carrier")}});
    write("texpk.dat", pack);
    ByteBuffer program(100, 0x20);
    program.insert(program.end(), pack.begin(), pack.end());
    write("program.exe", program);

    const std::string packFolder = fixtures::DataFolder::path("aircraft");
    // Runs the whole table twice, with the pack read from texpk.dat and then from the program
    // file; only the code reported for pack items differs.
    for (const bool embedded : {false, true}) {
        PackIndex index(path(embedded ? "program.exe" : "none.exe").c_str(), folder);
        ASSERT_EQ(index.mode(), embedded ? kPackIndexEmbedded : kPackIndexFile);
        ModelLibrary models;
        UnitTypeLibrary types(models, &index, folder);
        types.loadPacks(fixtures::nameList({"carrier.cu"}).c_str());
        ASSERT_EQ(types.count(), 2);
        const int fromPack = embedded ? kOpenPackImage : kOpenPackFile;
        // Passing no type library leaves the sub-packs out, so sub.cu then comes from the pack.
        // Names that climb out of the folder, and the empty name, must open nothing.
        const std::tuple<const char*, const UnitTypeLibrary*, int, const char*> cases[] = {
            {"both.cu", &types, kOpenLooseFile, "loose both"},
            {"sub.cu", &types, kOpenSubPack, "from the sub-pack"},
            {"SUB.cu", &types, kOpenSubPack, "from the sub-pack"},
            {"sub.cu", nullptr, fromPack, "pack sub"},
            {"packed.cu", &types, fromPack, "pack only"},
            {"Packed.CU", &types, fromPack, "pack only"},
            {"missing.cu", &types, kOpenNothing, ""},
            {"..\\config.ini", &types, kOpenNothing, ""},
            {"../config.ini", &types, kOpenNothing, ""},
            {"..", &types, kOpenNothing, ""},
            {"", &types, kOpenNothing, ""},
        };
        for (const auto& [name, withTypes, want, text] : cases) {
            // Starts with old content so that a failed open has to clear the buffer, not just
            // leave it alone.
            ByteBuffer out = bytesOf("stale");
            EXPECT_EQ(index.open(out, packFolder, name, withTypes), want) << name << (embedded ? " embedded" : "");
            EXPECT_EQ(out, bytesOf(text)) << name;
        }
    }
    // A name that is a loose file on some systems only (Linux treats the backslash as a letter).
    PackIndex none;
    ByteBuffer out;
    // aircraft/both.cu does exist, so taking the backslash as a separator would open it. The index
    // is empty and no types are given, which leaves no other source.
    EXPECT_EQ(none.open(out, folder, "aircraft\\both.cu", nullptr), kOpenNothing);
}

}  // namespace
