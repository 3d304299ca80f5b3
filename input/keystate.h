// Keyboard tables polled by the camera and the aircraft control.
#pragma once

#include <cstdint>

// Virtual-key codes the saver reacts to (the Windows values; letters and
// digits use their upper-case ASCII codes).
namespace vk {
constexpr unsigned kTab = 0x09;
constexpr unsigned kShift = 0x10;
constexpr unsigned kControl = 0x11;
constexpr unsigned kEscape = 0x1B;
constexpr unsigned kPageUp = 0x21;
constexpr unsigned kPageDown = 0x22;
constexpr unsigned kEnd = 0x23;
constexpr unsigned kHome = 0x24;
constexpr unsigned kLeft = 0x25;
constexpr unsigned kUp = 0x26;
constexpr unsigned kRight = 0x27;
constexpr unsigned kDown = 0x28;
constexpr unsigned kInsert = 0x2D;
constexpr unsigned kDelete = 0x2E;
constexpr unsigned kF1 = 0x70;
}  // namespace vk

// Two tables: key down by virtual-key code, typed by character code. The
// message handler writes them; a consumer that wants a one-shot event clears
// the entry itself once it has acted (take*), pure readers never clear.
class KeyState {
public:
    static constexpr unsigned kTableSize = 256;

    KeyState();
    virtual ~KeyState();

    // Codes of 256 and above are not stored.
    void press(unsigned code);
    void release(unsigned code);
    void type(unsigned code);

    bool isDown(unsigned code) const;
    bool isTyped(unsigned code) const;

    // True when the entry was set; clears it.
    bool takeDown(unsigned code);
    bool takeTyped(unsigned code);

    void clearAll();

    unsigned char keyDown[kTableSize];
    unsigned char typed[kTableSize];
};

// Published globals: written by the application's message handler, read by
// the camera and the aircraft control (which clear one-shot entries).
extern KeyState keyState;
