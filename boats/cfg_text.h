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

// What the start of a token holds, read as the C library's atof reads it
// in the "C" locale.
enum class number_kind {
    number,        // a number: one too small for a float reads as 0
    word,          // no number: 0
    out_of_range,  // a number beyond the float's range, an infinity or not a number
};
// The number at the start of a token into v: 0 for a word and for a number
// out of the float's range, which no field should take as a value.
number_kind read_float(std::string_view tok, float& v);
// read_float's value alone.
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
