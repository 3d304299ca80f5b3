/*
 * Turns paths into absolute ones and converts between Windows paths and file URLs, by text alone
 * and without looking at the disk. The conversions take the buffer's size in *length and put the
 * needed size there, NUL included, even when the buffer is too small. In a URL the drive's colon
 * is written as a bar and backslashes as slashes. The overloads without a folder or drive argument
 * ask the system for the current folder and pass it on.
 */
#include "music/engine/paths.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "music/engine/enginesystem.h"
#include "music/engine/engineerror.h"

namespace {

constexpr size_t kFolderSize = 260;  // a current folder needs fewer characters
const char kFileScheme[] = "file://";
constexpr size_t kSchemeLength = sizeof kFileScheme - 1;

bool isDrive(const std::string& component) {
    // The cast matters: isalpha is undefined for negative values, which a plain char may hold.
    return component.size() == 2 && component[1] == ':' && std::isalpha(static_cast<unsigned char>(component[0]));
}

}  // namespace

bool IsRelativePath(const char* path) {
    if (!path || path[0] == '\\') return false;
    // Each character is read only after the one before it proved not to be the end, so short texts
    // aren't overrun.
    if (path[0] && path[1] == ':' && path[2] == '\\') return false;
    return true;
}

// Joins a relative path to the folder, then rebuilds it component by component. From
// "C:\data\saver", the path "..\music\a.mp3" becomes "C:\data\music\a.mp3", as ".." takes "saver"
// off again. On an error `path` keeps its old text.
int32_t MakeAbsolutePath(std::string& path, const char* currentFolder) {
    std::string full = path;
    if (IsRelativePath(path.c_str())) {
        if (!currentFolder || std::strlen(currentFolder) >= kFolderSize) return kErrorBufferTooSmall;
        full = std::string(currentFolder) + "\\" + path;
    }

    // A network path keeps its two leading backslashes; a path rooted on the
    // current drive keeps its one.
    std::string prefix;
    size_t start = 0;
    // The double backslash is tested first, because a network path would also pass the test for a
    // single one.
    if (full.compare(0, 2, "\\\\") == 0) {
        prefix = "\\\\";
        start = 2;
    } else if (full.compare(0, 1, "\\") == 0) {
        prefix = "\\";
        start = 1;
    }

    std::vector<std::string> kept;
    bool driveRoot = false;  // the first component is a drive followed by a backslash
    size_t at = start;
    bool first = true;
    // Equality lets the last round see an empty component after a closing backslash, which is
    // dropped: "C:\data\" gives "C:\data" without one.
    while (at <= full.size()) {
        size_t end = full.find('\\', at);
        if (end == std::string::npos) end = full.size();
        const std::string component = full.substr(at, end - at);
        if (first && prefix.empty() && isDrive(component)) {
            driveRoot = end < full.size();
            kept.push_back(component);
        } else if (component.empty() || component == ".") {
            // doubled backslash, or the current folder
        } else if (component == "..") {
            // Goes up over a named component; never over a drive, nor over a
            // ".." that could not go up itself.
            const bool overDrive = kept.size() == 1 && prefix.empty() && isDrive(kept[0]);
            // A ".." that can't go up stays in the text, so "C:\..\a" comes out unchanged.
            if (!kept.empty() && kept.back() != ".." && !overDrive) {
                kept.pop_back();
            } else {
                kept.push_back(component);
            }
        } else {
            kept.push_back(component);
        }
        first = false;
        at = end + 1;
    }

    std::string result = prefix;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) result += '\\';
        result += kept[i];
    }
    // Without this, "C:\data\.." would end as "C:", which names the drive's current folder and not
    // its root.
    if (driveRoot && kept.size() == 1) result += '\\';
    path = result;
    return kErrorSuccess;
}

int32_t MakeAbsolutePath(std::string& path) {
    // An absolute path needs no folder, so it succeeds even when the current one can't be had.
    if (!IsRelativePath(path.c_str())) return MakeAbsolutePath(path, nullptr);
    char folder[kFolderSize];
    if (!platformCurrentFolder(folder, sizeof folder)) return kErrorBufferTooSmall;
    return MakeAbsolutePath(path, folder);
}

int32_t PathToFileUrl(const char* path, char* text, size_t* length, char currentDrive) {
    if (!path || !text || !length) return kErrorInvalidParameter;
    const size_t pathLength = std::strlen(path);
    const bool onCurrentDrive = path[0] == '\\' && path[1] != '\\';
    // For "\music\a.mp3" on drive C: 12 characters, 2 for the drive and its bar, 7 for the scheme
    // and 1 for the NUL make 22; the text after the scheme is "C|/music/a.mp3".
    const size_t needed = pathLength + (onCurrentDrive ? 2 : 0) + kSchemeLength + 1;
    const size_t given = *length;
    *length = needed;
    if (onCurrentDrive && !currentDrive) return kErrorUnknown;
    if (given < needed) return kErrorBufferTooSmall;
    std::string url = kFileScheme;
    if (onCurrentDrive) {
        url += currentDrive;
        url += '|';
    }
    url += path;
    // The path begins right behind the scheme, so its colon stands one further on.
    if (pathLength > 1 && path[1] == ':') url[kSchemeLength + 1] = '|';
    for (char& c : url) {
        if (c == '\\') c = '/';
    }
    std::memcpy(text, url.c_str(), needed);
    return kErrorSuccess;
}

int32_t PathToFileUrl(const char* path, char* text, size_t* length) {
    char folder[kFolderSize];
    // A current folder on the network has no drive letter; 0 then makes only paths with a single
    // leading backslash fail.
    const char drive = platformCurrentFolder(folder, sizeof folder) && folder[0] && folder[1] == ':' ? folder[0] : 0;
    return PathToFileUrl(path, text, length, drive);
}

int32_t FileUrlToPath(const char* url, char* text, size_t* length) {
    if (!url || !text || !length) return kErrorInvalidParameter;
    const size_t urlLength = std::strlen(url);
    if (urlLength < kSchemeLength) return kErrorInvalidParameter;
    // The scheme is matched in either case, and the length test above keeps the loop inside the
    // text.
    for (size_t i = 0; i < kSchemeLength; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kFileScheme[i]) return kErrorInvalidParameter;
    }
    const size_t needed = urlLength - kSchemeLength + 1;
    const size_t given = *length;
    *length = needed;
    if (given < needed) return kErrorBufferTooSmall;
    std::memcpy(text, url + kSchemeLength, needed);
    // A needed size above 2 means at least two characters follow the scheme, so text[1] is one of
    // them and not the NUL.
    if (needed > 2 && text[1] == '|') text[1] = ':';
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] == '/') text[i] = '\\';
    }
    return kErrorSuccess;
}
