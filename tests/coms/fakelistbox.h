// A list box as plain data for the list operations' tests.
#pragma once

#include "coms/faultpoint.h"
#include "coms/stringlist.h"

#include <set>

// Keeps text and selection as separate containers, so the edits below must keep the selected
// indices in step with the lines.
class FakeListBox final : public ListBoxView {
public:
    std::vector<std::string> lines;
    // A set, so selections come out in ascending order without duplicates.
    std::set<int> selected;
    int scrolledTo = -1;

    int lineCount() const override { return int(lines.size()); }
    std::vector<int> selectedLines(int max) const override {
        std::vector<int> out(selected.begin(), selected.end());
        // Keeps the lowest max indices.
        if (int(out.size()) > max) out.resize(size_t(max));
        return out;
    }
    void appendLine(const std::string& text) override { lines.push_back(text); }
    void replaceLine(int index, const std::string& text) override {
        lines.at(size_t(index)) = text;
        // Replacing a line drops its selection; a caller that wants it kept must select the line
        // again.
        selected.erase(index);
    }
    void deleteLine(int index) override {
        lines.erase(lines.begin() + index);
        std::set<int> moved;
        // Lines after the deleted one move up: with 1, 3 and 4 selected, deleting 3 leaves 1 and
        // 3.
        for (int s : selected) {
            if (s < index) moved.insert(s);
            if (s > index) moved.insert(s - 1);
        }
        selected = moved;
    }
    void selectLine(int index) override { selected.insert(index); }
    void scrollTo(int index) override { scrolledTo = index; }
    void clearLines() override {
        lines.clear();
        selected.clear();
    }
};

// Serves folder listings from memory and logs each request, so a test can check what was asked and
// in what order.
class FakeLister final : public DirectoryLister {
public:
    // folder -> entries; a folder not in the map cannot be listed. The
    // pattern's extension ("*.mp3") filters; "*.*" takes every name.
    std::vector<std::pair<std::string, std::vector<DirectoryEntry>>> folders;
    // Mutable because list is const.
    mutable std::vector<std::string> calls;

    bool list(const std::string& folder, const std::string& pattern, std::vector<DirectoryEntry>& out) const override {
        // Logged before any failure, so refused requests show up too.
        calls.push_back(folder + "|" + pattern);
        // Lets a test make a known folder fail.
        if (faultAt(FaultKind::kFolderList)) return false;
        for (const auto& f : folders) {
            if (f.first != folder) continue;
            const std::string ext = pattern.substr(1);  // ".mp3" or ".*"
            for (const DirectoryEntry& e : f.second) {
                // The suffix comparison is case-sensitive: "*.mp3" passes over "A.MP3".
                if (ext == ".*" ||
                    (e.name.size() >= ext.size() && e.name.compare(e.name.size() - ext.size(), ext.size(), ext) == 0))
                    out.push_back(e);
            }
            // A known folder without matches still succeeds; matches are appended and out is not
            // cleared.
            return true;
        }
        return false;
    }
};
