// The in-memory table behind every preference store: up to 200 keys, compared
// without regard to case, each holding a text or a number (integers and
// booleans alike). It starts empty at every run; a request that does not fit
// is refused and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class PrefTable {
public:
    static constexpr int32_t kCapacity = 200;
    static constexpr size_t kTextLength = 259;  // longest key or text value

    PrefTable();
    PrefTable(const PrefTable&) = delete;
    PrefTable& operator=(const PrefTable&) = delete;

    // The table shared by every store of the process.
    static PrefTable& Process();

    // Copies the text with its terminator and sets *length to its length;
    // kErrorBufferTooSmall (buffer left empty) when *length cannot hold it.
    int32_t GetString(const char* key, char* buffer, uint32_t* length);
    int32_t SetString(const char* key, const char* text);
    int32_t GetInt(const char* key, int32_t* value);
    int32_t SetInt(const char* key, int32_t value);
    // kErrorPrefsNotFound when the key holds no number.
    int32_t GetBool(const char* key, bool* value);
    int32_t SetBool(const char* key, bool value);

    bool Contains(const char* key);
    int32_t Count();

private:
    enum class Kind : uint8_t {
        kText,
        kNumber
    };
    struct Entry {
        char key[kTextLength + 1];
        char value[kTextLength + 1];
        Kind kind;
    };

    Entry* FindLocked(const char* key);
    // The entry of the key, added when new; null when the table is full.
    Entry* FindOrAddLocked(const char* key);

    std::mutex mutex_;
    std::unique_ptr<Entry[]> entries_;
    int32_t count_ = 0;
};
