#pragma once
// Input for tests that run the program's loop: SDL mouse, key and text
// events at GUI coordinates (the screen spans -ex..ex by -ey..ey, ex =
// width / 640, ey = height / 480, y up), pushed into SDL's queue and then
// taken by the platform window exactly as the desktop's would be.
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/window.h"

namespace gui_events {

// The back-buffer pixel under a GUI point of a w x h view.
inline void gui_to_pixel(float gx, float gy, int w, int h, int& px, int& py) {
    px = static_cast<int>(static_cast<float>(w) / 2.0f + gx * 320.0f);
    py = static_cast<int>(static_cast<float>(h) / 2.0f - gy * 240.0f);
}

struct pusher {
    int w = 640, h = 480;
    uint32_t held = 0;  // SDL button mask
    uint32_t window_id = 0;  // the SDL window named in key events (0: none)
    uint16_t mod = 0;        // the modifiers held, as key events carry them

    void move(float gx, float gy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        gui_to_pixel(gx, gy, w, h, e.motion.x, e.motion.y);
        e.motion.state = held;
        SDL_PushEvent(&e);
    }
    void button(float gx, float gy, bool down, uint8_t which = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        gui_to_pixel(gx, gy, w, h, e.button.x, e.button.y);
        if (down)
            held |= SDL_BUTTON(which);
        else
            held &= ~SDL_BUTTON(which);
        SDL_PushEvent(&e);
    }
    void click(float gx, float gy) {
        move(gx, gy);
        button(gx, gy, true);
        button(gx, gy, false);
    }
    // A drag with the left button from one point to another in steps.
    void drag(float x1, float y1, float x2, float y2, int steps = 4) {
        move(x1, y1);
        button(x1, y1, true);
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            move(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
        }
        button(x2, y2, false);
    }
    void key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mod;
        e.key.windowID = window_id;
        SDL_PushEvent(&e);
    }
    void press_key(SDL_Scancode code) {
        key(code, true);
        key(code, false);
    }
    // Typed text (UTF-8), in chunks that fit SDL's text event.
    void text(const char* s) {
        while (s && *s) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            const size_t n = std::min(std::strlen(s), sizeof e.text.text - 1);
            std::memcpy(e.text.text, s, n);
            SDL_PushEvent(&e);
            s += n;
        }
    }
    void wheel(int steps) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = steps;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
};

// Hands every waiting message to its window procedure (a quit message is
// dropped), no frame between.
inline void take_messages() {
    plat::message m;
    while (plat::peek_message(m))
        if (m.id != plat::wm::quit)
            plat::dispatch_message(m);
}

// The waiting messages taken, then one frame of the caller's loop.
template <typename Frame>
void pump(Frame frame) {
    take_messages();
    frame();
}

}  // namespace gui_events
