#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <vector>

#include "platform/gl_ahead.h"
#include "platform/gl_context.h"
#include "platform/timing.h"
#include "platform/window.h"

namespace {

std::vector<plat::message> g_seen;

intptr_t record_proc(plat::window* w, uint32_t id, uintptr_t wp, intptr_t lp) {
    g_seen.push_back({w, id, wp, lp});
    if (id == plat::wm::destroy)
        plat::post_quit_message(0);
    return plat::def_window_proc(w, id, wp, lp);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::video_init());
        win = plat::create_window("test", 0, 0, 200, 100, record_proc);
        ASSERT_NE(win, nullptr);
        drain();
        g_seen.clear();
    }
    void TearDown() override {
        if (win)
            plat::destroy_window(win);
        plat::message m;
        while (plat::peek_message(m)) {}
        plat::video_shutdown();
    }
    // Dispatches everything waiting, like the main loop.
    void drain() {
        plat::message m;
        while (plat::peek_message(m)) {
            if (m.id == plat::wm::quit) {
                quit_seen = true;
                continue;
            }
            plat::dispatch_message(m);
        }
    }
    void key(SDL_Scancode sc, bool down, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        SDL_SetModState(static_cast<SDL_Keymod>(mod));
        e.key.windowID = SDL_GetWindowID(plat::sdl_window(win));
        SDL_PushEvent(&e);
    }
    std::vector<uint32_t> ids() const {
        std::vector<uint32_t> r;
        for (auto& m : g_seen)
            r.push_back(m.id);
        return r;
    }
    plat::window* win = nullptr;
    bool quit_seen = false;
};

}  // namespace

TEST_F(WindowTest, KeysKeepTheirVirtualKeyCodes) {
    struct { SDL_Scancode sc; int code; } table[] = {
        {SDL_SCANCODE_A, 0x41}, {SDL_SCANCODE_Z, 0x5A}, {SDL_SCANCODE_0, 0x30}, {SDL_SCANCODE_9, 0x39},
        {SDL_SCANCODE_F1, 0x70}, {SDL_SCANCODE_F10, 0x79}, {SDL_SCANCODE_ESCAPE, 0x1B},
        {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_SPACE, 0x20}, {SDL_SCANCODE_LEFT, 0x25},
        {SDL_SCANCODE_UP, 0x26}, {SDL_SCANCODE_PAGEUP, 0x21}, {SDL_SCANCODE_KP_5, 0x65},
        {SDL_SCANCODE_KP_PLUS, 0x6B}, {SDL_SCANCODE_LSHIFT, 0xA0}, {SDL_SCANCODE_COMMA, 0xBC},
    };
    for (auto& t : table)
        EXPECT_EQ(plat::virtual_key_from_scancode(t.sc), t.code) << SDL_GetScancodeName(t.sc);
}

TEST_F(WindowTest, KeyDownThenCharacterThenKeyUp) {
    key(SDL_SCANCODE_RETURN, true);
    key(SDL_SCANCODE_RETURN, false);
    drain();
    ASSERT_EQ(ids(), (std::vector<uint32_t>{plat::wm::keydown, plat::wm::character, plat::wm::keyup}));
    EXPECT_EQ(g_seen[0].wparam, 0x0Du);
    EXPECT_EQ(g_seen[1].wparam, 13u);
    EXPECT_TRUE(g_seen[2].lparam & (intptr_t(1) << 31));  // transition bit of a release
}

TEST_F(WindowTest, TextInputBecomesWindows1252Characters) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(plat::sdl_window(win));
    SDL_strlcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC", sizeof e.text.text);  // a, e-acute, euro
    SDL_PushEvent(&e);
    drain();
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].wparam, uintptr_t('a'));
    EXPECT_EQ(g_seen[1].wparam, 0xE9u);
    EXPECT_EQ(g_seen[2].wparam, 0x80u);
}

