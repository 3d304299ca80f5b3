/*
 * Keeps the preferences in one fixed array, searched from the start and filled in order of first
 * use; entries are overwritten but not removed. Writers check lengths before locking, then find or
 * append an entry and set its value and kind together. Readers test the kind before they interpret
 * the value bytes. The helpers ending in Locked expect the mutex to be held, and as it is not
 * recursive, no method may call a public one while holding it.
 */
#include "music/engine/preftable.h"

#include <cctype>
#include <cstring>

#include "music/engine/engineerror.h"

namespace {

// Stops at the first difference, including one key ending before the other, so neither is read
// past its terminator. "Volume" equals "VOLUME", while "Log" and "LogMain" part at the fourth
// character.
bool sameKey(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int x = std::tolower(static_cast<unsigned char>(*a));
        const int y = std::tolower(static_cast<unsigned char>(*b));
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// This check is what bounds the strcpy calls: 259 characters and the terminator exactly fill an
// array of 260.
bool fits(const char* text) { return std::strlen(text) <= PrefTable::kTextLength; }

}  // namespace

// The entries are not initialised here, so none at or beyond count_ may be read.
PrefTable::PrefTable() : entries_(new Entry[kCapacity]) {}

PrefTable& PrefTable::Process() {
    static PrefTable table;
    return table;
}

PrefTable::Entry* PrefTable::FindLocked(const char* key) {
    for (int32_t i = 0; i < count_; ++i) {
        if (sameKey(entries_[i].key, key)) return &entries_[i];
    }
    return nullptr;
}

PrefTable::Entry* PrefTable::FindOrAddLocked(const char* key) {
    if (Entry* entry = FindLocked(key)) return entry;
    // The search comes first, so a full table still accepts new values for keys it already has.
    if (count_ == kCapacity) return nullptr;
    Entry& entry = entries_[count_++];
    std::strcpy(entry.key, key);
    // A new entry starts as a valid empty text, before the caller writes the real value.
    entry.value[0] = '\0';
    entry.kind = Kind::kText;
    return &entry;
}

int32_t PrefTable::GetString(const char* key, char* buffer, uint32_t* length) {
    // A null buffer is accepted with length 0; an existing text then answers kErrorBufferTooSmall
    // and a missing one kErrorPrefValueNotFound.
    if (!key || !length || (!buffer && *length != 0)) return kErrorInvalidParameter;
    if (buffer && *length > 0) buffer[0] = '\0';
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* entry = FindLocked(key);
    if (!entry || entry->kind != Kind::kText) return kErrorPrefValueNotFound;
    const size_t size = std::strlen(entry->value);
    // The equal case fails because the terminator needs a place: a text of 5 characters needs a
    // length of 6. *length stays as it was, so the needed size is not reported.
    if (size >= *length) return kErrorBufferTooSmall;
    std::memcpy(buffer, entry->value, size + 1);
    *length = uint32_t(size);
    return kErrorSuccess;
}

int32_t PrefTable::SetString(const char* key, const char* text) {
    if (!key || !text) return kErrorInvalidParameter;
    if (!fits(key) || !fits(text)) return kErrorBufferTooSmall;
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = FindOrAddLocked(key);
    if (!entry) return kErrorBufferTooSmall;
    std::strcpy(entry->value, text);
    // The kind follows the last write, so a key that held a number is no longer found by GetInt.
    entry->kind = Kind::kText;
    return kErrorSuccess;
}

int32_t PrefTable::GetInt(const char* key, int32_t* value) {
    if (!key || !value) return kErrorInvalidParameter;
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* entry = FindLocked(key);
    if (!entry || entry->kind != Kind::kNumber) return kErrorPrefValueNotFound;
    // The bytes are copied because the char array promises no alignment for an integer.
    std::memcpy(value, entry->value, sizeof *value);
    return kErrorSuccess;
}

int32_t PrefTable::SetInt(const char* key, int32_t value) {
    if (!key) return kErrorInvalidParameter;
    if (!fits(key)) return kErrorBufferTooSmall;
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = FindOrAddLocked(key);
    if (!entry) return kErrorBufferTooSmall;
    std::memset(entry->value, 0, sizeof entry->value);
    std::memcpy(entry->value, &value, sizeof value);
    entry->kind = Kind::kNumber;
    return kErrorSuccess;
}

int32_t PrefTable::GetBool(const char* key, bool* value) {
    if (!key || !value) return kErrorInvalidParameter;
    int32_t number = 0;
    // Every failure of GetInt becomes one code here, and *value is left untouched. Any nonzero
    // number, such as 2, reads as true.
    if (GetInt(key, &number) != kErrorSuccess) return kErrorPrefsNotFound;
    *value = number != 0;
    return kErrorSuccess;
}

int32_t PrefTable::SetBool(const char* key, bool value) {
    if (!key) return kErrorInvalidParameter;
    return SetInt(key, value ? 1 : 0);
}

bool PrefTable::Contains(const char* key) {
    if (!key) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The kind does not matter here, unlike in the getters.
    return FindLocked(key) != nullptr;
}

int32_t PrefTable::Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}
