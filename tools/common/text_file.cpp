/*
 * Text helpers for the tools. Numbers are printed in a fixed style: a leading blank if not
 * negative, an upper-case exponent and no zero before the point. A printer lines output up in
 * zones and ends lines with CR LF. A field reader walks blank- or comma-separated fields and
 * counts lines for its error messages. Further helpers read the number at the start of a string,
 * read a whole file under a size limit, and write one through a temporary file that is then
 * renamed.
 */
#include "tools/common/text_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include <unistd.h>

namespace tooltext {

namespace {

// Prints at most 7 significant digits, with zero and non-finite values printed as "0". For example
// 0.5 gives ".5", -0.25 gives "-.25" and 1e-10 gives "1E-10".
std::string printed(float value) {
    if (!std::isfinite(value) || value == 0.0f)
        return "0";
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::general, 7);
    std::string s(buf, res.ptr);
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    // The runtime drops the zero before the decimal point: ".5", "-.25".
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool is_separator(char c) { return is_blank(c) || c == ',' || is_line_end(c); }

std::string shorten(std::string_view s) {
    std::string r;
    for (char c : s.substr(0, 24))
        r += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
    return s.size() > 24 ? r + "..." : r;
}

// A leading "+" is dropped and D exponents are read as E, so "+1.5D2" parses as 150. An empty
// token, trailing junk or a non-finite result fails, and out is then left unchanged.
bool parse_number(std::string token, float& out) {
    if (!token.empty() && token[0] == '+')
        token.erase(0, 1);
    if (token.empty())
        return false;
    for (char& c : token) {
        if (c == 'd' || c == 'D')
            c = 'E';
        // Only the characters of a decimal number: no "inf", "nan" or hex.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    }
    float v = 0;
    auto res = std::from_chars(token.data(), token.data() + token.size(), v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != token.data() + token.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

std::string system_error_text(int err) { return std::system_category().message(err); }

}  // namespace

std::string print_number(float value) {
    std::string s = printed(value);
    return (s[0] == '-' ? "" : " ") + s + " ";
}

// The same layout as print_number: 7 prints " 7 ", -3 prints "-3 ".
std::string print_integer(int value) { return (value < 0 ? "" : " ") + std::to_string(value) + " "; }

// ---------------------------------------------------------------- printer

printer& printer::put(std::string_view s) {
    out_ += s;
    // The column counts bytes, so multibyte characters move it by more than one.
    column_ += static_cast<int>(s.size());
    return *this;
}

// Columns count from 1 and zones start at 1, 1 + zone_width, 1 + 2 × zone_width and so on. Right
// after end_line, at column 1, the first zone reached is 1 + zone_width, so a zone always adds at
// least one blank.
printer& printer::zone() {
    // The next zone that leaves at least one blank after what stands.
    int target = 1;
    while (target <= column_)
        target += zone_width;
    out_.append(static_cast<std::size_t>(target - column_), ' ');
    column_ = target;
    return *this;
}

printer& printer::end_line() {
    out_ += "\r\n";
    column_ = 1;
    return *this;
}

// ----------------------------------------------------------- field reader

field_reader::field_reader(std::string_view text) : text_(text) {
    // A leading UTF-8 byte order mark is skipped.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;
}

// pos_ must be at a line-end character that is not past the end. CR LF counts as one line, and a
// lone CR or LF counts as one too.
void field_reader::line_end() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n')
        ++pos_;
    ++pos_;
    ++line_;
}

// Blanks, commas and line ends are all skipped, so a number read passes over empty fields and
// blank lines.
void field_reader::skip_separators() {
    while (!at_end() && is_separator(text_[pos_])) {
        if (is_line_end(text_[pos_]))
            line_end();
        else
            ++pos_;
    }
}

void field_reader::after_field() {
    // The delimiter after a field goes with it, the line end included.
    while (!at_end() && is_blank(text_[pos_]))
        ++pos_;
    if (!at_end() && text_[pos_] == ',') {
        ++pos_;
        while (!at_end() && is_blank(text_[pos_]))
            ++pos_;
    }
    if (!at_end() && is_line_end(text_[pos_]))
        line_end();
}

// The token runs to the next separator. On failure the error names the line and at most 24
// printable characters of the token, and pos_ stays after the token. On success any blanks and
// commas that follow are taken, then one line end.
bool field_reader::number(float& out, const char* what, std::string& error) {
    skip_separators();
    if (at_end()) {
        error = std::string("the file ends where the ") + what + " should be";
        return false;
    }
    std::size_t start = pos_;
    while (!at_end() && !is_separator(text_[pos_]))
        ++pos_;
    std::string_view token = text_.substr(start, pos_ - start);
    if (!parse_number(std::string(token), out)) {
        error = "line " + std::to_string(line_) + ": \"" + shorten(token) + "\" is not a number (" + what + ")";
        return false;
    }
    while (!at_end() && (is_blank(text_[pos_]) || text_[pos_] == ','))
        ++pos_;
    if (!at_end() && is_line_end(text_[pos_]))
        line_end();
    return true;
}

// Digits stop adding once the value passes limit, so the value cannot grow further, and a value
// above limit is returned as limit + 1. With limit 100, "12345" goes 1, 12, 123, stops, and gives
// 101. A sign or point fails, and the error says "not a whole number" when the token still parses
// as a number, as "-3" or "2.5" do.
bool field_reader::count(long long& out, long long limit, const char* what, std::string& error) {
    skip_separators();
    if (at_end()) {
        error = std::string("the file ends where the ") + what + " should be";
        return false;
    }
    const int line = line_;
    std::size_t start = pos_;
    while (!at_end() && !is_separator(text_[pos_]))
        ++pos_;
    std::string_view token = text_.substr(start, pos_ - start);
    long long v = 0;
    bool digits = !token.empty();
    for (char c : token) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        if (v <= limit)
            v = v * 10 + (c - '0');
    }
    if (!digits) {
        float f = 0;
        error = "line " + std::to_string(line) + ": \"" + shorten(token) +
                (parse_number(std::string(token), f) ? "\" is not a whole number 0 or more (" : "\" is not a number (") +
                what + ")";
        return false;
    }
    out = v > limit ? limit + 1 : v;
    while (!at_end() && (is_blank(text_[pos_]) || text_[pos_] == ','))
        ++pos_;
    if (!at_end() && is_line_end(text_[pos_]))
        line_end();
    return true;
}

// Blanks are skipped but not commas or line ends, so a field that is empty before its comma reads
// as an empty string. A quoted field runs to the next quote or line end, with no escape for a
// quote inside it. An unquoted field has its trailing blanks cut.
bool field_reader::text(std::string& out, const char* what, std::string& error) {
    while (!at_end() && is_blank(text_[pos_]))
        ++pos_;
    if (at_end()) {
        error = std::string("the file ends where the ") + what + " should be";
        return false;
    }
    if (text_[pos_] == '"') {
        std::size_t start = ++pos_;
        while (!at_end() && text_[pos_] != '"' && !is_line_end(text_[pos_]))
            ++pos_;
        out.assign(text_.substr(start, pos_ - start));
        if (!at_end() && text_[pos_] == '"')
            ++pos_;
        // Anything between the closing quote and the delimiter is dropped.
        while (!at_end() && text_[pos_] != ',' && !is_line_end(text_[pos_]))
            ++pos_;
    } else {
        std::size_t start = pos_;
        while (!at_end() && text_[pos_] != ',' && !is_line_end(text_[pos_]))
            ++pos_;
        std::string_view s = text_.substr(start, pos_ - start);
        while (!s.empty() && is_blank(s.back()))
            s.remove_suffix(1);
        out.assign(s);
    }
    after_field();
    return true;
}

// Takes the line only if nothing but blanks stands before its end; otherwise pos_ is left where it
// was.
void field_reader::skip_empty_line() {
    std::size_t p = pos_;
    while (p < text_.size() && is_blank(text_[p]))
        ++p;
    if (p < text_.size() && !is_line_end(text_[p]))
        return;
    pos_ = p;
    if (!at_end())
        line_end();
}

// Returns the rest of the current line without its line end, then moves past that line end.
std::string field_reader::whole_line() {
    std::size_t start = pos_;
    while (!at_end() && !is_line_end(text_[pos_]))
        ++pos_;
    std::string s(text_.substr(start, pos_ - start));
    if (!at_end())
        line_end();
    return s;
}

// ---------------------------------------------------------- leading number

double leading_number(std::string_view text) {
    // All blanks and line ends are dropped first, so "1 2.5" reads as 12.5. The copy stops at 401
    // characters, which bounds the work on long input.
    std::string s;
    s.reserve(std::min<std::size_t>(text.size(), 64));
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        s += c;
        if (s.size() > 400)
            break;
    }
    // The longest prefix that is a decimal number: sign, digits, one ".",
    // then an exponent with its own sign and digits.
    std::size_t p = 0;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        ++p;
    std::size_t digits = 0;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])))
        ++p, ++digits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])))
            ++p, ++digits;
    }
    // No digit before or after the point means there is no number, and the result is 0.
    if (digits == 0)
        return 0.0;
    std::size_t mantissa_end = p;
    // A D exponent counts like E, but only with at least one digit after it: "3.5e" reads as 3.5,
    // and "-.5D2xyz" reads as -50.
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E' || s[p] == 'd' || s[p] == 'D')) {
        std::size_t q = p + 1;
        if (q < s.size() && (s[q] == '+' || s[q] == '-'))
            ++q;
        std::size_t exp_digits = 0;
        while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q])))
            ++q, ++exp_digits;
        if (exp_digits > 0) {
            s[p] = 'e';
            p = q;
        } else {
            p = mantissa_end;
        }
    }
    // The leading "+" is cut because std::from_chars does not accept one.
    std::string number = s.substr(s[0] == '+' ? 1 : 0, p - (s[0] == '+' ? 1 : 0));
    double v = 0.0;
    auto res = std::from_chars(number.data(), number.data() + number.size(), v, std::chars_format::general);
    // A value out of range, or any other parse failure, gives 0 rather than an infinity or an
    // error.
    if (res.ec == std::errc::result_out_of_range || !std::isfinite(v))
        return 0.0;
    return res.ec == std::errc() ? v : 0.0;
}

