// Windows paths, the engine's "file://" URLs, and relative paths made
// absolute. "." and ".." act on whole components only, a drive root is never
// removed, and a result that would not fit is refused, never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// False for a null path, one that begins with "\\", or one whose second and
// third characters are ":" and "\\"; true otherwise ("C:" too).
bool IsRelativePath(const char* path);

// Puts a relative path after `currentFolder` and "\\", then removes doubled
// backslashes, "." components, and ".." components together with the
// component before them; a trailing "\\" goes unless it is the first
// character or follows ":". kErrorBufferTooSmall (path unchanged) when the
// current folder is needed but not known or of 260 or more characters.
int32_t MakeAbsolutePath(std::string& path, const char* currentFolder);
// The same against the process's current folder.
int32_t MakeAbsolutePath(std::string& path);

// "C:\\a.mp3" -> "file://C|/a.mp3"; a path rooted on the current drive
// ("\\a.mp3") gets `currentDrive` (0: none known, kErrorUnknown). *length
// is in: the buffer's size, out: the size needed with the terminator.
int32_t PathToFileUrl(const char* path, char* text, size_t* length, char currentDrive);
int32_t PathToFileUrl(const char* path, char* text, size_t* length);

// "file://C|/a.mp3" (any case of "file://") -> "C:\\a.mp3"; *length as above.
int32_t FileUrlToPath(const char* url, char* text, size_t* length);
