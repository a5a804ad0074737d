/*
 * Splits a boat folder's text into whitespace-separated tokens and reads numbers from them as atof
 * would, reporting whether each is a number, a word or beyond the float's range. It also loads a
 * file as text, searches text and formats floats. tokens holds only a view of the text and a
 * cursor, so the text must outlive it. Each next call moves the cursor past one token. to_int goes
 * through to_float and read_float, then float_to_int.
 */
#include "boats/cfg_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "platform/files.h"
#include "platform/text.h"

namespace boat_text {

namespace {
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

bool tokens::next(std::string& tok) {
    tok.clear();
    while (pos_ < text_.size() && is_space(text_[pos_]))
        ++pos_;
    if (pos_ >= text_.size())
        return false;
    size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_]))
        ++pos_;
    size_t len = pos_ - start;
    // A longer token keeps its first max_token characters. The rest is skipped rather than
    // returned as the next token, and cut_ counts it.
    if (len > max_token) {
        len = max_token;
        ++cut_;
    }
    tok.assign(text_.substr(start, len));
    return true;
}

bool tokens::skip() {
    std::string t;
    return next(t);
}

namespace {

bool starts_with_word(std::string_view s, std::string_view word) {
    if (s.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != word[i])
            return false;
    return true;
}

// For a decimal number the double cannot hold: whether it lies beyond the
// largest (true) or below the smallest (false). Its size is the place of
// its first significant digit plus its exponent.
bool beyond_largest(std::string_view num) {
    // Example: "12.5e400" gives place 2 and exponent 400, so it lies beyond the largest.
    // "0.001e-400" gives place -2 and exponent -400, so it lies below the smallest.
    long place = 0;
    bool significant = false, after_point = false;
    size_t i = 0;
    for (; i < num.size() && (std::isdigit(static_cast<unsigned char>(num[i])) || num[i] == '.'); ++i) {
        if (num[i] == '.') {
            after_point = true;
        } else if (!after_point) {
            significant = significant || num[i] != '0';
            place += significant ? 1 : 0;
        } else if (!significant) {
            significant = num[i] != '0';
            place -= significant ? 0 : 1;
        }
    }
    long exponent = 0;
    // An 'e' must have at least one character after it; a trailing 'e' leaves the exponent at 0.
    if (i + 1 < num.size() && (num[i] == 'e' || num[i] == 'E')) {
        ++i;
        const bool negative = num[i] == '-';
        if (num[i] == '-' || num[i] == '+')
            ++i;
        for (; i < num.size() && std::isdigit(static_cast<unsigned char>(num[i])); ++i)
            exponent = std::min(exponent * 10 + (num[i] - '0'), 100000L);
        exponent = negative ? -exponent : exponent;
    }
    return significant && place + exponent > 0;
}

}  // namespace

number_kind read_float(std::string_view tok, float& v) {
    v = 0.0f;
    size_t i = 0;
    while (i < tok.size() && is_space(tok[i]))
        ++i;
    bool neg = false;
    if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) {
        neg = tok[i] == '-';
        ++i;
    }
    const std::string_view rest = tok.substr(i);
    // atof reads these words as an infinity or not a number.
    if (starts_with_word(rest, "inf") || starts_with_word(rest, "nan"))
        return number_kind::out_of_range;
    // After the sign, anything but a digit or a point makes a word, e.g. "x1" reads as 0.
    if (rest.empty() || !(std::isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '.'))
        return number_kind::word;
    double d = 0;
    // The sign was taken off above and is applied at the end. Text after the number is ignored, so
    // "3.5m" reads 3.5.
    const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        const std::string_view read(rest.data(), static_cast<size_t>(r.ptr - rest.data()));
        // On out_of_range, r.ptr still marks the end of the number, so only that part is sized.
        return beyond_largest(read) ? number_kind::out_of_range : number_kind::number;  // too small: 0
    }
    if (r.ec != std::errc())
        return number_kind::word;  // "." or "-.": no digits
    // A double that fits but is too large for a float, e.g. "1e39", is also out of range.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        return number_kind::out_of_range;
    v = static_cast<float>(neg ? -d : d);
    return number_kind::number;
}

float to_float(std::string_view tok) {
    float v = 0.0f;
    read_float(tok, v);
    return v;
}

int32_t float_to_int(float v) {
    // NaN fails both comparisons and v != v picks it out as 0. Minus infinity and everything at or
    // below -2^31 give the minimum.
    if (!(v > -2147483648.0f))
        return v != v ? 0 : std::numeric_limits<int32_t>::min();
    // 2147483648.0f is 2^31, the first float past the int32 maximum, so every value below it fits
    // the cast.
    if (!(v < 2147483648.0f))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

int32_t to_int(std::string_view tok) {
    return float_to_int(to_float(tok));
}

bool read_text(std::string_view path, std::string& out, size_t max_bytes, std::string* problem) {
    out.clear();
    auto fail = [&](const char* what) {
        if (problem)
            *problem = what;
        return false;
    };
    // A missing file is not logged; only problem reports it.
    if (!plat::file_exists(path))
        return fail("is missing");
    std::string data;
    if (!plat::read_file(path, data, max_bytes)) {
        std::string p(path);
        log_printf("Failed to load %s", p.c_str());
        log_printf("%s cannot be read or is too large", p.c_str());
        return fail("cannot be read or is too large");
    }
    // A single NUL byte anywhere marks the data as not text.
    if (std::memchr(data.data(), 0, data.size()) != nullptr) {
        std::string p(path);
        log_printf("Failed to load %s", p.c_str());
        log_printf("%s is not a text file", p.c_str());
        return fail("is not a text file");
    }
    out = std::move(data);
    return true;
}

bool contains(std::string_view text, std::string_view part) {
    if (part.size() > text.size())
        return false;
    // An empty part matches at position 0, so it is found in any text, even an empty one.
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (std::memcmp(text.data() + i, part.data(), part.size()) == 0)
            return true;
    return false;
}

std::string fmt(float v) {
    return plat::format_g(static_cast<double>(v), 6);
}

}  // namespace boat_text
