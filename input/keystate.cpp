/*
 * Stores key and character events as flags in two byte tables until they are released, taken or
 * cleared. Codes are range-checked before a table is touched, so an out-of-range code is ignored
 * on writing and reads as not set.
 */
#include "input/keystate.h"

#include <cstring>

KeyState keyState;

KeyState::KeyState() { clearAll(); }

KeyState::~KeyState() = default;

void KeyState::clearAll() {
    std::memset(keyDown, 0, sizeof keyDown);
    std::memset(typed, 0, sizeof typed);
}

void KeyState::press(unsigned code) {
    if (code < kTableSize) keyDown[code] = 1;
}

void KeyState::release(unsigned code) {
    if (code < kTableSize) keyDown[code] = 0;
}

void KeyState::type(unsigned code) {
    if (code < kTableSize) typed[code] = 1;
}

bool KeyState::isDown(unsigned code) const { return code < kTableSize && keyDown[code] != 0; }

bool KeyState::isTyped(unsigned code) const { return code < kTableSize && typed[code] != 0; }

bool KeyState::takeDown(unsigned code) {
    // A second take returns false until press sets the entry again.
    if (!isDown(code)) return false;
    keyDown[code] = 0;
    return true;
}

bool KeyState::takeTyped(unsigned code) {
    if (!isTyped(code)) return false;
    typed[code] = 0;
    return true;
}
