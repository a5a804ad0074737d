#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reading the whitespace-separated text files of a boat folder.
namespace boat_text {

// The longest token a reader keeps; longer ones are cut.
constexpr size_t max_token = 119;

// Whitespace-separated tokens of a text, each cut to max_token characters.
class tokens {
public:
    explicit tokens(std::string_view text) : text_(text) {}
    // The next token; false at the end of the text.
    bool next(std::string& tok);
    // Skips one token; false at the end.
    bool skip();
    // How many tokens were cut so far.
    int cut_count() const { return cut_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int cut_ = 0;
};

// The number at the start of a token, as the C library's atof reads it in
// the "C" locale: a token that does not start with a number gives 0; so do
// values a float cannot hold.
float to_float(std::string_view tok);
// The value truncated toward zero, clamped to the int32 range.
int32_t to_int(std::string_view tok);
int32_t float_to_int(float v);

// Reads a text file of a boat folder (up to max_bytes). False when it cannot
// be opened, is larger, or holds NUL bytes (not a text file); the last two
// are logged. problem, when given, gets what was wrong for the user ("is
// missing", "cannot be read or is too large", "is not a text file").
bool read_text(std::string_view path, std::string& out, size_t max_bytes = 64u << 20,
               std::string* problem = nullptr);

// Whether text holds part (case-sensitive).
bool contains(std::string_view text, std::string_view part);

// A float in the default stream form ("%g", six significant digits).
std::string fmt(float v);

}  // namespace boat_text
