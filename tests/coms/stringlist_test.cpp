/*
 * Exercises StringList with a fake list box and a fake folder lister, so no window or disk is
 * needed. The class holds two lists: entries, which are added, moved, removed, joined and written
 * as a block, and choices, which scan builds from a folder and addChoices copies into the entries.
 * Moves and removals take the selection from the box and write the renumbered lines back, so the
 * box has to be filled from the list first. Sizes are checked to the byte, since growth and the
 * block layout depend on them.
 */
#include "coms/stringlist.h"
#include "tests/coms/fakelistbox.h"

#include <gtest/gtest.h>

namespace {

// Fills the box last, so that its lines match the entries before a test sets a selection.
StringList listOf(std::initializer_list<const char*> names, FakeListBox& box) {
    StringList list;
    for (const char* n : names) list.addEntry(n);
    list.fillListBox(box);
    return list;
}

// With one-letter names the whole order reads as one word, such as "badce".
std::string joined(const StringList& list) {
    std::string s;
    for (const std::string& e : list.allEntries()) s += e;
    return s;
}

}  // namespace

// The index counts from 0 and the shown number from 1, padded to three places and followed by two
// spaces, so index 122 shows as 123.
TEST(StringList, LinesAreNumberedInThreePlaces) {
    EXPECT_EQ(StringList::lineText(0, "a"), "  1  a");
    EXPECT_EQ(StringList::lineText(122, "x y"), "123  x y");
}

