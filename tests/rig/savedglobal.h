// Puts a global back as it was when the guard was made, however the test
// ends (a failed ASSERT returns early; the guard's destructor still runs).
#pragma once

#include <cstring>
#include <type_traits>

template <class T>
class SavedGlobal {
public:
    explicit SavedGlobal(T& global) : global_(global) { copy(saved_, global); }
    ~SavedGlobal() { copy(global_, saved_); }
    SavedGlobal(const SavedGlobal&) = delete;
    SavedGlobal& operator=(const SavedGlobal&) = delete;

private:
    static void copy(T& to, const T& from) {
        if constexpr (std::is_array_v<T>) {
            static_assert(std::is_trivially_copyable_v<T>);
            std::memcpy(&to, &from, sizeof(T));
        } else {
            to = from;
        }
    }

    T& global_;
    T saved_;
};
