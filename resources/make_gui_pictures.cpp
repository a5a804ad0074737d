// qx_make_gui_pictures <output.cpp>: draws the windows' built-in pictures
// and writes them as C++ byte arrays: the splash picture "splash.jpg"
// (resource 238, a JPEG) behind the start screen and the busy display, the
// knob skin "kn_ob.bmp" (resource 273, a 24-bit BMP), the start screen's
// six picture buttons "button1.dds" ... "button6.dds" (resources 244-249,
// 24-bit BMPs: a label on a plate), the menu bar's sixteen buttons
// "map.jpg" ... "light.jpg" (JPEGs, the same kind of plate), the GPS
// unit's button skin "but_ton.bmp" (140, a 256 x 128 BMP), the navigation
// map's twelve icons (214-236, 64 x 32 BMPs) and the
// question picture "ques_tion.bmp" (128). Each button picture's table entry
// gives the share its label's capitals take, for the layout tests.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <stb/stb_image_write.h>

namespace {

struct rgb {
    uint8_t r, g, b;
};

uint8_t mix(double a, double b, double t) {
    const double v = a + (b - a) * std::fmin(1.0, std::fmax(0.0, t));
    return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

rgb mix(rgb a, rgb b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }

// Sky over a sea with a low sun and a sail on the horizon, 512 x 384.
std::vector<uint8_t> splash(int& w, int& h) {
    w = 512;
    h = 384;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    const int horizon = h * 55 / 100;
    const double sun_x = w * 0.72, sun_y = horizon - 40.0, sun_r = 26.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rgb c;
            if (y < horizon) {
                const double t = static_cast<double>(y) / horizon;
                c = mix(rgb{40, 80, 150}, rgb{250, 200, 150}, t * t);
                const double d = std::hypot(x - sun_x, y - sun_y);
                if (d < sun_r)
                    c = {255, 240, 200};
                else if (d < sun_r * 3)
                    c = mix(c, rgb{255, 230, 180}, (sun_r * 3 - d) / (sun_r * 2) * 0.6);
            } else {
                const double t = static_cast<double>(y - horizon) / (h - horizon);
                c = mix(rgb{60, 110, 150}, rgb{10, 40, 80}, t);
                // Glitter under the sun, and slow swell lines.
                const double glitter = std::exp(-std::pow((x - sun_x) / (30.0 + 120.0 * t), 2.0));
                const double swell = 0.5 + 0.5 * std::sin(y * 0.9 + std::sin(x * 0.03) * 2.0);
                c = mix(c, rgb{255, 230, 190}, glitter * swell * (1.0 - t) * 0.8);
            }
            // A sail: a triangle standing on a small hull at the horizon.
            const double bx = w * 0.3, by = horizon;
            const double u = (x - bx) / 40.0, v = (by - 6 - y) / 70.0;
            if (v >= 0 && v <= 1 && u >= 0 && u <= 1 - v)
                c = {245, 245, 240};
            if (y >= by - 6 && y <= by + 2 && x >= bx - 16 && x <= bx + 50 - (y - (by - 6)) * 2)
                c = {30, 30, 40};
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return px;
}

// A round knob, lit from the top left, with a dark pointer line upwards,
// on white; 64 x 64.
std::vector<uint8_t> knob(int& w, int& h) {
    w = h = 64;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3, 255);
    const double c = 31.5, r = 29.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = x - c, dy = y - c, d = std::hypot(dx, dy);
            if (d > r)
                continue;
            const double light = 0.55 + 0.45 * (-(dx + dy) / (r * 1.41421356));
            rgb col = mix(rgb{70, 70, 80}, rgb{220, 220, 230}, light);
            if (d > r - 2.5)
                col = {40, 40, 48};
            if (std::fabs(dx) < 2.0 && dy < -4 && dy > -(r - 4))
                col = {20, 20, 20};
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = col.r;
            p[1] = col.g;
            p[2] = col.b;
        }
    }
    return px;
}

