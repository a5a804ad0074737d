#pragma once
// The text files of the editor tools: numbers in the forms runtime's print
// form, print statements with ";" and "," (print zones), the field reader
// for reading them back, the leading-number reading of typed text, and
// whole-file reads and writes that never leave half a file in place.
//
// Everything here is in the "C" form, whatever the user's locale.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tooltext {

// A number as the runtime prints it: a blank or a minus sign, the shortest
// form of the single-precision value with at most 7 significant digits (no
// zero before the decimal point, exponent form outside 1E-04..9999999), and
// a blank: " 0 ", " .5 ", "-.25 ", " 1.234568E+07 ".
std::string print_number(float value);
// A whole number (a 16-bit count or index), printed the same way (" 12 ").
std::string print_integer(int value);

// One file's text built statement by statement, as the runtime's Print #
// writes it: items joined by ";" follow each other directly (call the item
// functions one after the other), zone() stands for ",": the next item
// starts at the next print zone (columns 1, 15, 29, ...), always at least
// one blank after the last item. end_line() ends the statement (CR LF).
class printer {
public:
    static constexpr int zone_width = 14;

    printer& number(float value) { return put(print_number(value)); }
    printer& integer(int value) { return put(print_integer(value)); }
    printer& text(std::string_view s) { return put(s); }
    printer& zone();
    printer& end_line();

    const std::string& str() const { return out_; }

private:
    printer& put(std::string_view s);

    std::string out_;
    int column_ = 1;  // 1-based column of the next character
};

// Sequential reading by the runtime's Input # rules: numeric fields are
// separated by blanks, commas or line ends; a text field runs from its first
// non-blank character to the next comma or line end, or, when it starts
// with a double quote, to the closing quote. A line ends with CR LF, LF or
// CR. A leading UTF-8 byte order mark is skipped.
class field_reader {
public:
    explicit field_reader(std::string_view text);

    bool at_end() const { return pos_ >= text_.size(); }
    // 1-based line of the next field.
    int line() const { return line_; }

    // The next numeric field. Only decimal numbers (optional sign, digits,
    // ".", exponent "E" or "D") that are finite in single precision are
    // numbers; anything else is an error naming `what` and the line.
    bool number(float& out, const char* what, std::string& error);
    // The next numeric field as a count: digits only (no sign, fraction or
    // exponent). A count above `limit` reads as limit + 1. A field that is
    // a number but not a whole one 0 or more gives an error saying so.
    bool count(long long& out, long long limit, const char* what, std::string& error);
    // The next text field (may be empty).
    bool text(std::string& out, const char* what, std::string& error);
    // Skips the rest of the current line when it holds nothing but blanks.
    void skip_empty_line();
    // The rest of the current line, as it stands.
    std::string whole_line();

private:
    void line_end();
    void skip_separators();
    void after_field();

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// The leading number of a typed text: blanks, tabs and line feeds anywhere
// are ignored, reading stops at the first other character that cannot
// continue a decimal number (an exponent "E" or "D" is accepted), and a
// text with no number gives 0: "12.5 m" → 12.5, "1 2" → 12, "abc" → 0.
double leading_number(std::string_view text);
// The same, as a single-precision value; a number beyond its range gives 0.
float leading_float(std::string_view text);

// Reads a whole file of at most `max_bytes`. On failure `error` says why.
bool read_file(const std::filesystem::path& path, std::size_t max_bytes, std::string& text, std::string& error);
// Writes `data` through a temporary name in the same folder and renames it
// into place, replacing an existing file. On failure the old file is kept,
// nothing is left behind and `error` says why ("cannot write <path>: ...").
bool write_file(const std::filesystem::path& path, std::string_view data, std::string& error);

}  // namespace tooltext
