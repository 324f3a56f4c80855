#pragma once
// Window messages keep the Windows numbering so that the routing code reads
// as the engine expects; the backend translates toolkit events into them.

#include <cstdint>

namespace plat {

enum : uint32_t {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_SETCURSOR = 0x0020,
    WM_NCMOUSEMOVE = 0x00A0,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MOUSEWHEEL = 0x020A,
    WM_APP = 0x8000,
};

// Virtual key codes.
enum : uint32_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_0 = 0x30,  // '0'..'9' are 0x30..0x39, 'A'..'Z' 0x41..0x5A
    VK_NUMPAD0 = 0x60,
    VK_F1 = 0x70,
};

// Message box styles and answers.
enum : uint32_t {
    MB_OK = 0x00,
    MB_YESNO = 0x04,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

struct Message {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

inline constexpr int64_t MakeLParam(int32_t low, int32_t high)
{
    return static_cast<int64_t>((static_cast<uint32_t>(high) & 0xFFFFu) << 16 |
                                (static_cast<uint32_t>(low) & 0xFFFFu));
}
inline constexpr uint32_t LowWord(uint64_t v) { return static_cast<uint32_t>(v & 0xFFFFu); }
inline constexpr uint32_t HighWord(uint64_t v) { return static_cast<uint32_t>((v >> 16) & 0xFFFFu); }
// The wheel delta as the handlers read it: a signed 16-bit value.
inline constexpr int32_t WheelDelta(uint64_t wParam)
{
    return static_cast<int16_t>(static_cast<uint16_t>(HighWord(wParam)));
}

} // namespace plat
