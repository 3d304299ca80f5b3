/*
 * Keeps the chosen entries and the scanned choices of a list, moves entries together with their
 * list-box lines, and saves or joins the entries. Additions go through addEntry, which maintains
 * the capacity counters that writeBlock stores and clear partly resets; reorderings go through
 * moveEntry, which renumbers the lines it disturbs. The list-box operations take selected line
 * numbers as indices, so the box must show the same items in the same order as the list. scan
 * replaces the choices alone, and addChoices copies from them into the entries.
 */
#include "coms/stringlist.h"

#include "coms/configbase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// An empty name ends the walk, so the text must close with two NULs: "a", NUL, "b", NUL, NUL gives
// a and b. Null gives no names.
std::vector<std::string> splitNameList(const char* list) {
    std::vector<std::string> names;
    if (!list) return names;
    while (*list) {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

StringList::StringList() : joinArea_(static_cast<size_t>(textCap_)) {}

StringList::~StringList() = default;

// Must run before the entry is stored, since it tests the old count. The eleventh entry finds 10
// of 10 used, so the capacity becomes 60 and the text limit 60 * 65 = 3900; a very long text may
// take several steps.
void StringList::makeRoom(int bytes) {
    while (entryCount() >= capacity_ || textUsed_ + bytes > textCap_) {
        capacity_ += kCapacityStep;
        textCap_ = capacity_ * kTextPerEntry;
    }
    // The area may already be larger, because join can grow it past the text limit; it is not
    // shrunk here.
    if (joinArea_.size() < static_cast<size_t>(textCap_)) joinArea_.resize(static_cast<size_t>(textCap_));
}

void StringList::addEntry(const std::string& text) {
    const int bytes = static_cast<int>(text.size()) + 1;
    makeRoom(bytes);
    entries_.push_back(text);
    textUsed_ += bytes;
}

// The number is padded to three places, so index 0 gives two spaces, "1", two spaces and the text.
std::string StringList::lineText(int index, const std::string& text) {
    char number[16];
    std::snprintf(number, sizeof number, "%3d  ", index + 1);
    return number + text;
}

void StringList::addEntries(const std::vector<std::string>& names, ListBoxView* view) {
    for (const std::string& name : names) {
        addEntry(name);
        if (view) view->appendLine(lineText(entryCount() - 1, name));
    }
    if (view && !names.empty()) view->scrollTo(entryCount() - 1);
}

void StringList::fillListBox(ListBoxView& view) const {
    for (int i = 0; i < entryCount(); ++i) view.appendLine(lineText(i, entries_[size_t(i)]));
}

void StringList::addChoices(const ListBoxView& choiceView, ListBoxView& entryView) {
    bool added = false;
    for (int line : choiceView.selectedLines(kMaxSelection)) {
        // Tested before each addition, so a selection that crosses the limit is taken in part.
        if (entryCount() >= kMaxChosenEntries) break;
        if (line < 0 || line >= choiceCount()) continue;
        addEntry(choices_[size_t(line)]);
        entryView.appendLine(lineText(entryCount() - 1, entries_.back()));
        added = true;
    }
    if (added) entryView.scrollTo(entryCount() - 1);
}

// Lifts the entry out, shifts those between by one place and puts it down at to. Both indices must
// be valid entries.
void StringList::moveEntry(int from, int to, ListBoxView& view) {
    if (from == to) return;
    std::string moving = std::move(entries_[size_t(from)]);
    if (from < to) {
        for (int i = from; i < to; ++i) entries_[size_t(i)] = std::move(entries_[size_t(i + 1)]);
    } else {
        for (int i = from; i > to; --i) entries_[size_t(i)] = std::move(entries_[size_t(i - 1)]);
    }
    entries_[size_t(to)] = std::move(moving);
    // Every line in the range changes its number, not just the moved one.
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        view.replaceLine(i, lineText(i, entries_[size_t(i)]));
    // Replacing a line drops its selection; setting it again lets the user repeat the move.
    view.selectLine(to);
}

namespace {

// The selection restricted to lines that are entries.
std::vector<int> selectedEntries(const ListBoxView& view, int count) {
    std::vector<int> lines = view.selectedLines(StringList::kMaxSelection);
    lines.erase(std::remove_if(lines.begin(), lines.end(), [count](int p) { return p < 0 || p >= count; }),
                lines.end());
    return lines;
}

}  // namespace

// The i-th selected entry cannot rise above row i, so a selected group at the top stays in order:
// of rows 0, 1 and 4 only 4 moves, to 3. Going upwards through the list keeps the later selected
// indices valid.
void StringList::moveUp(ListBoxView& view) {
    const std::vector<int> sel = selectedEntries(view, entryCount());
    for (int i = 0; i < int(sel.size()); ++i) {
        if (sel[size_t(i)] > i) moveEntry(sel[size_t(i)], sel[size_t(i)] - 1, view);
    }
}

// The i-th selected entry lands in row i, keeping their order: rows 2 and 5 become 0 and 1. The
// first move shifts only rows 0 to 2, so 5 is still right.
void StringList::moveToTop(ListBoxView& view) {
    const std::vector<int> sel = selectedEntries(view, entryCount());
    for (int i = 0; i < int(sel.size()); ++i) {
        if (sel[size_t(i)] > i) moveEntry(sel[size_t(i)], i, view);
    }
}

// Works from the last selected entry to the first, so that a move leaves the indices still to come
// unchanged. With 10 entries and rows 3 and 6 selected, toBottom sends 6 to 9, then 3 to 8.
void StringList::downwards(ListBoxView& view, bool toBottom) {
    const std::vector<int> sel = selectedEntries(view, entryCount());
    const int n = int(sel.size());
    const int count = entryCount();
    for (int i = n - 1; i >= 0; --i) {
        const int p = sel[size_t(i)];
        // The lowest row this entry may take, leaving room for the selected ones after it.
        const int last = i + count - n;
        if (p < last) moveEntry(p, toBottom ? last : p + 1, view);
    }
}

void StringList::moveDown(ListBoxView& view) { downwards(view, false); }

void StringList::moveToBottom(ListBoxView& view) { downwards(view, true); }

// Gathers the selected entries at the bottom, which also renumbers the lines that stay, then cuts
// the tail off both the box and the list.
void StringList::removeSelected(ListBoxView& view) {
    const std::vector<int> sel = selectedEntries(view, entryCount());
    if (sel.empty()) return;
    downwards(view, true);
    const int n = int(sel.size());
    // The entry count does not change during this loop, so lines go from the end upwards: 9 and
    // then 8 of 10.
    for (int k = 0; k < n; ++k) view.deleteLine(entryCount() - 1 - k);
    // The text of removed entries stays in use until the list is cleared.
    entries_.resize(entries_.size() - size_t(n));
    // Shows the place of the first removed entry, or the new last entry when the removal reached
    // the end: without rows 8 and 9 of 10 that is 7.
    if (entryCount() > 0) view.scrollTo(std::min(sel.front(), entryCount() - 1));
}

// The grown capacity and text limit stay, and so does the join area.
void StringList::clear(ListBoxView* view) {
    entries_.clear();
    textUsed_ = 0;
    if (view) view->clearLines();
}

const char* StringList::join(const char* suffix, JoinRepeats repeats) {
    if (!suffix) suffix = "";
    std::vector<std::string> emitted;
    std::string out;
    for (const std::string& e : entries_) {
        std::string name = e + suffix;
        // Names are compared with the suffix attached, and the first spelling is the one kept.
        if (repeats == kDropRepeats) {
            bool seen = false;
            for (const std::string& s : emitted) seen = seen || equalsIgnoringCase(s, name);
            if (seen) continue;
            emitted.push_back(name);
        }
        out += name;
        out.push_back('\0');
    }
    // Without entries this is the sole byte, which reads as an empty name list.
    out.push_back('\0');
    // The suffixes can outgrow the entry text: the area grows rather than overflows.
    if (joinArea_.size() < out.size()) joinArea_.resize(out.size());
    std::memcpy(joinArea_.data(), out.data(), out.size());
    return joinArea_.data();
}

// Eight four-byte fields and 24 zero bytes make the 56-byte header; the strings follow it.
void StringList::writeBlock(ByteWriter& out, int32_t& length) const {
    const size_t start = out.written();
    // Holds the place of the block length, which is known and patched in only after the strings
    // are written.
    out.writeI32(0);
    out.writeU32(0);
    out.writeI32(entryCount());
    out.writeI32(choiceCount());
    out.writeI32(kPathLimit);
    out.writeI32(capacity_);
    out.writeI32(textUsed_);
    out.writeI32(textCap_);
    out.writeZeros(6 * 4);
    for (const std::string& e : entries_) out.writeBytes(e.c_str(), e.size() + 1);
    // readBlock looks for this closing NUL only when the count is not zero, so an empty list must
    // not write it.
    if (!entries_.empty()) out.writeU8(0);
    length = static_cast<int32_t>(out.written() - start);
    out.patchI32(start, length);
}

// Parses through a second reader and gathers the strings first, so a failure leaves both the list
// and in as they were. The stored capacity figures are ignored; addEntry works them out anew.
bool StringList::readBlock(ByteReader& in, int32_t& consumed) {
    if (in.remaining() < size_t(kBlockHeaderSize)) return false;
    ByteReader block(in.current(), in.remaining());
    block.skip(8);
    const int32_t count = block.i32();
    block.skip(kBlockHeaderSize - 12);
    std::vector<std::string> strings;
    // The count only tells whether strings follow; an empty string ends them, whatever number the
    // count gives.
    if (count != 0) {
        for (;;) {
            const char* at = reinterpret_cast<const char*>(block.current());
            const void* nul = std::memchr(at, 0, block.remaining());
            if (!nul) return false;  // the strings run past the record
            const size_t len = size_t(static_cast<const char*>(nul) - at);
            block.skip(len + 1);
            if (len == 0) break;
            strings.emplace_back(at, len);
        }
    }
    clear(nullptr);
    for (const std::string& s : strings) addEntry(s);
    consumed = static_cast<int32_t>(block.position());
    in.skip(block.position());
    return true;
}

// Runs the real read on a throwaway list, so the two cannot disagree about what is accepted.
bool StringList::blockFits(ByteReader in, int32_t& length) {
    StringList probe;
    return probe.readBlock(in, length);
}

void StringList::scan(const DirectoryLister* lister, const std::string& folder, const std::string& pattern,
                      const std::vector<std::string>& firstChoices, ScanNames names) {
    choices_ = firstChoices;
    std::vector<DirectoryEntry> found;
    if (!lister || !lister->list(folder, pattern, found)) return;
    int text = 0;
    for (const DirectoryEntry& f : found) {
        // Folders are neither maps nor unit packs.
        if (f.isFolder || f.name.empty() || f.name[0] == '.') continue;
        // Counts the full name and its NUL, even when only the part before the dot is kept;
        // firstChoices do not count.
        text += int(f.name.size()) + 1;
        if (text > kScanTextLimit) break;
        // A name without a dot is kept whole, as substr then runs to its end.
        choices_.push_back(names == kWholeNames ? f.name : f.name.substr(0, f.name.find('.')));
    }
}

void StringList::fillChoiceListBox(ListBoxView& view) const {
    for (int i = 0; i < choiceCount(); ++i) view.appendLine(lineText(i, choices_[size_t(i)]));
}

int StringList::findChoice(const std::string& name) const {
    for (int i = 0; i < choiceCount(); ++i) {
        if (equalsIgnoringCase(choices_[size_t(i)], name)) return i;
    }
    return -1;
}

const char* StringList::randomChoice(RandomSource& random) const {
    if (choices_.empty()) return nullptr;
    // Drawn before the single-choice test, so one choice uses up a random number just as several
    // do.
    const int r = random.next();
    if (choices_.size() == 1) return choices_[0].c_str();
    // With 4 choices a draw of 7 gives 7 % 3 + 1 = 2, so index 0 is left out. A single choice
    // returned earlier, which keeps the divisor above zero.
    return choices_[size_t(r % (choiceCount() - 1) + 1)].c_str();
}
