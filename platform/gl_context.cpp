/*
 * Keeps the one SDL OpenGL context and the window it belongs to in g_ctx and g_win, and builds the
 * public context calls on them. gl_create waits for the driver preload, asks for a 4.5
 * compatibility context with a 2.1 fallback, makes it current and starts the warm-up; gl_present
 * ends the warm-up without waiting, gl_destroy and gl_window_going with waiting. Most drawing
 * calls do nothing or return false while g_ctx is null, and the window helpers work on any window
 * through its SDL handle, with outer sizes that include the borders SDL reports.
 */
#include "platform/gl_context.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gl_ahead.h"

namespace plat {

namespace {
window* g_win = nullptr;
SDL_GLContext g_ctx = nullptr;

void apply_fullscreen(const gl_context_desc& d) {
    SDL_Window* s = sdl_window(g_win);
    if (!s)
        return;
    if (d.fullscreen) {
        SDL_DisplayMode want{};
        want.w = d.width;
        want.h = d.height;
        want.refresh_rate = d.refresh_rate;
        SDL_DisplayMode got;
        int display = SDL_GetWindowDisplayIndex(s);
        // A negative display index falls back to display 0; with no close mode found the window
        // still goes full screen in the mode it already has.
        if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &got))
            SDL_SetWindowDisplayMode(s, &got);
        SDL_SetWindowFullscreen(s, SDL_WINDOW_FULLSCREEN);
    } else {
        SDL_SetWindowFullscreen(s, 0);
    }
}
}  // namespace

bool gl_create(window* w, const gl_context_desc& desc) {
    SDL_Window* s = sdl_window(w);
    // A second context is refused while one exists.
    if (!s || g_ctx)
        return false;
    // The preload is joined and its handle dropped before SDL loads the driver, so the two loads
    // do not overlap.
    gl_preload_finish();
    // The variable is set before the context is made and is not unset again here.
    if (desc.software)
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, desc.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    g_ctx = SDL_GL_CreateContext(s);
    if (!g_ctx) {
        // Any compatibility context the driver offers.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        g_ctx = SDL_GL_CreateContext(s);
    }
    if (!g_ctx)
        return false;
    g_win = w;
    SDL_GL_MakeCurrent(s, g_ctx);
    // Swap interval 0 turns off waiting for vertical sync.
    SDL_GL_SetSwapInterval(0);
    apply_fullscreen(desc);
    gl_reset_viewport();
    // Last, because the warm-up reads the display and config of the context current on this
    // thread.
    gl_warm_up_start();
    return true;
}

void gl_destroy() {
    // The helper's context is on the same display, so it is waited for and destroyed before the
    // window's context goes.
    gl_warm_up_end(true);
    if (g_ctx)
        SDL_GL_DeleteContext(g_ctx);
    g_ctx = nullptr;
    g_win = nullptr;
}

void gl_window_going(window* w) {
    if (w && w == g_win)
        gl_warm_up_end(true);
}

bool gl_ready() { return g_ctx != nullptr; }

bool gl_current() { return g_ctx != nullptr && SDL_GL_GetCurrentContext() == g_ctx; }

bool gl_apply_mode(const gl_context_desc& desc) {
    if (!g_ctx)
        return false;
    apply_fullscreen(desc);
    gl_reset_viewport();
    return true;
}

void gl_drawable_size(int& w, int& h) {
    w = h = 0;
    if (SDL_Window* s = sdl_window(g_win))
        SDL_GL_GetDrawableSize(s, &w, &h);
}

void gl_reset_viewport() {
    if (!g_ctx)
        return;
    int w, h;
    gl_drawable_size(w, h);
    glViewport(0, 0, w, h);
}

void gl_clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) {
    if (!g_ctx)
        return;
    GLbitfield mask = 0;
    if (flags & clear_target) {
        // The colour is unpacked from ARGB bytes: 0x80FF8000 gives red 1.0, green 128/255 ≈ 0.502,
        // blue 0 and alpha ≈ 0.502.
        glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                     ((argb >> 24) & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & clear_zbuffer) {
        glClearDepth(depth);
        // glClear honours the depth write mask, so it is turned on, and left on, for the depth
        // clear to take effect.
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & clear_stencil) {
        glClearStencil(static_cast<GLint>(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // With no flags set, glClear is not called at all.
    if (mask)
        glClear(mask);
}

void gl_present() {
    if (SDL_Window* s = sdl_window(g_win))
        SDL_GL_SwapWindow(s);
    // The warm-up's context goes once its helper is done.
    gl_warm_up_end(false);
}

bool gl_read_pixels(int x, int y, int w, int h, std::vector<uint32_t>& argb) {
    argb.clear();
    if (!g_ctx || w <= 0 || h <= 0)
        return false;
    int dw, dh;
    gl_drawable_size(dw, dh);
    // Coordinates count from the top-left, and the whole rectangle must lie inside the drawable;
    // argb stays empty on any failure.
    if (x < 0 || y < 0 || x + w > dw || y + h > dh)
        return false;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL rows count from the bottom, so the top y maps to dh - y - h: with dh 480, y 0 and h 10 it
    // reads rows 470 to 479, and the loop below reverses the row order so the top row comes first.
    glReadPixels(x, dh - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    argb.resize(static_cast<size_t>(w) * h);
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = &rgba[static_cast<size_t>(h - 1 - row) * w * 4];
        for (int col = 0; col < w; ++col) {
            const uint8_t* p = src + col * 4;
            // RGBA bytes become one word with alpha in the top byte, then red, green and blue.
            argb[static_cast<size_t>(row) * w + col] =
                (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    }
    return true;
}

void window_set_rect(window* w, int x, int y, int cx, int cy, bool show) {
    SDL_Window* s = sdl_window(w);
    if (!s)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(s, &top, &left, &bottom, &right);
    // cx and cy are the outer size: the position shifts by the left and top borders and the client
    // size shrinks by both borders, so borders of 4, 4, 30 and 4 with cx 808 and cy 634 give 800
    // by 600; neither side goes below 1.
    SDL_SetWindowPosition(s, x + left, y + top);
    SDL_SetWindowSize(s, std::max(1, cx - left - right), std::max(1, cy - top - bottom));
    if (show)
        SDL_ShowWindow(s);
    else
        SDL_HideWindow(s);
}

void window_outer_size(window* w, int& cx, int& cy) {
    cx = cy = 0;
    SDL_Window* s = sdl_window(w);
    if (!s)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(s, &top, &left, &bottom, &right);
    SDL_GetWindowSize(s, &cx, &cy);
    // Adds the borders back, the inverse of window_set_rect.
    cx += left + right;
    cy += top + bottom;
}

void window_frame_size(window* w, int& fx, int& fy) {
    fx = fy = 0;
    SDL_Window* s = sdl_window(w);
    if (!s)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(s, &top, &left, &bottom, &right);
    fx = left;
    fy = bottom;
}

void window_set_framed(window* w, bool framed) {
    SDL_Window* s = sdl_window(w);
    if (!s)
        return;
    // Border and resizability change together.
    SDL_SetWindowBordered(s, framed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(s, framed ? SDL_TRUE : SDL_FALSE);
}

std::string gl_renderer_name() {
    if (!g_ctx)
        return {};
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Empty when no context exists or the driver returns no string.
    return r ? r : "";
}

std::string gl_version_text() {
    if (!g_ctx)
        return {};
    const char* r = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return r ? r : "";
}

}  // namespace plat
