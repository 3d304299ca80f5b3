// The Win32 side of the string list: list boxes, combo boxes, the file-open
// dialog, the folder browser and the folder listing.
#pragma once

#include <windows.h>

#include "coms/stringlist.h"

// A list box of a dialog as the list operations see it.
class Win32ListBox final : public ListBoxView {
public:
    Win32ListBox(HWND dialog, int id) : box_(GetDlgItem(dialog, id)) {}
    explicit Win32ListBox(HWND listBox) : box_(listBox) {}

    int lineCount() const override;
    std::vector<int> selectedLines(int max) const override;
    void appendLine(const std::string& text) override;
    void replaceLine(int index, const std::string& text) override;
    void deleteLine(int index) override;
    void selectLine(int index) override;
    void scrollTo(int index) override;
    void clearLines() override;

    void setHorizontalExtent(int pixels) const;

private:
    HWND box_;
};

// FindFirstFile over folder + "\\" + pattern; never changes the current folder.
class Win32DirectoryLister final : public DirectoryLister {
public:
    bool list(const std::string& folder, const std::string& pattern, std::vector<DirectoryEntry>& out) const override;
};
const Win32DirectoryLister& systemDirectoryLister();

// The file-open dialog with multiple selection; the chosen files become
// entries and lines of the list box.
void stringListAddFiles(StringList& list, HWND window, const char* title, const char* filter, int listBoxId);
// The folder browser, starting at the folder chosen last in this run.
void stringListAddFolder(StringList& list, HWND window, int listBoxId);
// Every choice (item data = its index), the one equal to name selected.
void stringListFillChoiceCombo(const StringList& list, HWND window, int comboId, const char* name);