// Selected entries keep their order among themselves, and the selection moves with them. Up with
// {1, 3} swaps b with a and d with c, giving "badce" and {0, 2}. With {0, 1} nothing moves: a is
// at the top already and b must not jump over it.
TEST(StringList, MovesFollowTheSelectionRules) {
    struct Case {
        const char* name;
        std::vector<int> selection;
        void (StringList::*move)(ListBoxView&);
        const char* order;
        std::set<int> selectedAfter;
    };
    const Case cases[] = {
        {"up packed at the top", {0, 1}, &StringList::moveUp, "abcde", {0, 1}},
        {"up", {1, 3}, &StringList::moveUp, "badce", {0, 2}},
        {"top", {2, 4}, &StringList::moveToTop, "ceabd", {0, 1}},
        {"down", {1, 3}, &StringList::moveDown, "acbed", {2, 4}},
        {"down packed at the bottom", {3, 4}, &StringList::moveDown, "abcde", {3, 4}},
        {"bottom", {0, 2}, &StringList::moveToBottom, "bdeac", {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeListBox box;
        StringList list = listOf({"a", "b", "c", "d", "e"}, box);
        box.selected.insert(c.selection.begin(), c.selection.end());
        (list.*c.move)(box);
        EXPECT_EQ(joined(list), c.order);
        EXPECT_EQ(box.selected, c.selectedAfter);
        ASSERT_EQ(box.lines.size(), 5u);
        // Lines carry their number in the text, so a move has to rewrite them and not just swap
        // them.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(box.lines[size_t(i)], StringList::lineText(i, list.entry(i)));
    }
}

TEST(StringList, RemoveKeepsTheRestInOrderAndTheTextInUse) {
    FakeListBox box;
    StringList list = listOf({"a", "b", "c", "d"}, box);
    // Four one-letter names with their NULs, 8 bytes. The figure stays at 8 after the removal and
    // only clear brings it back to 0.
    const int used = list.textInUse();
    box.selected = {1, 2};
    list.removeSelected(box);
    EXPECT_EQ(joined(list), "ad");
    EXPECT_EQ(box.lines, (std::vector<std::string>{"  1  a", "  2  d"}));
    EXPECT_EQ(box.scrolledTo, 1);
    EXPECT_EQ(list.textInUse(), used);  // removing does not reclaim text
    list.clear(&box);
    EXPECT_EQ(list.entryCount(), 0);
    EXPECT_EQ(list.textInUse(), 0);
    EXPECT_TRUE(box.lines.empty());

    // With nothing selected, a removal leaves the list as it is.
    FakeListBox none;
    StringList untouched = listOf({"a", "b"}, none);
    untouched.removeSelected(none);
    EXPECT_EQ(joined(untouched), "ab");
}

TEST(StringList, GrowsByFiftyEntriesWithSixtyFiveBytesEach) {
    StringList list;
    EXPECT_EQ(list.entryCapacity(), 10);
    EXPECT_EQ(list.textCapacity(), 650);
    for (int i = 0; i < 10; ++i) list.addEntry("x");
    EXPECT_EQ(list.entryCapacity(), 10);
    // The eleventh entry is one too many for 10, so room is made for 50 more: 60 entries and 60 *
    // 65 = 3900 bytes.
    list.addEntry("x");
    EXPECT_EQ(list.entryCapacity(), 60);
    EXPECT_EQ(list.textCapacity(), 3900);
    // A long text forces growth before the entry capacity is reached.
    list.addEntry(std::string(3900, 'y'));
    // Only 11 of 60 entries were taken, but their 22 bytes and the 3901 of the new text make 3923,
    // over 3900. Both capacities grow together, to 110 entries and 110 * 65 = 7150 bytes.
    EXPECT_EQ(list.entryCapacity(), 110);
    EXPECT_EQ(list.textCapacity(), 7150);
    EXPECT_EQ(list.textInUse(), 11 * 2 + 3901);
}

TEST(StringList, JoinsNameLists) {
    FakeListBox box;
    StringList list = listOf({"a", "A", "b"}, box);
    auto names = [](const char* j) { return splitNameList(j); };
    EXPECT_EQ(names(list.join("", StringList::kKeepRepeats)), (std::vector<std::string>{"a", "A", "b"}));
    // Repeats are compared without regard to case and the first spelling stays, so "A" is dropped
    // after "a".
    EXPECT_EQ(names(list.join("", StringList::kDropRepeats)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names(list.join(".cu", StringList::kDropRepeats)), (std::vector<std::string>{"a.cu", "b.cu"}));
    EXPECT_EQ(names(list.join(".cu", StringList::kKeepRepeats)), (std::vector<std::string>{"a.cu", "A.cu", "b.cu"}));
    StringList empty;
    // An empty list still gives a string that can be read, never a null pointer.
    const char* e = empty.join(".cu", StringList::kKeepRepeats);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[0], '\0');
}

TEST(StringList, JoinOfManyShortNamesOutgrowsTheTextArea) {
    // 10 one-letter entries fill 20 of 650 bytes; with ".cu" each needs 5.
    StringList list;
    for (int i = 0; i < 200; ++i) list.addEntry(std::string(1, char('a' + i % 26)));
    const std::vector<std::string> all = splitNameList(list.join(".cu", StringList::kKeepRepeats));
    ASSERT_EQ(all.size(), 200u);
    // 199 % 26 is 17, so the last name is "r.cu". Together with the count it shows that the join,
    // 200 * 5 = 1000 bytes against 400 in use, was not cut short.
    EXPECT_EQ(all.back(), std::string(1, char('a' + 199 % 26)) + ".cu");
}

TEST(StringList, BlockRoundTripAndSizes) {
    StringList empty;
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    int32_t length = 0;
    empty.writeBlock(w, length);
    EXPECT_EQ(length, 56);
    ASSERT_EQ(bytes.size(), 56u);
    ByteReader head(bytes.data(), bytes.size());
    // The header is 14 32-bit numbers, 56 bytes. The first is the block's length, the third the
    // entry count, and 10 and 650 are the starting capacities.
    const int32_t expect[] = {56, 0, 0, 0, 260, 10, 0, 650, 0, 0, 0, 0, 0, 0};
    for (int32_t v : expect) EXPECT_EQ(head.i32(), v);

    StringList one;
    one.addEntry("ab");
    bytes.clear();
    ByteWriter w1(bytes);
    one.writeBlock(w1, length);
    // 56 for the header, 3 for "ab" and its NUL, 1 for the closing NUL. The empty block above has
    // no closing NUL.
    EXPECT_EQ(length, 60);

    StringList two;
    two.addEntry("C:\\Music\\one.mp3");
    two.addEntry("x");
    bytes.clear();
    ByteWriter w2(bytes);
    two.writeBlock(w2, length);
    bytes.push_back(0x55);  // what follows the block is not consumed
    StringList back;
    // A successful read replaces what the list held, so "old" must be gone afterwards.
    back.addEntry("old");
    ByteReader r(bytes.data(), bytes.size());
    int32_t consumed = 0;
    ASSERT_TRUE(back.readBlock(r, consumed));
    EXPECT_EQ(consumed, length);
    EXPECT_EQ(back.allEntries(), two.allEntries());
    EXPECT_EQ(r.remaining(), 1u);
}

TEST(StringList, DamagedBlocksAreRefusedAndChangeNothing) {
    StringList two;
    two.addEntry("abc");
    two.addEntry("de");
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    int32_t length = 0;
    two.writeBlock(w, length);
    // Cut before the closing NUL, inside a string, inside the header.
    for (size_t cut : {bytes.size() - 1, size_t(58), size_t(55), size_t(0)}) {
        // Byte 58 lies two letters into "abc", and 55 is one byte short of the header.
        SCOPED_TRACE(cut);
        StringList target;
        target.addEntry("keep");
        ByteReader r(bytes.data(), cut);
        int32_t consumed = -1;
        EXPECT_FALSE(target.readBlock(r, consumed));
        EXPECT_EQ(target.allEntries(), std::vector<std::string>{"keep"});
        // A refused block leaves the reader where it was, so nothing counts as consumed.
        EXPECT_EQ(r.remaining(), cut);
    }
    // A count of 0 takes no strings, whatever follows.
    bytes[8] = 0;
    // Byte 8 is the low byte of the count, which was 2, so clearing it makes the count 0. The
    // strings still follow, but only the 56 header bytes are consumed.
    StringList zero;
    ByteReader r(bytes.data(), bytes.size());
    int32_t consumed = 0;
    ASSERT_TRUE(zero.readBlock(r, consumed));
    EXPECT_EQ(consumed, 56);
    EXPECT_EQ(zero.entryCount(), 0);
}

// The given names come first, then the files found; folders are skipped. Up to the first dot,
// "old.v2.cu" becomes "old", while ".hidden.cu" has nothing before its dot and is left out. Each
// scan starts the choices afresh, and a folder that is empty or missing leaves just the given
// names.
TEST(StringList, ScanBuildsTheChoices) {
    FakeLister lister;
    lister.folders = {
        {"aircraft\\", {{"spit.cu", false}, {".hidden.cu", false}, {"old.v2.cu", false}, {"dir.cu", true}}},
        {"emptyplace\\", {}},
        {"tem\\", {{"alps.tem", false}, {"sub", true}, {"x.hgt", false}}}};
    StringList packs;
    packs.scan(&lister, "emptyplace\\", "*.cu", {"first"}, StringList::kNamesUpToFirstDot);
    EXPECT_EQ(packs.allChoices(), std::vector<std::string>{"first"});
    packs.scan(&lister, "aircraft\\", "*.cu", {"first"}, StringList::kNamesUpToFirstDot);
    EXPECT_EQ(packs.allChoices(), (std::vector<std::string>{"first", "spit", "old"}));
    StringList maps;
    maps.scan(&lister, "tem\\", "*.*", {"one", "two"}, StringList::kWholeNames);
    EXPECT_EQ(maps.allChoices(), (std::vector<std::string>{"one", "two", "alps.tem", "x.hgt"}));
    maps.scan(&lister, "missing\\", "*.*", {"random", "bmp"}, StringList::kWholeNames);
    EXPECT_EQ(maps.allChoices(), (std::vector<std::string>{"random", "bmp"}));
    EXPECT_EQ(maps.findChoice("BMP"), 1);
    EXPECT_EQ(maps.findChoice("none"), -1);
}

TEST(StringList, ScanKeepsAtMost64000BytesOfNames) {
    FakeLister lister;
    std::vector<DirectoryEntry> many;
    // 99 letters and four digits, 104 bytes with the NUL. 615 such names take 63960 bytes and one
    // more would pass 64000, so 617 choices remain with the two given ones.
    for (int i = 0; i < 1000; ++i) many.push_back({std::string(99, 'a') + std::to_string(1000 + i), false});
    lister.folders = {{"tem\\", many}};
    StringList maps;
    maps.scan(&lister, "tem\\", "*.*", {"random", "bmp"}, StringList::kWholeNames);
    EXPECT_EQ(maps.choiceCount(), 2 + 64000 / 104);
}

TEST(StringList, RandomChoiceSkipsTheFirstAndSurvivesOneChoice) {
    FakeLister lister;
    lister.folders = {{"tem\\", {{"a.tem", false}}}};
    StringList maps;
    CrtRandom random(1);
    // With no choices the generator must not be drawn from: the picks below count on 41 being its
    // next value.
    EXPECT_EQ(maps.randomChoice(random), nullptr);
    maps.scan(&lister, "tem\\", "*.*", {"random", "bmp"}, StringList::kWholeNames);
    // Values after srand(1): 41, 18467, 6334 -> 41 % 2 + 1 = 2, 18467 % 2 + 1 = 2, 6334 % 2 + 1 = 1.
    EXPECT_STREQ(maps.randomChoice(random), "a.tem");
    EXPECT_STREQ(maps.randomChoice(random), "a.tem");
    EXPECT_STREQ(maps.randomChoice(random), "bmp");
    StringList packs;
    // A null lister is accepted and leaves only the given name. With one choice there is nothing
    // after the first to pick from, and a remainder by 0 has to be avoided, so that one is
    // returned.
    packs.scan(nullptr, "aircraft\\", "*.cu", {"null"}, StringList::kNamesUpToFirstDot);
    EXPECT_STREQ(packs.randomChoice(random), "null");
}

TEST(StringList, AddChoicesStopsAt225Entries) {
    FakeLister lister;
    std::vector<DirectoryEntry> packs;
    for (int i = 0; i < 30; ++i) packs.push_back({"p" + std::to_string(i) + ".cu", false});
    lister.folders = {{"aircraft\\", packs}};
    StringList list;
    list.scan(&lister, "aircraft\\", "*.cu", {"null"}, StringList::kNamesUpToFirstDot);
    FakeListBox choicesBox, entriesBox;
    list.fillChoiceListBox(choicesBox);
    EXPECT_EQ(choicesBox.lines[1], "  2  p0");
    choicesBox.selected = {1, 3};
    list.addChoices(choicesBox, entriesBox);
    EXPECT_EQ(list.allEntries(), (std::vector<std::string>{"p0", "p2"}));
    EXPECT_EQ(entriesBox.lines, (std::vector<std::string>{"  1  p0", "  2  p2"}));
    EXPECT_EQ(entriesBox.scrolledTo, 1);
    for (int i = 0; i < 30; ++i) choicesBox.selected.insert(i);
    // Eight rounds of 30 selected lines ask for up to 240 more entries, well past the limit, so
    // adding has to stop partway, with the box showing the same 225.
    for (int k = 0; k < 8; ++k) list.addChoices(choicesBox, entriesBox);
    EXPECT_EQ(list.entryCount(), 225);
    EXPECT_EQ(entriesBox.lineCount(), 225);
}
