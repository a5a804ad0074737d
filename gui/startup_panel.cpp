#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "platform/glyphs.h"
#include "platform/window.h"

namespace {
plat::splash* g_panel = nullptr;
std::string g_text;
// The panel's picture without its strip: made once, at the first message.
std::vector<uint32_t> g_background;

constexpr int panel_w = startup_panel_width;
constexpr int panel_h = startup_panel_height;
// The strip (20, 152)-(230, 176) the messages are written in.
constexpr int strip_left = 20, strip_top = 152, strip_right = 230, strip_bottom = 176;
// The name's box and the two text sizes: 20 and 9 points at 96 dots per
// inch, as a desktop draws them.
constexpr int title_top = 40, title_height = 60;
constexpr double title_pixels = 20.0 * 96.0 / 72.0;
constexpr double message_pixels = 9.0 * 96.0 / 72.0;

uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// The sea-coloured gradient down the panel: stops at 0, 0.6 and 1 of its
// height, each row at its centre.
uint32_t gradient_row(int y) {
    struct stop {
        double at;
        int r, g, b;
    };
    static const stop stops[3] = {{0.0, 0x20, 0x50, 0x90}, {0.6, 0x60, 0xA0, 0xD0}, {1.0, 0x10, 0x30, 0x60}};
    const double t = (static_cast<double>(y) + 0.5) / panel_h;
    const stop& a = t < stops[1].at ? stops[0] : stops[1];
    const stop& b = t < stops[1].at ? stops[1] : stops[2];
    const double f = (t - a.at) / (b.at - a.at);
    auto mix = [f](int u, int v) { return static_cast<int>(u + (v - u) * f + 0.5); };
    return rgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

// Lays a line's coverage in one colour over the picture with its top left
// at (x, y), inside the clip rectangle [cl, cr) x [ct, cb).
void blend_line(const plat::text_line& line, int x, int y, uint32_t color, int cl, int ct, int cr, int cb,
                std::vector<uint32_t>& argb) {
    for (int row = 0; row < line.height; ++row) {
        const int py = y + row;
        if (py < ct || py >= cb || py < 0 || py >= panel_h)
            continue;
        for (int col = 0; col < line.width; ++col) {
            const int px = x + col;
            if (px < cl || px >= cr || px < 0 || px >= panel_w)
                continue;
            const uint32_t a = line.alpha[static_cast<size_t>(row) * static_cast<size_t>(line.width) +
                                          static_cast<size_t>(col)];
            if (a == 0)
                continue;
            uint32_t& dst = argb[static_cast<size_t>(py) * panel_w + static_cast<size_t>(px)];
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t d = (dst >> shift) & 0xFF, s = (color >> shift) & 0xFF;
                const uint32_t c = (d * (255 - a) + s * a + 127) / 255;
                out |= c << shift;
            }
            dst = out;
        }
    }
}

void make_background() {
    g_background.assign(static_cast<size_t>(panel_w) * panel_h, 0);
    for (int y = 0; y < panel_h; ++y) {
        const uint32_t c = gradient_row(y);
        for (int x = 0; x < panel_w; ++x)
            g_background[static_cast<size_t>(y) * panel_w + static_cast<size_t>(x)] = c;
    }
    // The program's name, bold and white, centred in its box.
    plat::text_line name;
    if (plat::render_text_line(plat::glyph_face_file("NULL", plat::glyph_face_bold), title_pixels, "Brinemark",
                               name) == plat::glyph_status::ok)
        blend_line(name, (panel_w - name.width) / 2, title_top + (title_height - name.height) / 2, rgb(255, 255, 255),
                   0, 0, panel_w, panel_h, g_background);
}
}  // namespace

void draw_startup_panel(const char* text, std::vector<uint32_t>& argb) {
    if (g_background.empty())
        make_background();
    argb = g_background;
    for (int y = strip_top; y < strip_bottom; ++y)
        for (int x = strip_left; x < strip_right; ++x)
            argb[static_cast<size_t>(y) * panel_w + static_cast<size_t>(x)] = rgb(255, 255, 255);
    plat::text_line line;
    if (text && *text &&
        plat::render_text_line(plat::glyph_face_file("NULL", 0), message_pixels, text, line) == plat::glyph_status::ok)
        blend_line(line, strip_left, strip_top, rgb(0, 0, 0), strip_left, strip_top, strip_right, strip_bottom, argb);
}

void open_startup_panel() {
    if (g_panel)
        return;
    g_panel = plat::open_splash(panel_w, panel_h);
    // The name over the gradient until the first message.
    if (g_panel) {
        if (g_background.empty())
            make_background();
        plat::show_splash(g_panel, g_background.data());
    }
}

void show_startup_message(const char* fmt, ...) {
    // At most 119 characters, as the panel's strip holds.
    char buf[120];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    g_text = buf;
    if (g_panel) {
        std::vector<uint32_t> picture;
        draw_startup_panel(buf, picture);
        plat::show_splash(g_panel, picture.data());
    }
}

void close_startup_panel() {
    plat::close_splash(g_panel);
    g_panel = nullptr;
}

const char* startup_panel_text() { return g_text.c_str(); }
