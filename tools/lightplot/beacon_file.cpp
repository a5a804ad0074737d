#include "tools/lightplot/beacon_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace lightplot {

namespace {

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

// Sequential reading by the runtime's Input and Line Input rules: numbers are
// separated by blanks, commas or line ends; a line ends with CR LF, LF or CR.
class input {
public:
    explicit input(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
    }

    bool at_end() const { return pos_ >= text_.size(); }
    int line() const { return line_; }

    bool number(float& out, const char* what, std::string& error) {
        while (!at_end() && is_separator(text_[pos_])) {
            if (is_line_end(text_[pos_]))
                line_end();
            else
                ++pos_;
        }
        if (at_end()) {
            error = std::string("the file ends where the ") + what + " should be";
            return false;
        }
        std::size_t start = pos_;
        while (!at_end() && !is_separator(text_[pos_]))
            ++pos_;
        std::string token(text_.substr(start, pos_ - start));
        if (!parse(token, out)) {
            error = "line " + std::to_string(line_) + ": \"" + shorten(token) + "\" is not a number (" + what + ")";
            return false;
        }
        // The delimiter after a number goes with it, the line end included.
        while (!at_end() && (is_blank(text_[pos_]) || text_[pos_] == ','))
            ++pos_;
        if (!at_end() && is_line_end(text_[pos_]))
            line_end();
        return true;
    }

    // Skips the rest of the current line when it holds nothing but blanks.
    void skip_empty_line() {
        std::size_t p = pos_;
        while (p < text_.size() && is_blank(text_[p]))
            ++p;
        if (p < text_.size() && !is_line_end(text_[p]))
            return;
        pos_ = p;
        if (!at_end())
            line_end();
    }

    std::string whole_line() {
        std::size_t start = pos_;
        while (!at_end() && !is_line_end(text_[pos_]))
            ++pos_;
        std::string s(text_.substr(start, pos_ - start));
        if (!at_end())
            line_end();
        return s;
    }

private:
    void line_end() {
        if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n')
            ++pos_;
        ++pos_;
        ++line_;
    }

    static std::string shorten(const std::string& s) {
        std::string r;
        for (char c : s.substr(0, 24))
            r += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
        return s.size() > 24 ? r + "..." : r;
    }

    static bool parse(std::string token, float& out) {
        if (!token.empty() && token[0] == '+')
            token.erase(0, 1);
        if (token.empty())
            return false;
        for (char& c : token) {
            if (c == 'd' || c == 'D')
                c = 'E';
            // Only the characters of a decimal number: no "inf", "nan" or hex.
            if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
                  c == 'E'))
                return false;
        }
        float v = 0;
        auto res = std::from_chars(token.data(), token.data() + token.size(), v, std::chars_format::general);
        if (res.ec != std::errc() || res.ptr != token.data() + token.size() || !std::isfinite(v))
            return false;
        out = v;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

bool read_count(input& in, const char* what, const char* rows, std::int16_t& out, std::string& error) {
    float v = 0;
    int line = in.line();
    if (!in.number(v, what, error))
        return false;
    if (v != std::floor(v) || v < 0) {
        error = "line " + std::to_string(line) + ": the " + what + " " + printed(v) + " is not a whole number 0 or more";
        return false;
    }
    if (v > max_rows) {
        error = "the file holds " + printed(v) + " " + rows + "; at most " + std::to_string(max_rows) + " fit";
        return false;
    }
    out = static_cast<std::int16_t>(v);
    return true;
}

std::string system_error_text(int err) { return std::system_category().message(err); }

}  // namespace

std::string print_number(float value) {
    std::string s = printed(value);
    return (s[0] == '-' ? "" : " ") + s + " ";
}

std::string print_count(int value) { return print_number(static_cast<float>(value)); }

