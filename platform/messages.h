#pragma once
#include <cstdint>

// The program's window message record and the numeric message, key and flag
// values its handlers expect. The values are the classic desktop ones: key
// codes are stored in the settings file and injected by joystick actions,
// so they must never change.
namespace plat {

struct window;  // opaque; one main window

struct message {
    window* hwnd = nullptr;
    uint32_t id = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

using window_procedure = intptr_t (*)(window*, uint32_t, uintptr_t, intptr_t);

namespace wm {
constexpr uint32_t null = 0x0000;
constexpr uint32_t create = 0x0001;
constexpr uint32_t destroy = 0x0002;
constexpr uint32_t size = 0x0005;
constexpr uint32_t activate = 0x0006;
constexpr uint32_t close = 0x0010;
constexpr uint32_t quit = 0x0012;
constexpr uint32_t keydown = 0x0100;
constexpr uint32_t keyup = 0x0101;
constexpr uint32_t character = 0x0102;
constexpr uint32_t syskeydown = 0x0104;
constexpr uint32_t syskeyup = 0x0105;
constexpr uint32_t syscommand = 0x0112;
constexpr uint32_t timer = 0x0113;
constexpr uint32_t mousemove = 0x0200;
constexpr uint32_t lbuttondown = 0x0201;
constexpr uint32_t lbuttonup = 0x0202;
constexpr uint32_t lbuttondblclk = 0x0203;
constexpr uint32_t rbuttondown = 0x0204;
constexpr uint32_t rbuttonup = 0x0205;
constexpr uint32_t mbuttondown = 0x0207;
constexpr uint32_t mbuttonup = 0x0208;
constexpr uint32_t mousewheel = 0x020A;
}  // namespace wm

// wParam of wm::size
namespace size_kind {
constexpr uintptr_t restored = 0;
constexpr uintptr_t minimized = 1;
constexpr uintptr_t maximized = 2;
}  // namespace size_kind

// wParam of wm::syscommand
namespace sc {
constexpr uintptr_t keymenu = 0xF100;
constexpr uintptr_t close = 0xF060;
}  // namespace sc

// Mouse key-state flags in the wParam of mouse messages.
namespace mk {
constexpr uintptr_t lbutton = 0x0001;
constexpr uintptr_t rbutton = 0x0002;
constexpr uintptr_t shift = 0x0004;
constexpr uintptr_t control = 0x0008;
constexpr uintptr_t mbutton = 0x0010;
}  // namespace mk

constexpr int wheel_delta = 120;

// Virtual-key codes.
namespace vk {
constexpr int lbutton = 0x01, rbutton = 0x02, mbutton = 0x04;
constexpr int back = 0x08, tab = 0x09, clear = 0x0C, enter = 0x0D;
constexpr int shift = 0x10, control = 0x11, menu = 0x12, pause = 0x13, capital = 0x14;
constexpr int escape = 0x1B, space = 0x20, prior = 0x21, next = 0x22, end = 0x23, home = 0x24;
constexpr int left = 0x25, up = 0x26, right = 0x27, down = 0x28;
constexpr int snapshot = 0x2C, insert = 0x2D, del = 0x2E;
constexpr int key_0 = 0x30;  // '0'..'9' = 0x30..0x39
constexpr int key_a = 0x41;  // 'A'..'Z' = 0x41..0x5A
constexpr int numpad0 = 0x60;  // ..0x69
constexpr int multiply = 0x6A, add = 0x6B, separator = 0x6C, subtract = 0x6D, decimal = 0x6E, divide = 0x6F;
constexpr int f1 = 0x70;  // ..F24 = 0x87
constexpr int f10 = 0x79;
constexpr int numlock = 0x90, scroll = 0x91;
constexpr int lshift = 0xA0, rshift = 0xA1, lcontrol = 0xA2, rcontrol = 0xA3, lmenu = 0xA4, rmenu = 0xA5;
constexpr int oem_1 = 0xBA, oem_plus = 0xBB, oem_comma = 0xBC, oem_minus = 0xBD, oem_period = 0xBE;
constexpr int oem_2 = 0xBF, oem_3 = 0xC0, oem_4 = 0xDB, oem_5 = 0xDC, oem_6 = 0xDD, oem_7 = 0xDE, oem_102 = 0xE2;
}  // namespace vk

constexpr intptr_t make_lparam(int lo, int hi) {
    return static_cast<intptr_t>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
constexpr int lparam_x(intptr_t lp) { return static_cast<int16_t>(lp & 0xFFFF); }
constexpr int lparam_y(intptr_t lp) { return static_cast<int16_t>((lp >> 16) & 0xFFFF); }

}  // namespace plat