// The GPS unit's button skin: a grey key, lighter at the top, with a dark
// rim; 256 x 128.
std::vector<uint8_t> gps_button(int& w, int& h) {
    w = 256;
    h = 128;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
            rgb col = mix(rgb{200, 200, 205}, rgb{120, 120, 128}, static_cast<double>(y) / h);
            if (edge < 6)
                col = {50, 50, 56};
            else if (edge < 12)
                col = mix(col, rgb{235, 235, 240}, 0.5);
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = col.r;
            p[1] = col.g;
            p[2] = col.b;
        }
    }
    return px;
}

void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* b = static_cast<const uint8_t*>(data);
    out->insert(out->end(), b, b + size);
}


// A 5 x 7 capital font for the button labels: seven rows of five bits each,
// the leftmost column in bit 4.
struct glyph {
    char c;
    uint8_t rows[7];
};
const glyph button_font[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'L', {16, 16, 16, 16, 16, 16, 31}}, {'N', {17, 25, 21, 19, 17, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},      {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'B', {30, 17, 17, 30, 17, 17, 30}}, {'G', {14, 17, 16, 23, 17, 17, 15}}, {'M', {17, 27, 21, 21, 17, 17, 17}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'?', {14, 17, 1, 2, 4, 0, 4}},      {'+', {0, 4, 4, 31, 4, 4, 0}},      {'-', {0, 0, 0, 31, 0, 0, 0}},
    {'K', {17, 18, 20, 24, 20, 18, 17}},
};

// A button picture: the label in white, centred on a dark blue plate with a
// light edge; `scale` pixels to a font dot.
std::vector<uint8_t> button_picture(const char* label, int w, int h, int scale) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    auto put = [&](int x, int y, rgb c) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];  // rows top-down, as the writer takes them
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    };
    const rgb plate{20, 40, 90}, edge{150, 190, 240}, ink{255, 255, 255};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(x, y, (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) ? edge : mix(plate, rgb{40, 80, 150}, double(y) / h));
    const int n = static_cast<int>(std::string(label).size());
    const int text_w = (n * 6 - 1) * scale;
    const int x0 = (w - text_w) / 2, y0 = (h - 7 * scale) / 2;
    for (int i = 0; i < n; ++i)
        for (const glyph& g : button_font)
            if (g.c == label[i])
                for (int r = 0; r < 7; ++r)
                    for (int c = 0; c < 5; ++c)
                        if (g.rows[r] & (16 >> c))
                            for (int dy = 0; dy < scale; ++dy)
                                for (int dx = 0; dx < scale; ++dx)
                                    put(x0 + (i * 6 + c) * scale + dx, y0 + r * scale + dy, ink);
    return px;
}

void write_array(FILE* f, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::fprintf(f, "const uint8_t %s[] = {", name.c_str());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
    std::fprintf(f, "\n};\n");
}

struct picture {
    int32_t number;
    std::vector<uint8_t> bytes;
    // The label's seven dots as shares of the height and the width (0: no
    // label).
    double lettering = 0, lettering_across = 0;
};

