/*
 * Formats dates and times two ways: through the C library's locale-aware strftime_l, and through a
 * small picture language read character by character. Both write a terminated text cut to the
 * caller's capacity and return its length. The user's time locale is built once and kept for the
 * whole run, while a named locale is built and freed on each call.
 */
#include "platform/locale_time.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>

namespace plat {
namespace {

// The user's time locale, made once; "C" when the environment names none
// that exists.
locale_t user_time_locale() {
    // A function-local static, so the locale is built once even with several threads, and is never
    // freed.
    static locale_t user = [] {
        locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    }();
    return user;
}

size_t format(const char* pattern, const std::tm& t, char* out, size_t capacity, const char* locale_name) {
    if (!out || capacity == 0)
        return 0;
    out[0] = '\0';
    const bool own = locale_name && *locale_name;
    locale_t l = own ? newlocale(LC_TIME_MASK, locale_name, static_cast<locale_t>(0)) : user_time_locale();
    // made marks a locale this call owns and must free; the shared user locale is never freed.
    bool made = own && l;
    if (!l) {
        l = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
        made = l != nullptr;
    }
    if (!l)
        return 0;
    // strftime writes nothing when the whole text does not fit: format into
    // a roomy buffer, then cut.
    char buffer[256];
    // Returns 0 both when the text exceeds 256 bytes and when it is empty; either way the result
    // below is empty.
    const size_t n = strftime_l(buffer, sizeof buffer, pattern, &t, l);
    if (made)
        freelocale(l);
    // Cut to what fits: capacity 5 and "12/31/99" keep "12/3".
    const size_t kept = n < capacity - 1 ? n : capacity - 1;
    std::memcpy(out, buffer, kept);
    out[kept] = '\0';
    return kept;
}

}  // namespace

size_t format_locale_date(int year, int month, int day, char* out, size_t capacity, const char* locale_name) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;
    return format("%x", t, out, capacity, locale_name);
}

size_t format_locale_time(int hour, int minute, int second, char* out, size_t capacity, const char* locale_name) {
    std::tm t{};
    // A fixed date, 1 January 2000, so the struct holds a valid date besides the time.
    t.tm_year = 100;
    t.tm_mday = 1;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return format("%X", t, out, capacity, locale_name);
}

namespace {

struct picture_values {
    int hour = 0, minute = 0, second = 0, year = 0, month = 0, day = 0;
    bool time = false;
};

size_t format_picture(const picture_values& v, const char* picture, char* out, size_t capacity) {
    if (!out || capacity == 0)
        return 0;
    size_t n = 0;
    auto put = [&](const char* s) {
        for (; *s && n + 1 < capacity; ++s)
            out[n++] = *s;
    };
    char buf[16];
    const char* p = picture ? picture : "";
    while (*p) {
        const char c = *p;
        // Quoted text is copied as written up to the closing quote; an unclosed quote runs to the
        // end of the picture, and two quotes in a row give nothing.
        if (c == '\'') {
            ++p;
            while (*p && *p != '\'') {
                if (n + 1 < capacity)
                    out[n++] = *p;
                ++p;
            }
            if (*p)
                ++p;
            continue;
        }
        // A run of one letter forms one field, and any run of two or more pads to two digits:
        // "HHH" with hour 7 gives "07".
        size_t run = 1;
        while (p[run] == c)
            ++run;
        const bool two = run >= 2;
        bool used = true;
        // Time letters count only in a time picture and date letters only in a date picture; in
        // the other kind they are copied through as written.
        if (v.time && (c == 'H' || c == 'h')) {
            int h = v.hour;
            if (c == 'h') {
                // Hours 0 and 12 read as 12, hour 13 as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            std::snprintf(buf, sizeof buf, two ? "%02d" : "%d", h);
        } else if (v.time && c == 'm') {
            std::snprintf(buf, sizeof buf, two ? "%02d" : "%d", v.minute);
        } else if (v.time && c == 's') {
            std::snprintf(buf, sizeof buf, two ? "%02d" : "%d", v.second);
        } else if (v.time && c == 't') {
            std::snprintf(buf, sizeof buf, "%s", v.hour < 12 ? (two ? "AM" : "A") : (two ? "PM" : "P"));
        } else if (!v.time && c == 'y') {
            // Four or more y give the full year, two or three the last two digits padded, one y
            // the last digits unpadded; the double modulo keeps a negative year positive (-5 gives
            // 95).
            if (run >= 4)
                std::snprintf(buf, sizeof buf, "%04d", v.year);
            else
                std::snprintf(buf, sizeof buf, two ? "%02d" : "%d", ((v.year % 100) + 100) % 100);
        } else if (!v.time && c == 'M') {
            std::snprintf(buf, sizeof buf, two ? "%02d" : "%d", v.month);
        } else if (!v.time && c == 'd') {
            std::snprintf(buf, sizeof buf, two ? "%02d" : "%d", v.day);
        } else {
            used = false;
        }
        if (used) {
            put(buf);
        } else {
            // Any letter or sign that is not a field is copied as its whole run, cut at capacity.
            for (size_t i = 0; i < run && n + 1 < capacity; ++i)
                out[n++] = c;
        }
        p += run;
    }
    // n stays below capacity throughout, so the terminator always fits.
    out[n] = 0;
    return n;
}

}  // namespace

size_t format_picture_time(int hour, int minute, int second, const char* picture, char* out, size_t capacity) {
    picture_values v;
    v.hour = hour;
    v.minute = minute;
    v.second = second;
    v.time = true;
    return format_picture(v, picture, out, capacity);
}

size_t format_picture_date(int year, int month, int day, const char* picture, char* out, size_t capacity) {
    picture_values v;
    v.year = year;
    v.month = month;
    v.day = day;
    return format_picture(v, picture, out, capacity);
}

}  // namespace plat
