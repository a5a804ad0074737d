#pragma once
#include <cstddef>

namespace plat {

// The short date (strftime's %x) and the time (%X) in a locale's time
// format: locale_name "" is the user's (LC_ALL, LC_TIME, LANG), any other
// name that locale; an unknown name falls back to "C". The text is cut to
// capacity - 1 characters; returns its length (0 and an empty text when
// nothing fits or out is null).
size_t format_locale_date(int year, int month, int day, char* out, size_t capacity, const char* locale_name = "");
size_t format_locale_time(int hour, int minute, int second, char* out, size_t capacity,
                          const char* locale_name = "");

// Time and date by a picture: HH / H (24-hour), hh / h (12-hour), mm / m,
// ss / s, tt (AM / PM), yyyy / yy / y, MM / M, dd / d; text between single
// quotes stands as written. Cut to capacity - 1 characters; returns the
// length.
size_t format_picture_time(int hour, int minute, int second, const char* picture, char* out, size_t capacity);
size_t format_picture_date(int year, int month, int day, const char* picture, char* out, size_t capacity);

}  // namespace plat