TEST_F(WindowTest, LoneAltOrF10GivesTheSystemMenuCommand) {
    key(SDL_SCANCODE_LALT, true, KMOD_LALT);
    key(SDL_SCANCODE_LALT, false, 0);
    drain();
    ASSERT_EQ(ids(), (std::vector<uint32_t>{plat::wm::syskeydown, plat::wm::syskeyup, plat::wm::syscommand}));
    EXPECT_EQ(g_seen[0].wparam, uintptr_t(0x12));
    EXPECT_EQ(g_seen[2].wparam, plat::sc::keymenu);

    g_seen.clear();
    key(SDL_SCANCODE_F10, true);
    key(SDL_SCANCODE_F10, false);
    drain();
    ASSERT_EQ(ids(), (std::vector<uint32_t>{plat::wm::syskeydown, plat::wm::syskeyup, plat::wm::syscommand}));

    // Alt with another key is a combination, not a menu command.
    g_seen.clear();
    key(SDL_SCANCODE_LALT, true, KMOD_LALT);
    key(SDL_SCANCODE_X, true, KMOD_LALT);
    key(SDL_SCANCODE_X, false, KMOD_LALT);
    key(SDL_SCANCODE_LALT, false, 0);
    drain();
    for (auto& m : g_seen)
        EXPECT_NE(m.id, plat::wm::syscommand);
    EXPECT_EQ(g_seen[1].id, plat::wm::syskeydown);
    EXPECT_EQ(g_seen[1].wparam, uintptr_t('X'));
}

TEST_F(WindowTest, MouseMessagesCarryPositionButtonsAndWheelSteps) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = 30;
    e.button.y = 40;
    e.button.windowID = SDL_GetWindowID(plat::sdl_window(win));
    SDL_PushEvent(&e);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = -2;
    w.wheel.windowID = e.button.windowID;
    SDL_PushEvent(&w);
    drain();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].id, plat::wm::lbuttondown);
    EXPECT_EQ(plat::lparam_x(g_seen[0].lparam), 30);
    EXPECT_EQ(plat::lparam_y(g_seen[0].lparam), 40);
    EXPECT_EQ(g_seen[1].id, plat::wm::mousewheel);
    EXPECT_EQ(static_cast<int16_t>(g_seen[1].wparam >> 16), -240);
}

TEST_F(WindowTest, CloseDestroysTheWindowAndEndsTheLoop) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    drain();
    ASSERT_EQ(ids(), (std::vector<uint32_t>{plat::wm::close, plat::wm::destroy}));
    EXPECT_TRUE(quit_seen);
    win = nullptr;  // destroyed by the default handling of close
}

TEST_F(WindowTest, TimersArePostedOnTheLoopThread) {
    plat::set_timer(win, 1, 20);
    uint32_t start = plat::tick_count();
    int fired = 0;
    while (plat::tick_count() - start < 200) {
        drain();
        plat::sleep_ms(5);
    }
    for (auto& m : g_seen)
        if (m.id == plat::wm::timer && m.wparam == 1)
            ++fired;
    EXPECT_GE(fired, 3);
    EXPECT_LE(fired, 11);
    plat::kill_timer(win, 1);
    g_seen.clear();
    start = plat::tick_count();
    while (plat::tick_count() - start < 60) {
        drain();
        plat::sleep_ms(5);
    }
    for (auto& m : g_seen)
        EXPECT_NE(m.id, plat::wm::timer);
}

// The start-up panel's window: shown with its picture, without a frame, and
// nothing of it (a close, a key, a click) reaches the main window, neither
// while it is open nor from events still queued after it closed.
TEST_F(WindowTest, StartupPanelWindowKeepsItsEventsToItself) {
    plat::splash* panel = plat::open_splash(64, 32);
    ASSERT_NE(panel, nullptr);
    std::vector<uint32_t> picture(64 * 32, 0xFF204080u);
    plat::show_splash(panel, picture.data());
    SDL_Window* s = plat::splash_sdl_window(panel);
    ASSERT_NE(s, nullptr);
    const uint32_t flags = SDL_GetWindowFlags(s);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_FALSE(flags & SDL_WINDOW_OPENGL);
    int w = 0, h = 0;
    SDL_GetWindowSize(s, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);

    const uint32_t panel_id = SDL_GetWindowID(s);
    auto push_panel_events = [panel_id] {
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = panel_id;
        SDL_PushEvent(&close);
        SDL_Event k{};
        k.type = SDL_KEYDOWN;
        k.key.state = SDL_PRESSED;
        k.key.keysym.scancode = SDL_SCANCODE_A;
        k.key.windowID = panel_id;
        SDL_PushEvent(&k);
        SDL_Event b{};
        b.type = SDL_MOUSEBUTTONDOWN;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = SDL_PRESSED;
        b.button.windowID = panel_id;
        SDL_PushEvent(&b);
    };
    drain();
    g_seen.clear();
    push_panel_events();
    drain();
    EXPECT_TRUE(g_seen.empty());
    push_panel_events();
    plat::close_splash(panel);
    drain();
    EXPECT_TRUE(g_seen.empty());
    // The main window's own events still come.
    key(SDL_SCANCODE_A, true);
    drain();
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0].id, plat::wm::keydown);
}

