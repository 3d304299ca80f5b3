/*
 * Implements the RegistryKey interface on the Win32 ANSI registry calls. Each method reports
 * failure through its return value, and a fault point that fires makes it fail without making the
 * registry call it guards. Subkeys come back as separate objects that close their own handles.
 */
#include "framework/registrykey_win32.h"

#include <windows.h>

#include "coms/faultpoint.h"

Win32RegistryKey::~Win32RegistryKey() {
    if (owned_ && key_) RegCloseKey(static_cast<HKEY>(key_));
}

bool Win32RegistryKey::readDword(const char* name, uint32_t& value) {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (faultAt(FaultKind::kRegistry) || RegQueryValueExA(static_cast<HKEY>(key_), name, nullptr, &type,
                                                          reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return false;
    // Windows 9x keeps some of its own DWORD settings as 4-byte binaries.
    if ((type != REG_DWORD && type != REG_BINARY) || size != sizeof data) return false;
    // The caller's variable is written only on success, so a default set beforehand survives a
    // missing or unsuitable value.
    value = data;
    return true;
}

bool Win32RegistryKey::writeDword(const char* name, uint32_t value) {
    const DWORD data = value;
    if (faultAt(FaultKind::kRegistry)) return false;
    return RegSetValueExA(static_cast<HKEY>(key_), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof data) == ERROR_SUCCESS;
}

bool Win32RegistryKey::readBinary(const char* name, void* data, uint32_t size) {
    DWORD type = 0;
    DWORD stored = 0;
    // Asks for the length alone first, so a value of another size is refused before the caller's
    // buffer is touched.
    if (faultAt(FaultKind::kRegistry) ||
        RegQueryValueExA(static_cast<HKEY>(key_), name, nullptr, &type, nullptr, &stored) != ERROR_SUCCESS ||
        stored != size)
        return false;
    // The length is checked again after the read, because the stored value can change between the
    // two queries.
    DWORD got = size;
    if (faultAt(FaultKind::kRegistry)) return false;
    return RegQueryValueExA(static_cast<HKEY>(key_), name, nullptr, &type, static_cast<BYTE*>(data), &got) ==
               ERROR_SUCCESS &&
           got == size;
}

bool Win32RegistryKey::writeBinary(const char* name, const void* data, uint32_t size) {
    if (faultAt(FaultKind::kRegistry)) return false;
    return RegSetValueExA(static_cast<HKEY>(key_), name, 0, REG_BINARY, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

std::unique_ptr<RegistryKey> Win32RegistryKey::createSubkey(const char* name) {
    HKEY sub = nullptr;
    DWORD disposition = 0;
    if (faultAt(FaultKind::kRegistry) || RegCreateKeyExA(static_cast<HKEY>(key_), name, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                         nullptr, &sub, &disposition) != ERROR_SUCCESS)
        return nullptr;
    // The new object owns the handle and closes it when the unique_ptr lets go, independently of
    // the parent key.
    return std::make_unique<Win32RegistryKey>(sub, true);
}
