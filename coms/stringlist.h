// The list type of the settings records: the entries the user chose (saved
// as a block inside a record) and the choices a folder scan offers (never
// saved), with the list-box operations of the settings pages and the joins
// into double-NUL name lists.
#pragma once

#include "coms/bytestream.h"
#include "coms/crtrandom.h"

#include <cstdint>
#include <string>
#include <vector>

struct DirectoryEntry {
    std::string name;
    bool isFolder = false;
};

// Lists a folder without making it current (other threads rely on the
// current folder staying put).
class DirectoryLister {
public:
    virtual ~DirectoryLister() = default;
    // The names in folder (relative to the current folder, or absolute) that
    // match pattern, in the order the system returns them. False when the
    // folder cannot be listed.
    virtual bool list(const std::string& folder, const std::string& pattern,
                      std::vector<DirectoryEntry>& out) const = 0;
};

// What a list operation needs of a list box: lines, a multiple selection and
// a scroll position. The Win32 list box and a test model implement it.
class ListBoxView {
public:
    virtual ~ListBoxView() = default;
    virtual int lineCount() const = 0;
    // Selected lines in ascending order, at most max of them.
    virtual std::vector<int> selectedLines(int max) const = 0;
    virtual void appendLine(const std::string& text) = 0;
    // Replaces a line's text; the new line is not selected.
    virtual void replaceLine(int index, const std::string& text) = 0;
    virtual void deleteLine(int index) = 0;
    virtual void selectLine(int index) = 0;
    virtual void scrollTo(int index) = 0;
    virtual void clearLines() = 0;
};

// A double-NUL list split into its names.
std::vector<std::string> splitNameList(const char* list);

class StringList {
public:
    static constexpr int kPathLimit = 260;
    static constexpr int kInitialCapacity = 10;
    static constexpr int kCapacityStep = 50;
    static constexpr int kTextPerEntry = 65;
    static constexpr int kMaxSelection = 256;
    static constexpr int kMaxChosenEntries = 225;
    static constexpr int kScanTextLimit = 64000;
    static constexpr int kBlockHeaderSize = 56;

    // Whether join emits an entry whose joined name it has emitted already.
    enum JoinRepeats : int {
        kKeepRepeats = 0,
        kDropRepeats = 1,  // letter case ignored
    };
    // How scan keeps a found name.
    enum ScanNames : int {
        kWholeNames = 0,
        kNamesUpToFirstDot = 1,
    };

    StringList();
    virtual ~StringList();

    // Entries.
    int entryCount() const { return static_cast<int>(entries_.size()); }
    const std::string& entry(int index) const { return entries_[static_cast<size_t>(index)]; }
    const std::vector<std::string>& allEntries() const { return entries_; }
    int entryCapacity() const { return capacity_; }
    int textInUse() const { return textUsed_; }
    int textCapacity() const { return textCap_; }
    void addEntry(const std::string& text);
    // Adds entries, appends their lines and scrolls the last into view.
    void addEntries(const std::vector<std::string>& names, ListBoxView* view);
    // The list-box line of an entry: "%3d  %s" with the 1-based number.
    static std::string lineText(int index, const std::string& text);
    void fillListBox(ListBoxView& view) const;
    // Every selected choice line (at most 256) becomes an entry while the
    // list holds fewer than 225.
    void addChoices(const ListBoxView& choiceView, ListBoxView& entryView);
    void moveUp(ListBoxView& view);
    void moveDown(ListBoxView& view);
    void moveToTop(ListBoxView& view);
    void moveToBottom(ListBoxView& view);
    void removeSelected(ListBoxView& view);
    void clear(ListBoxView* view);

    // Every entry + suffix, each NUL-terminated, then a closing NUL. The text
    // lives in the list until its next change or join.
    const char* join(const char* suffix, JoinRepeats repeats);

    void writeBlock(ByteWriter& out, int32_t& length) const;
    // Replaces the entries by the block's strings. False (nothing changed)
    // when the block does not fit in what remains.
    bool readBlock(ByteReader& in, int32_t& consumed);
    // Whether a block that readBlock accepts starts at the reader's position
    // (the reader is a copy: nothing moves); length receives its size.
    static bool blockFits(ByteReader in, int32_t& length);

    // Choices.
    int choiceCount() const { return static_cast<int>(choices_.size()); }
    const std::string& choice(int index) const { return choices_[static_cast<size_t>(index)]; }
    const std::vector<std::string>& allChoices() const { return choices_; }
    // The choices become firstChoices, then the names the folder lists for the
    // pattern (folders and names starting with "." skipped, at most 64000
    // bytes of names). A folder that cannot be listed leaves firstChoices.
    void scan(const DirectoryLister* lister, const std::string& folder, const std::string& pattern,
              const std::vector<std::string>& firstChoices, ScanNames names);
    void fillChoiceListBox(ListBoxView& view) const;
    // The choice equal to name (case ignored), or -1.
    int findChoice(const std::string& name) const;
    // Any choice but the first (the only one when there is just one); null
    // without choices.
    const char* randomChoice(RandomSource& random) const;

private:
    void moveEntry(int from, int to, ListBoxView& view);
    void downwards(ListBoxView& view, bool toBottom);
    void makeRoom(int bytes);

    std::vector<std::string> entries_;
    int capacity_ = kInitialCapacity;
    int textUsed_ = 0;
    int textCap_ = kInitialCapacity * kTextPerEntry;
    std::vector<char> joinArea_;
    std::vector<std::string> choices_;
};
