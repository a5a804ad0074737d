#include "platform/locale_time.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <locale.h>

namespace plat {
namespace {

// The user's time locale, made once; "C" when the environment names none
// that exists.
locale_t user_time_locale() {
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
    const size_t n = strftime_l(buffer, sizeof buffer, pattern, &t, l);
    if (made)
        freelocale(l);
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
    t.tm_year = 100;
    t.tm_mday = 1;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return format("%X", t, out, capacity, locale_name);
}

}  // namespace plat
