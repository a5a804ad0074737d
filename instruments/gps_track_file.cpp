// The text of gps.pth, written and read without the program's locale: the
// track count on the first line, then "x   z   y" per fixed point in the
// shortest form of six significant digits.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "instruments/gps.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next white-space separated token of text from pos; empty at the end.
std::string_view next_token(std::string_view text, size_t& pos) {
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && !is_blank(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

// A whole token as a finite float; false for anything else.
bool token_float(std::string_view t, float* out) {
    if (t.empty())
        return false;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (*first == '+')  // the stream readers accept a leading plus
        ++first;
    // Read as a double so the smallest floats (written as 1.4013e-45) come
    // back; anything beyond the float range is a bad number.
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || end != last || !std::isfinite(v) ||
        std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    *out = static_cast<float>(v);
    return true;
}

void append_number(std::string& s, float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    s.append(buf, r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0);
}

}  // namespace

std::string format_gps_track(const gps_track_point* track, int32_t count) {
    if (count < 0 || !track)
        count = 0;
    if (count > gps_track_capacity)
        count = gps_track_capacity;
    std::string s = std::to_string(count);
    s += '\n';
    s.reserve(s.size() + static_cast<size_t>(count) * 40);
    for (int32_t i = 0; i < count; ++i) {
        append_number(s, track[i].x);
        s += "   ";
        append_number(s, track[i].z);
        s += "   ";
        append_number(s, track[i].y);
        s += '\n';
    }
    return s;
}

int32_t parse_gps_track(std::string_view text, gps_track_point* out, int32_t capacity,
                        gps_track_parse_result* result) {
    gps_track_parse_result r;
    if (capacity < 0 || !out)
        capacity = 0;
    size_t pos = 0;
    std::string_view t = next_token(text, pos);
    int64_t declared = 0;
    {
        const char* first = t.data();
        const char* last = t.data() + t.size();
        if (first != last && *first == '+')
            ++first;
        const auto [end, ec] = std::from_chars(first, last, declared);
        if (!t.empty() && end == last && ec == std::errc()) {
            r.has_count = true;
        } else if (!t.empty() && ec == std::errc::result_out_of_range && end == last) {
            r.has_count = true;
            declared = t[0] == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        }
    }
    if (!r.has_count) {
        if (result)
            *result = r;
        return 0;
    }
    r.declared = declared;
    int64_t count = declared;
    if (count < 0 || count > capacity) {
        r.count_clamped = true;
        count = count < 0 ? 0 : capacity;
    }
    int32_t n = 0;
    for (; n < count; ++n) {
        float v[3];
        bool whole = true;
        for (float& value : v)
            if (!token_float(next_token(text, pos), &value)) {
                whole = false;
                break;
            }
        if (!whole) {
            r.ended_early = true;
            break;
        }
        out[n] = gps_track_point{v[0], v[1], v[2], gps_track_colour};
    }
    r.read = n;
    if (result)
        *result = r;
    return n;
}

int32_t gps_whole_degrees(float radians) {
    const double d = static_cast<double>(radians) * 57.29578;
    if (!std::isfinite(d) || std::fabs(d) > 1e9)
        return 0;
    int32_t v = static_cast<int32_t>(d);  // toward zero
    if (v < 0)
        v += 360;
    return v;
}

namespace {
void format_dms(float value, char positive, char negative, char* out, size_t capacity) {
    if (!out || capacity == 0)
        return;
    double a = std::fabs(static_cast<double>(value));
    if (!std::isfinite(a) || a > 1e6)
        a = 0;
    const int32_t d = static_cast<int32_t>(a);
    const double f = a - d;
    const int32_t m = static_cast<int32_t>(f * 60.0);
    const int32_t s = static_cast<int32_t>(f * 3600.0 - m * 60.0);
    std::snprintf(out, capacity, "%02d:%02d:%02d%c", d, m, s, value < 0 ? negative : positive);
}
}  // namespace

void gps_format_latitude(float chart_y, char* out, size_t capacity) {
    // Chart y is minus the latitude: negative lies north.
    format_dms(chart_y, 'S', 'N', out, capacity);
}

void gps_format_longitude(float chart_x, char* out, size_t capacity) { format_dms(chart_x, 'E', 'W', out, capacity); }

void gps_split_hours(double hours, int32_t* h, int32_t* m, int32_t* s) {
    if (!std::isfinite(hours) || hours < 0)
        hours = 0;
    if (hours > 2.0e9)
        hours = 2.0e9;
    const int32_t wh = static_cast<int32_t>(hours);
    const double f = hours - wh;
    const int32_t wm = static_cast<int32_t>(f * 60.0);
    const int32_t ws = static_cast<int32_t>(f * 3600.0 - wm * 60.0);
    if (h)
        *h = wh;
    if (m)
        *m = wm;
    if (s)
        *s = ws;
}

char gps_waypoint_letter(int32_t k) {
    const int32_t code = 64 + k;
    if (code == 127)
        return '#';  // the fonts draw nothing for code 127
    if (code < 33 || code > 127)
        return '?';
    return static_cast<char>(code);
}