bool parse_beacon(std::string_view text, beacon& model, std::string& error) {
    beacon b = model;
    input in(text);
    if (!read_count(in, "segment count", "segments", b.segment_count, error))
        return false;
    for (int i = 1; i <= b.segment_count; ++i)
        for (int k = 0; k < 2; ++k)
            if (!in.number(b.segments[i][k], k == 0 ? "segment time" : "segment light flag", error))
                return false;
    // The empty line between the tables. A hand-made file without it is read
    // on, as the simulator reads it, rather than losing the line that is there.
    in.skip_empty_line();
    if (!read_count(in, "sector count", "sectors", b.sector_count, error))
        return false;
    static const char* const sector_items[4] = {"sector angle", "sector red", "sector green", "sector blue"};
    for (int i = 1; i <= b.sector_count; ++i)
        for (int k = 0; k < 4; ++k)
            if (!in.number(b.sectors[i][k], sector_items[k], error))
                return false;
    b.kept_line_count = 0;
    while (!in.at_end()) {
        if (b.kept_line_count == max_kept_lines) {
            error = "the file holds more than " + std::to_string(max_kept_lines) + " lines after the sectors";
            return false;
        }
        b.kept_lines[b.kept_line_count++] = in.whole_line();
    }
    model = std::move(b);
    return true;
}

std::string format_beacon(const beacon& model) {
    std::string out;
    out += print_count(model.segment_count) + "\r\n";
    for (int i = 1; i <= model.segment_count; ++i)
        out += print_number(model.segments[i][0]) + print_number(model.segments[i][1]) + "\r\n";
    out += "\r\n";
    out += print_count(model.sector_count) + "\r\n";
    for (int i = 1; i <= model.sector_count; ++i) {
        for (int k = 0; k < 4; ++k)
            out += print_number(model.sectors[i][k]);
        out += "\r\n";
    }
    for (int i = 0; i < model.kept_line_count; ++i)
        out += model.kept_lines[i] + "\r\n";
    return out;
}

bool read_beacon_file(const std::filesystem::path& path, beacon& model, std::string& error) {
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
    std::string text;
    char buf[8192];
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(f.gcount()));
        if (text.size() > max_file_bytes) {
            error = "cannot read " + path.string() + ": the file is too large for a beacon file";
            return false;
        }
    }
    if (f.bad()) {
        error = "cannot read " + path.string() + ": " + system_error_text(errno);
        return false;
    }
    std::string why;
    if (!parse_beacon(text, model, why)) {
        error = "cannot read " + path.filename().string() + ": " + why;
        return false;
    }
    return true;
}

bool write_beacon_file(const std::filesystem::path& path, const beacon& model, std::string& error) {
    static std::atomic<unsigned> serial{0};
    std::string data = format_beacon(model);
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path.string() + ": " + system_error_text(errno);
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size() && std::fflush(f) == 0 &&
              fsync(fileno(f)) == 0;
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        error = "cannot write " + path.string() + ": " + system_error_text(err);
        return false;
    }
    return true;
}

bool add_sector(beacon& model) {
    if (model.sector_count >= add_limit)
        return false;
    ++model.sector_count;
    model.sectors[model.sector_count][0] = model.sectors[model.sector_count - 1][0] + 0.5f;
    return true;
}

bool delete_sector(beacon& model) {
    if (model.sector_count <= 0)
        return false;
    --model.sector_count;
    return true;
}

bool add_segment(beacon& model) {
    if (model.segment_count >= add_limit)
        return false;
    ++model.segment_count;
    model.segments[model.segment_count][0] = model.segments[model.segment_count - 1][0] + 0.5f;
    return true;
}

bool delete_segment(beacon& model) {
    if (model.segment_count <= 0)
        return false;
    --model.segment_count;
    return true;
}

void raise_segment_times(beacon& model) {
    for (int i = 1; i <= model.segment_count; ++i) {
        float previous = i >= 2 ? model.segments[i - 1][0] : 0.0f;
        if (model.segments[i][0] < previous)
            model.segments[i][0] = previous;
    }
}

bool exceeds_simulator(const beacon& model) {
    return model.segment_count > simulator_max_segments || model.sector_count > simulator_max_sectors;
}

}  // namespace lightplot
