/*
 * Wraps SDL2's joystick calls behind an opaque device that owns one SDL_Joystick; every query
 * takes a null device as no controller and gives a neutral value. init comes first, open and close
 * pair each device, and update refreshes the state that axis, button and hat then read. A test
 * hook makes one index refuse to open.
 */
#include "platform/joystick.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace plat::joystick {

struct device {
    SDL_Joystick* js = nullptr;
};

namespace {
// The index open refuses while tests set it; -1 refuses none.
int g_fail_index = -1;
}

bool init() {
    // Set before the subsystem starts, so SDL takes it into account when it does.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

void shutdown() { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

int count() { return std::max(SDL_NumJoysticks(), 0); }

device* open(int index) {
    if (index == g_fail_index)
        return nullptr;
    SDL_Joystick* js = SDL_JoystickOpen(index);
    if (!js)
        return nullptr;
    return new device{js};
}

void close(device* d) {
    if (!d)
        return;
    SDL_JoystickClose(d->js);
    delete d;
}

const char* name(device* d) {
    const char* n = d ? SDL_JoystickName(d->js) : nullptr;
    return n ? n : "";
}

int axes(device* d) { return d ? std::max(SDL_JoystickNumAxes(d->js), 0) : 0; }
int buttons(device* d) { return d ? std::max(SDL_JoystickNumButtons(d->js), 0) : 0; }
int hats(device* d) { return d ? std::max(SDL_JoystickNumHats(d->js), 0) : 0; }

void update() { SDL_JoystickUpdate(); }

bool attached(device* d) { return d && SDL_JoystickGetAttached(d->js) == SDL_TRUE; }

int32_t axis(device* d, int n) {
    if (!d)
        return 0;
    const int32_t raw = SDL_JoystickGetAxis(d->js, n);
    // Scales SDL's -32768..32767 to thousandths: 16384 gives 16384000 / 32767 = 500, and -32768
    // truncates to -1000; the clamp holds the range whatever SDL returns.
    return std::clamp(raw * 1000 / 32767, -1000, 1000);
}

bool button(device* d, int n) { return d && SDL_JoystickGetButton(d->js, n) != 0; }

uint32_t hat(device* d, int n) {
    if (!d)
        return hat_centred;
    switch (SDL_JoystickGetHat(d->js, n)) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // Centred, and any value outside the eight directions, reads as hat_centred.
    default: return hat_centred;
    }
}

void fail_open_for_tests(int index) { g_fail_index = index; }

}  // namespace plat::joystick
