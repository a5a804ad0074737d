#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Bounded text helpers and locale-independent number conversion. Numbers in
// the program's text files are always read and written in the "C" form.
namespace plat {

// Copies at most cap-1 characters of src into dst and terminates it. Returns
// the number of characters copied. cap == 0 writes nothing.
size_t copy_bounded(char* dst, size_t cap, std::string_view src);

template <size_t N>
size_t copy_bounded(char (&dst)[N], std::string_view src) {
    return copy_bounded(dst, N, src);
}

bool iequals(std::string_view a, std::string_view b);
std::string to_lower(std::string_view s);

// Whole-token parses: the token must be a number and nothing else.
bool parse_i64(std::string_view tok, int64_t& out);
bool parse_u64(std::string_view tok, uint64_t& out);
bool parse_f32(std::string_view tok, float& out);
bool parse_f64(std::string_view tok, double& out);

// Shortest form with at most `digits` significant digits, like printf's %g.
std::string format_g(double v, int digits = 6);

// Splits text into whitespace-separated tokens, each at most max_len
// characters long (longer tokens are cut, the rest of the token skipped).
class token_reader {
public:
    explicit token_reader(std::string_view text, size_t max_len = 119) : text_(text), max_len_(max_len) {}
    bool next(std::string& tok);
    // Rest of the current line (after the last token read), without the line end.
    std::string rest_of_line();
    bool at_end() const { return pos_ >= text_.size(); }

private:
    std::string_view text_;
    size_t pos_ = 0;
    size_t max_len_;
};

}  // namespace plat