float leading_float(std::string_view text) {
    double v = leading_number(text);
    // A double beyond the float range gives 0 instead of an infinite float.
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return 0.0f;
    return static_cast<float>(v);
}

// ------------------------------------------------------------------ files

bool read_file(const std::filesystem::path& path, std::size_t max_bytes, std::string& text, std::string& error) {
    // Folders and other files that are not plain files are refused before the open. text is only
    // replaced when the whole read succeeds.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read " + path.string() + ": it is a folder";
        return false;
    }
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
        error = "cannot read " + path.string() + ": it is not a plain file";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path.string() + ": " + system_error_text(errno);
        return false;
    }
    std::string out;
    char buf[8192];
    // The gcount test keeps the last, partial chunk that makes read report failure. The size check
    // after each chunk stops the read soon after max_bytes is passed.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        out.append(buf, static_cast<std::size_t>(f.gcount()));
        if (out.size() > max_bytes) {
            error = "cannot read " + path.string() + ": the file is too large";
            return false;
        }
    }
    if (f.bad()) {
        error = "cannot read " + path.string() + ": " + system_error_text(errno);
        return false;
    }
    text = std::move(out);
    return true;
}

bool write_file(const std::filesystem::path& path, std::string_view data, std::string& error) {
    // The process id and a counter shared by all threads give each write its own temporary name,
    // so concurrent writes to the same path do not share a file.
    static std::atomic<unsigned> serial{0};
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path.string() + ": " + system_error_text(errno);
        return false;
    }
    // The data is flushed and synced to disk before the rename, so the file at path is only
    // replaced by fully written content.
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size() && std::fflush(f) == 0 &&
              fsync(fileno(f)) == 0;
    int err = errno;
    // A failing close only counts when everything before it succeeded, so err keeps the first
    // failure.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    // On any failure the temporary file is removed and the file at path is left as it was.
    if (!ok) {
        std::remove(temp.c_str());
        error = "cannot write " + path.string() + ": " + system_error_text(err);
        return false;
    }
    return true;
}

}  // namespace tooltext