// The driver loaded ahead on a helper (twice asked) and the context made
// while or after it loads: the context draws as without it.
TEST_F(WindowTest, GlContextAfterTheDriverLoadedAhead) {
    plat::gl_preload_driver();
    plat::gl_preload_driver();
    plat::gl_context_desc d;
    ASSERT_TRUE(plat::gl_create(win, d));
    plat::gl_clear(plat::clear_target, 0xFF102030, 1.0f, 0);
    std::vector<uint32_t> px;
    ASSERT_TRUE(plat::gl_read_pixels(0, 0, 2, 2, px));
    for (uint32_t p : px)
        EXPECT_EQ(p, 0xFF102030u);
    plat::gl_destroy();
}

// The context warms the driver's compilers on a helper beside it: made and
// dropped at once (the helper still at work), or kept for presents and a
// program of its own, it draws and reads back as without the helper.
TEST_F(WindowTest, GlContextBesideItsWarmUp) {
    for (int round = 0; round < 3; ++round) {
        plat::gl_context_desc d;
        ASSERT_TRUE(plat::gl_create(win, d)) << round;
        plat::gl_clear(plat::clear_target, 0xFF000000u | static_cast<uint32_t>(round * 40), 1.0f, 0);
        std::vector<uint32_t> px;
        ASSERT_TRUE(plat::gl_read_pixels(1, 1, 1, 1, px));
        EXPECT_EQ(px[0], 0xFF000000u | static_cast<uint32_t>(round * 40));
        if (round == 2) {
            // A program compiled on the window's context while the helper
            // may still compile its own.
            const char* vs = "#version 450 core\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
            const char* fs = "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
            GLuint v = glCreateShader(GL_VERTEX_SHADER);
            glShaderSource(v, 1, &vs, nullptr);
            glCompileShader(v);
            GLuint f = glCreateShader(GL_FRAGMENT_SHADER);
            glShaderSource(f, 1, &fs, nullptr);
            glCompileShader(f);
            GLuint p = glCreateProgram();
            glAttachShader(p, v);
            glAttachShader(p, f);
            glLinkProgram(p);
            GLint linked = 0;
            glGetProgramiv(p, GL_LINK_STATUS, &linked);
            EXPECT_EQ(linked, GL_TRUE);
            glDeleteProgram(p);
            glDeleteShader(v);
            glDeleteShader(f);
            for (int i = 0; i < 5; ++i)
                plat::gl_present();
        }
        plat::gl_destroy();
    }
}

// A program closed as soon as it started: its window goes while the
// warm-up's helper still draws. The window takes the driver's display with
// it, so the helper is done (and its context gone) before the window is;
// the context is then let go of as after any close.
TEST_F(WindowTest, WindowClosedWhileTheWarmUpDraws) {
    plat::gl_context_desc d;
    ASSERT_TRUE(plat::gl_create(win, d));
    plat::destroy_window(win);
    win = nullptr;
    EXPECT_TRUE(plat::gl_warm_up_end(false));
    plat::gl_destroy();
    EXPECT_FALSE(plat::gl_ready());
}

TEST_F(WindowTest, GlContextClearsAndReadsBackTopDown) {
    plat::gl_context_desc d;
    ASSERT_TRUE(plat::gl_create(win, d));
    plat::gl_clear(plat::clear_target | plat::clear_zbuffer, 0xFF0080FF, 1.0f, 0);
    std::vector<uint32_t> px;
    ASSERT_TRUE(plat::gl_read_pixels(0, 0, 4, 4, px));
    for (uint32_t p : px)
        EXPECT_EQ(p, 0xFF0080FFu);
    plat::gl_present();
    EXPECT_FALSE(plat::gl_read_pixels(0, 0, 10000, 4, px));
    plat::gl_destroy();
}

// The event queue started before the video (as the program starts, so that
// the 3D driver can load meanwhile) ends with the video: nothing of SDL's
// is left running, and a second start works as the first.
TEST(VideoStart, EventQueueFirstThenVideoAndBothEndTogether) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(plat::events_init()) << round;
        EXPECT_TRUE(plat::events_init());
        EXPECT_TRUE(SDL_WasInit(SDL_INIT_EVENTS) != 0);
        EXPECT_FALSE(plat::video_ready());
        ASSERT_TRUE(plat::video_init()) << round;
        EXPECT_TRUE(plat::video_ready());
        plat::video_shutdown();
        EXPECT_FALSE(plat::video_ready());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS | SDL_INIT_VIDEO), 0u) << round;
    }
    // Without the video the queue ends with video_shutdown too.
    ASSERT_TRUE(plat::events_init());
    plat::video_shutdown();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
}
