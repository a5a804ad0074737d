// The cockpit panel's two text formats and its keyword table: panel.cfg
// (the instruments of a panel and their placement) and instrument.cfg (the
// needles of a dial or control, or the values of a digital readout). Pure
// text work: the loading and the log lines are the panel's (panel.cpp).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "instruments/panel.h"
#include "platform/text.h"

panel_item::panel_item() = default;

namespace {

// Words are maximal runs of non-space characters, at most 119 of them kept.
constexpr size_t panel_word_size = 119;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool next_word(std::string_view text, size_t* pos, std::string_view* word) {
    size_t p = *pos;
    while (p < text.size() && is_space(text[p]))
        ++p;
    if (p >= text.size()) {
        *pos = p;
        return false;
    }
    const size_t start = p;
    while (p < text.size() && !is_space(text[p]))
        ++p;
    *word = text.substr(start, std::min(p - start, panel_word_size));
    *pos = p;
    return true;
}

// A panel.cfg value: the decimal number at the start of the word; a word
// that starts with no number, or a number that is not finite, gives 0
// (and *ok false).
double leading_number(std::string_view w, bool* ok = nullptr) {
    if (!w.empty() && w[0] == '+')
        w.remove_prefix(1);
    double v = 0.0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    const bool good = r.ec == std::errc() && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

float to_float(double v) {
    if (!(std::fabs(v) <= 3.4028234663852886e38))
        return 0.0f;
    return static_cast<float>(v);
}

// A whole number from a double, cut toward zero and held inside int32.
int32_t to_whole(double v) {
    if (!std::isfinite(v))
        return 0;
    v = std::trunc(v);
    if (v > 2147483647.0)
        return INT32_MAX;
    if (v < -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// An instrument.cfg number: the whole word must be a finite number, and
// one label word follows it (a missing label at the end is no error).
bool read_number(std::string_view text, size_t* pos, double* out) {
    std::string_view w;
    if (!next_word(text, pos, &w))
        return false;
    double v = 0.0;
    if (!plat::parse_f64(w, v))
        return false;
    *out = v;
    std::string_view label;
    next_word(text, pos, &label);
    return true;
}

struct keyword {
    const char* word;
    int32_t kind;
};
// Tested in this order; the first keyword found anywhere in the name wins.
constexpr keyword keywords[] = {
    {"dgmap", 201},    {"dggps", 202},     {"dgradar", 203},  {"dgecho", 204},  {"dgcomp", 101},
    {"dgspeed", 102},  {"dgrpm1", 103},    {"dgrpm2", 104},   {"dgrpm", 105},   {"dgfuel", 106},
    {"dgdepth", 107},  {"dgclock", 108},   {"dghoriz", 109},  {"dgwind", 110},  {"dgsink", 111},
    {"dgballast", 112}, {"dgflow", 113},   {"dgstrip", 114},  {"hcomp", 26},    {"speed", 1},
    {"rpm1", 27},      {"rpm2", 28},       {"rpm", 2},        {"fuel", 3},      {"depth", 4},
    {"sink", 39},      {"ballast", 40},    {"flow", 41},      {"comp", 5},      {"clock", 6},
    {"horiz", 7},      {"wind", 8},        {"throt1", 29},    {"throt2", 30},   {"throt", 9},
    {"ball", 10},      {"sailb", 11},      {"sails", 12},     {"dive", 13},     {"autop", 14},
    {"autos", 15},     {"lockb", 16},      {"locks", 17},     {"lockp", 36},    {"winchb", 37},
    {"winchs", 38},    {"wheel", 18},      {"anchor", 19},    {"dock", 20},     {"rudder", 31},
    {"thrust1", 32},   {"thrust2", 33},    {"hand", 34},      {"lights", 35},   {"bridge", 35},
};
static_assert(sizeof keywords / sizeof keywords[0] == 55, "the keyword table has 55 rows");

}  // namespace

int32_t panel_kind_from_name(const char* name) {
    if (!name)
        return 0;
    const std::string_view n(name, strnlen(name, panel_item_name_size));
    for (const keyword& k : keywords)
        if (n.find(k.word) != std::string_view::npos)
            return k.kind;
    return 0;
}

int32_t panel_parse_config(std::string_view text, panel_item* items, int32_t capacity,
                           panel_file_report* report) {
    panel_file_report r;
    capacity = std::clamp(capacity, 0, panel_max_items);
    for (int32_t i = 0; i < capacity; ++i)
        items[i] = panel_item{};
    size_t pos = 0;
    std::string_view w;
    int32_t count = 0;
    if (next_word(text, &pos, &w)) {
        r.announced = to_whole(leading_number(w, &r.count_read));
        count = std::clamp(r.announced, 0, capacity);
        next_word(text, &pos, &w);  // the label
    }
    int32_t current = -1;
    std::string_view value, key;
    while (next_word(text, &pos, &value) && next_word(text, &pos, &key)) {
        if (plat::iequals(key, "[name]")) {
            if (current + 1 >= count)
                break;
            ++current;
            plat::copy_bounded(items[current].name, value);
            continue;
        }
        if (current < 0)
            continue;  // keys before the first [name] change nothing
        panel_item& it = items[current];
        float* target = nullptr;
        if (plat::iequals(key, "[xpos]"))
            target = &it.x;
        else if (plat::iequals(key, "[ypos]"))
            target = &it.y;
        else if (plat::iequals(key, "[zpos]"))
            target = &it.z;
        else if (plat::iequals(key, "[alfa]"))
            target = &it.alfa;
        else if (plat::iequals(key, "[beta]"))
            target = &it.beta;
        else if (plat::iequals(key, "[gama]"))
            target = &it.gama;
        else if (plat::iequals(key, "[scale]"))
            target = &it.scale;
        if (target)
            *target = to_float(leading_number(value));
    }
    r.read = current + 1;
    if (report)
        *report = r;
    return count;
}

bool panel_needle::read_numbers(std::string_view text, size_t* pos) {
    float* const fields[8] = {&x, &y, &z, &scale, &in_min, &in_max, &out_min, &out_max};
    for (float* f : fields) {
        double v = 0.0;
        if (!read_number(text, pos, &v))
            return false;
        *f = to_float(v);
    }
    return true;
}

bool panel_item::parse_instrument(std::string_view text, panel_file_report* report) {
    panel_file_report r;
    size_t pos = 0;
    bool whole = true;
    if (kind >= 101 && kind <= 114) {
        double v[9] = {};
        int32_t n = 0;
        for (; n < 9; ++n)
            if (!read_number(text, &pos, &v[n]))
                break;
        whole = n == 9;
        r.read = n;
        readout_x = to_float(v[0]);
        readout_y = to_float(v[1]);
        reserved = to_float(v[2]);
        text_size = to_float(v[3]);
        const auto byte = [&](int i) { return static_cast<uint32_t>(to_whole(v[i])) & 0xFFu; };
        colour = byte(7) << 24 | byte(4) << 16 | byte(5) << 8 | byte(6);
        bold = to_whole(v[8]) > 0 ? 1 : 0;
    } else if (kind <= 200) {
        double m = 0.0;
        if (read_number(text, &pos, &m)) {
            r.announced = to_whole(m);
            needle_count = std::clamp(r.announced, 0, panel_max_needles);
            for (int32_t k = 0; k < needle_count; ++k) {
                if (!needles[k].read_numbers(text, &pos)) {
                    whole = false;
                    break;
                }
                ++r.read;
            }
        } else {
            whole = false;
        }
    }
    r.ended_early = !whole;
    if (report)
        *report = r;
    return whole;
}