// The shares of a button picture's label of this dot size.
void set_lettering(picture& p, int w, int h, int scale) {
    p.lettering = 7.0 * scale / h;
    p.lettering_across = 7.0 * scale / w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qx_make_gui_pictures <output.cpp>\n");
        return 2;
    }
    std::vector<picture> pictures;
    int w = 0, h = 0;
    picture splash_jpg{238, {}};
    const std::vector<uint8_t> s = splash(w, h);
    if (!stbi_write_jpg_to_func(append, &splash_jpg.bytes, w, h, 3, s.data(), 85))
        return 1;
    pictures.push_back(std::move(splash_jpg));
    picture knob_bmp{273, {}};
    const std::vector<uint8_t> k = knob(w, h);
    if (!stbi_write_bmp_to_func(append, &knob_bmp.bytes, w, h, 3, k.data()))
        return 1;
    pictures.push_back(std::move(knob_bmp));
    picture gps_bmp{140, {}};
    const std::vector<uint8_t> g = gps_button(w, h);
    if (!stbi_write_bmp_to_func(append, &gps_bmp.bytes, w, h, 3, g.data()))
        return 1;
    pictures.push_back(std::move(gps_bmp));
    // The six start buttons, their widths after the buttons' own shapes.
    struct label {
        const char* text;
        int width;
    };
    const label labels[6] = {{"LOAD CRUISE", 256}, {"SETUP CRUISE", 256}, {"OPTIONS", 160},
                             {"HELP", 96},         {"START", 160},        {"QUIT", 80}};
    for (int i = 0; i < 6; ++i) {
        const int bw = labels[i].width, bh = 32;
        const std::vector<uint8_t> b = button_picture(labels[i].text, bw, bh, bw >= 160 || i == 3 ? 3 : 2);
        picture p{244 + i, {}};
        set_lettering(p, bw, bh, bw >= 160 || i == 3 ? 3 : 2);
        if (!stbi_write_bmp_to_func(append, &p.bytes, bw, bh, 3, b.data()))
            return 1;
        pictures.push_back(std::move(p));
    }
    // The menu bar's sixteen buttons (JPEGs, 64 x 48): a short label each,
    // its dots two texels, so that the label reads on a button 32 x 24
    // pixels or larger.
    const std::pair<int32_t, const char*> strip[16] = {
        {189, "MAP"},  {185, "GPS"},   {187, "RADAR"}, {188, "ECHO"}, {193, "WX"},   {194, "BOAT"},
        {195, "SETUP"}, {226, "CHAT"}, {213, "SAILS"}, {199, "PANEL"}, {211, "DIVE"}, {196, "COMP"},
        {190, "TELE"}, {275, "SEXT"},  {227, "BULB"},  {191, "LIGHT"},
    };
    for (const auto& [number, text] : strip) {
        const std::vector<uint8_t> b = button_picture(text, 64, 48, 2);
        picture p{number, {}};
        set_lettering(p, 64, 48, 2);
        if (!stbi_write_jpg_to_func(append, &p.bytes, 64, 48, 3, b.data(), 90))
            return 1;
        pictures.push_back(std::move(p));
    }
    // The navigation map's twelve icons "zoomin.bmp" ... "reload.bmp"
    // (214-236, 64 x 32 BMPs): a sign or a short label each, in dots of two
    // texels (a sign's three), so that the label reads on the map's
    // buttons.
    const std::pair<int32_t, const char*> icons[12] = {
        {214, "+"},   {215, "-"},   {217, "CAM"}, {219, "DST"}, {220, "MOV"}, {221, "MAP"},
        {222, "GO"},  {224, "W+"},  {223, "W-"},  {225, "NXT"}, {235, "LNK"}, {236, "RLD"},
    };
    for (const auto& [number, text] : icons) {
        const int dot = text[1] == '\0' ? 3 : 2;
        const std::vector<uint8_t> b = button_picture(text, 64, 32, dot);
        picture p{number, {}};
        set_lettering(p, 64, 32, dot);
        if (!stbi_write_bmp_to_func(append, &p.bytes, 64, 32, 3, b.data()))
            return 1;
        pictures.push_back(std::move(p));
    }
    // The question picture "ques_tion.bmp" (128) of the quit and message
    // windows: a large question mark, 64 x 64.
    {
        const std::vector<uint8_t> q = button_picture("?", 64, 64, 6);
        picture p{128, {}};
        if (!stbi_write_bmp_to_func(append, &p.bytes, 64, 64, 3, q.data()))
            return 1;
        pictures.push_back(std::move(p));
    }

    const std::string tmp = std::string(argv[1]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return 1;
    std::fprintf(f, "// Made by qx_make_gui_pictures.\n#include \"core/resources.h\"\n\nnamespace {\n");
    for (const picture& p : pictures)
        write_array(f, "picture_" + std::to_string(p.number), p.bytes);
    std::fprintf(f, "}  // namespace\n\nconst built_in_picture built_in_pictures[] = {\n");
    for (const picture& p : pictures)
        std::fprintf(f, "    {%d, picture_%d, sizeof picture_%d, %.6ff, %.6ff},\n", p.number, p.number, p.number,
                     p.lettering, p.lettering_across);
    std::fprintf(f, "};\nconst size_t built_in_picture_count = %zu;\n", pictures.size());
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0)
        return 1;
    return 0;
}
