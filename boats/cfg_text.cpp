#include "boats/cfg_text.h"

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

float to_float(std::string_view tok) {
    size_t i = 0;
    while (i < tok.size() && is_space(tok[i]))
        ++i;
    bool neg = false;
    if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) {
        neg = tok[i] == '-';
        ++i;
    }
    if (i >= tok.size() || !(std::isdigit(static_cast<unsigned char>(tok[i])) || tok[i] == '.'))
        return 0.0f;
    double v = 0;
    auto r = std::from_chars(tok.data() + i, tok.data() + tok.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return 0.0f;
    return static_cast<float>(neg ? -v : v);
}

int32_t float_to_int(float v) {
    if (!(v > -2147483648.0f))
        return v != v ? 0 : std::numeric_limits<int32_t>::min();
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
    if (!plat::file_exists(path))
        return fail("is missing");
    std::string data;
    if (!plat::read_file(path, data, max_bytes)) {
        std::string p(path);
        log_printf("Failed to load %s", p.c_str());
        log_printf("%s cannot be read or is too large", p.c_str());
        return fail("cannot be read or is too large");
    }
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
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (std::memcmp(text.data() + i, part.data(), part.size()) == 0)
            return true;
    return false;
}

std::string fmt(float v) {
    return plat::format_g(static_cast<double>(v), 6);
}

}  // namespace boat_text
