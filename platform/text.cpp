/*
 * Holds bounded string copies, ASCII case handling, and whole-token number parsing and formatting
 * built on std::from_chars and std::to_chars, which never consult the locale; token_reader walks a
 * string_view by index, so its text must outlive it.
 */
#include "platform/text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace plat {

size_t copy_bounded(char* dst, size_t cap, std::string_view src) {
    if (cap == 0 || dst == nullptr)
        return 0;
    size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
    // memmove is used rather than memcpy, so dst and src may overlap.
    if (n)
        std::memmove(dst, src.data(), n);
    dst[n] = '\0';
    return n;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string to_lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

namespace {
// from_chars accepts a leading minus but no plus, so one plus is removed first; "+-5" still fails
// afterwards.
std::string_view strip_plus(std::string_view t) {
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    return t;
}
}  // namespace

bool parse_i64(std::string_view tok, int64_t& out) {
    tok = strip_plus(tok);
    if (tok.empty())
        return false;
    auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
    return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
}

bool parse_u64(std::string_view tok, uint64_t& out) {
    tok = strip_plus(tok);
    // A minus left at the front is refused, so "-5" and "+-5" both fail before from_chars runs.
    if (tok.empty() || tok[0] == '-')
        return false;
    auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
    return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
}

bool parse_f64(std::string_view tok, double& out) {
    tok = strip_plus(tok);
    if (tok.empty())
        return false;
    auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
    // Requiring a finite result refuses the "inf" and "nan" spellings that from_chars accepts.
    return r.ec == std::errc() && r.ptr == tok.data() + tok.size() && std::isfinite(out);
}

bool parse_f32(std::string_view tok, float& out) {
    double d;
    if (!parse_f64(tok, d))
        return false;
    // The bound is the largest finite float, so "1e39" fails instead of becoming infinity; values
    // too small for a float still become zero or denormals.
    if (std::fabs(d) > 3.4028234663852886e38)
        return false;
    out = static_cast<float>(d);
    return true;
}

std::string format_g(double v, int digits) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    // Returns "0" if to_chars cannot fit the text in buf.
    if (r.ec != std::errc())
        return "0";
    return std::string(buf, r.ptr);
}

bool token_reader::next(std::string& tok) {
    tok.clear();
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
        ++pos_;
    if (pos_ >= text_.size())
        return false;
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) {
        // Characters past max_len are consumed without being stored, so the next token starts
        // after the whole long one; with the default 119, a 200-character word yields its first
        // 119.
        if (tok.size() < max_len_)
            tok.push_back(text_[pos_]);
        ++pos_;
    }
    return true;
}

// Takes everything from the current position to the line end, so after next() the result starts
// with the whitespace that followed the token; a CR before the LF is dropped, so CRLF text reads
// like LF text.
std::string token_reader::rest_of_line() {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\n')
        ++pos_;
    std::string_view line = text_.substr(start, pos_ - start);
    if (pos_ < text_.size())
        ++pos_;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return std::string(line);
}

}  // namespace plat
