// The .x reader: a tokenizer per encoding (text, binary) feeding one
// template-driven parser, so both encodings give the same tree.
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "platform/files.h"
#include "platform/xfile/xfile.h"
#include "platform/xfile/xfile_internal.h"

namespace plat::xfile {

// Two identifiers are equal only when the three integer fields match and all 8 trailing bytes
// match byte for byte.
bool guid::operator==(const guid& o) const {
    return d1 == o.d1 && d2 == o.d2 && d3 == o.d3 && std::memcmp(d4, o.d4, 8) == 0;
}

namespace {

// Returns 0 to 15 for a hexadecimal digit of either case, and -1 for any other character so the
// caller can reject it.
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accumulates digits most significant first, so "1F" gives 1*16+15 = 31. An empty string fails, as
// does any non-hex character. There is no overflow check, but the only callers in this file pass
// at most 8 digits, which always fits.
bool parse_hex(std::string_view s, uint64_t& out) {
    out = 0;
    if (s.empty()) return false;
    for (char c : s) {
        int h = hexval(c);
        if (h < 0) return false;
        out = out * 16 + static_cast<uint64_t>(h);
    }
    return true;
}

}  // namespace

// Takes the 8-4-4-4-12 text form, with or without surrounding angle brackets. Both the fourth
// group (two bytes) and the last group (six bytes) go into d4 in text order, filling d4[0..1] and
// then d4[2..7]. A wrong length, a misplaced dash or a non-hex digit returns false, and g may
// already be partly written.
bool parse_guid(std::string_view t, guid& g) {
    if (!t.empty() && t.front() == '<') t.remove_prefix(1);
    if (!t.empty() && t.back() == '>') t.remove_suffix(1);
    // 8-4-4-4-12
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
    uint64_t v = 0;
    if (!parse_hex(t.substr(0, 8), v)) return false;
    g.d1 = static_cast<uint32_t>(v);
    if (!parse_hex(t.substr(9, 4), v)) return false;
    g.d2 = static_cast<uint16_t>(v);
    if (!parse_hex(t.substr(14, 4), v)) return false;
    g.d3 = static_cast<uint16_t>(v);
    for (int i = 0; i < 2; ++i) {
        if (!parse_hex(t.substr(19 + 2 * i, 2), v)) return false;
        g.d4[i] = static_cast<uint8_t>(v);
    }
    for (int i = 0; i < 6; ++i) {
        if (!parse_hex(t.substr(24 + 2 * i, 2), v)) return false;
        g.d4[2 + i] = static_cast<uint8_t>(v);
    }
    return true;
}

// Produces the uppercase 8-4-4-4-12 form without brackets, the same layout that parse_guid reads
// back. Those 36 characters and the terminator fit in the 40-byte buffer.
std::string format_guid(const guid& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.d1, g.d2, g.d3,
                  g.d4[0], g.d4[1], g.d4[2], g.d4[3], g.d4[4], g.d4[5], g.d4[6], g.d4[7]);
    return buf;
}

// String members are read as string tokens by read_string. They cannot size an array.
bool prim_is_string(prim p) { return p == prim::lpstr || p == prim::unicode || p == prim::cstring; }
bool prim_is_real(prim p) { return p == prim::float_ || p == prim::double_; }

// Searches from the end so that a template declared later in a file shadows an earlier one of the
// same name, including the built-in set that init_document loads first. Returns -1 when no
// template has that name.
int document::find_template(std::string_view name) const {
    for (size_t i = templates.size(); i-- > 0;)
        if (templates[i].name == name) return static_cast<int>(i);
    return -1;
}

// Finite values beyond float range saturate to plus or minus infinity rather than going through an
// out-of-range conversion. For example, 1e39 becomes +inf and -1e39 becomes -inf.
float narrow_float(double v) {
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);  // NaN stays NaN
}

// --- data cursor ---------------------------------------------------------

bool data_cursor::u32(uint32_t& out) {
    // Fails without advancing pos_ when values are exhausted, the value is not an integer, or it
    // lies outside 0..4294967295. The caller can therefore retry the same value with another
    // reader.
    if (pos_ >= o_.values.size()) return false;
    const value& v = o_.values[pos_];
    if (v.kind != value_kind::integer || v.num < 0 || v.num > 4294967295.0) return false;
    out = static_cast<uint32_t>(v.num);
    ++pos_;
    return true;
}

// Same contract as u32, but with the signed 32-bit range. A value of 2147483648 is refused rather
// than wrapped.
bool data_cursor::i32(int32_t& out) {
    if (pos_ >= o_.values.size()) return false;
    const value& v = o_.values[pos_];
    if (v.kind != value_kind::integer || v.num < -2147483648.0 || v.num > 2147483647.0) return false;
    out = static_cast<int32_t>(v.num);
    ++pos_;
    return true;
}

// Both integer and real values are accepted and narrowed to float. Only strings are refused.
bool data_cursor::f32(float& out) {
    if (pos_ >= o_.values.size()) return false;
    const value& v = o_.values[pos_];
    if (v.kind == value_kind::string) return false;
    out = narrow_float(v.num);
    ++pos_;
    return true;
}

// A string value stores an index into o_.strings rather than the text. The index is bounds-checked
// before the copy.
bool data_cursor::str(std::string& out) {
    if (pos_ >= o_.values.size()) return false;
    const value& v = o_.values[pos_];
    if (v.kind != value_kind::string || v.str >= o_.strings.size()) return false;
    out = o_.strings[v.str];
    ++pos_;
    return true;
}

// Either all n values are skipped or none are. When fewer than n remain, the position is
// unchanged.
bool data_cursor::skip(size_t n) {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
}

// --- tokens ----------------------------------------------------------------

namespace {

// Both tokenizers produce these kinds, so the parser never needs to know which encoding it is
// reading.
enum class tk : uint8_t {
    end,
    name,
    string,
    integer,
    real,
    guid_,
    int_list,
    float_list,
    obrace,
    cbrace,
    obracket,
    cbracket,
    comma,
    semicolon,
    ellipsis,
    kw_template,
    kw_array,
    kw_prim,
    other,
};

// One token of either encoding. Only the fields for its kind are meaningful, and next() resets the
// whole struct before filling it.
struct token {
    tk kind = tk::end;
    std::string text;  // names and strings
    double num = 0;    // integer and real
    // Set only by the text tokenizer, for an integer with a leading '-'. Array sizes check it so
    // that a negative dimension is refused.
    bool negative = false;
    guid g;
    prim p = prim::none;
    const unsigned char* list = nullptr;  // binary lists: raw little-endian data
    uint32_t count = 0;
    // Byte width of one list element: 4 for integer lists, and 4 or 8 for float lists depending on
    // the header's float size.
    uint32_t elem = 4;
    size_t where = 0;  // line (text) or offset (binary)
};

// next() yields one token per call and an end token once input runs out. where() turns a token's
// stored position into readable text for error messages.
class token_source {
public:
    virtual ~token_source() = default;
    // false on a malformed token (error set).
    virtual bool next(token& t, std::string& error) = 0;
    virtual std::string where(size_t w) const = 0;
};

// BYTE is an alias for UCHAR and STRING for LPSTR. Any other word returns none, and the tokenizer
// then treats it as a name.
prim prim_from_keyword(std::string_view w) {
    if (w == "WORD") return prim::word;
    if (w == "DWORD") return prim::dword;
    if (w == "FLOAT") return prim::float_;
    if (w == "DOUBLE") return prim::double_;
    if (w == "CHAR") return prim::char_;
    if (w == "UCHAR" || w == "BYTE") return prim::uchar;
    if (w == "SWORD") return prim::sword;
    if (w == "SDWORD") return prim::sdword;
    if (w == "STRING" || w == "LPSTR") return prim::lpstr;
    if (w == "UNICODE") return prim::unicode;
    if (w == "CSTRING") return prim::cstring;
    return prim::none;
}

// The characters '-', '+' and '.' count as word characters, so "-1.5e+3" arrives as a single word.
// Bytes of 0x80 and above are included so names in multibyte encodings stay whole.
bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

class text_source : public token_source {
public:
    // Only a view is kept, so the text must outlive this source.
    explicit text_source(std::string_view s) : s_(s) {}

    bool next(token& t, std::string& error) override {
        // Clearing the token first stops fields left over from the previous token from leaking
        // into this one.
        t = token{};
        skip_space();
        // The line is taken after whitespace and comments are skipped, so errors point at the
        // token's own line.
        t.where = line_;
        if (pos_ >= s_.size()) {
            t.kind = tk::end;
            return true;
        }
        char c = s_[pos_];
        switch (c) {
            case '{': ++pos_; t.kind = tk::obrace; return true;
            case '}': ++pos_; t.kind = tk::cbrace; return true;
            case '[': ++pos_; t.kind = tk::obracket; return true;
            case ']': ++pos_; t.kind = tk::cbracket; return true;
            case ',': ++pos_; t.kind = tk::comma; return true;
            case ';': ++pos_; t.kind = tk::semicolon; return true;
            default: break;
        }
        if (c == '"') {
            // Strings have no escapes and end at the next double quote. Newlines inside a string
            // are counted so that later line numbers stay correct.
            size_t end = s_.find('"', pos_ + 1);
            if (end == std::string_view::npos) {
                error = "unterminated string";
                return false;
            }
            t.kind = tk::string;
            t.text.assign(s_.substr(pos_ + 1, end - pos_ - 1));
            for (char ch : t.text)
                if (ch == '\n') ++line_;
            pos_ = end + 1;
            return true;
        }
        if (c == '<') {
            // The closing '>' is searched for only in the next 64 characters, and a match is
            // converted back to an index into s_. A well-formed identifier has its '>' exactly 36
            // characters after the '<'.
            size_t end = s_.substr(pos_ + 1, 64).find('>');
            if (end != std::string_view::npos) end += pos_ + 1;
            if (end == std::string_view::npos ||
                !parse_guid(s_.substr(pos_ + 1, end - pos_ - 1), t.g)) {
                error = "malformed identifier <...>";
                return false;
            }
            t.kind = tk::guid_;
            pos_ = end + 1;
            return true;
        }
        // This check must come before the word scan, because '.' is a word character and "..."
        // would otherwise be read as a word.
        if (c == '.' && s_.substr(pos_, 3) == "...") {
            pos_ += 3;
            t.kind = tk::ellipsis;
            return true;
        }
        if (!is_word_char(c)) {
            error = std::string("unexpected character '") + c + "'";
            return false;
        }
        size_t start = pos_;
        while (pos_ < s_.size() && is_word_char(s_[pos_])) ++pos_;
        std::string_view w = s_.substr(start, pos_ - start);
        // The word is never empty here, because c passed is_word_char.
        char f = w[0];
        // A word that starts like a number but does not parse as one, such as "-Foo", falls
        // through and becomes a keyword or a name.
        if ((f >= '0' && f <= '9') || f == '-' || f == '+' || f == '.') {
            if (classify_number(w, t)) return true;
        }
        if (w == "template") {
            t.kind = tk::kw_template;
            return true;
        }
        if (w == "array") {
            t.kind = tk::kw_array;
            return true;
        }
        prim p = prim_from_keyword(w);
        if (p != prim::none) {
            t.kind = tk::kw_prim;
            t.p = p;
            return true;
        }
        t.kind = tk::name;
        t.text.assign(w);
        return true;
    }

    std::string where(size_t w) const override { return "line " + std::to_string(w); }

private:
    // Returns true with an integer token for a signed run of digits, with a real token for any
    // other complete floating-point literal, and false otherwise. For example, "-12" gives integer
    // -12 with negative set, and "1e5" gives real 100000, which integer members later refuse.
    static bool classify_number(std::string_view w, token& t) {
        std::string_view digits = w;
        bool neg = false;
        if (digits[0] == '+' || digits[0] == '-') {
            neg = digits[0] == '-';
            digits.remove_prefix(1);
        }
        bool all_digits = !digits.empty();
        for (char ch : digits)
            if (ch < '0' || ch > '9') all_digits = false;
        if (all_digits) {
            // Integers beyond 2^53 lose exactness; no member type needs them.
            double v = 0;
            // Digits are accumulated in a double, so a very long run of digits cannot overflow,
            // although it can lose precision.
            for (char ch : digits) v = v * 10 + (ch - '0');
            t.kind = tk::integer;
            t.num = neg ? -v : v;
            t.negative = neg;
            return true;
        }
        std::string_view body = w;
        // std::from_chars does not accept a leading '+', so it is stripped first. A bare "+" or
        // "-" fails here and becomes a name.
        if (body[0] == '+') body.remove_prefix(1);
        double d = 0;
        auto r = std::from_chars(body.data(), body.data() + body.size(), d);
        // The whole word must be consumed. For example, "1.5x" fails and is treated as a name
        // instead.
        if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
        t.kind = tk::real;
        t.num = d;
        t.text.assign(w);  // kept so FLOAT members round like a 32-bit parse
        return true;
    }

    // '#' and '//' comments run to the end of the line. The newline itself is left in place so the
    // next pass counts it.
    void skip_space() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\0') {
                ++pos_;
            } else if (c == '#' || (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/')) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    // Line numbers start at 1 to match the usual editor numbering.
    size_t line_ = 1;
};

// These readers assemble bytes explicitly, so little-endian data decodes the same on any host byte
// order.
uint16_t rd16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t rd32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class binary_source : public token_source {
public:
    // fsize_ is the float element width in bytes, 4 or 8, as derived from the header's "0032" or
    // "0064".
    binary_source(std::string_view s, uint32_t float_bits)
        : p_(reinterpret_cast<const unsigned char*>(s.data())), n_(s.size()), fsize_(float_bits / 8) {}

    bool next(token& t, std::string& error) override {
        t = token{};
        // The body excludes the 16-byte header, so 16 is added back to make reported offsets count
        // from the start of the file.
        t.where = pos_ + 16;
        if (pos_ >= n_) {
            t.kind = tk::end;
            return true;
        }
        uint16_t code = 0;
        if (!u16(code)) return fail(error, "truncated token");
        switch (code) {
            case tok_name:
            case tok_string: {
                uint32_t len = 0;
                // Comparing len against the remaining byte count keeps the copy inside the buffer.
                // The subtraction cannot underflow because pos_ never exceeds n_.
                if (!u32(len) || len > n_ - pos_) return fail(error, "truncated name or string");
                t.text.assign(reinterpret_cast<const char*>(p_ + pos_), len);
                pos_ += len;
                if (code == tok_name) {
                    t.kind = tk::name;
                } else {
                    // A string carries its terminating comma or semicolon.
                    uint16_t term = 0;
                    // The terminator is consumed here, so the parser never sees a separate comma
                    // or semicolon after a binary string.
                    if (!u16(term) || (term != tok_comma && term != tok_semicolon))
                        return fail(error, "string without terminator");
                    t.kind = tk::string;
                }
                return true;
            }
            case tok_integer: {
                uint32_t v = 0;
                if (!u32(v)) return fail(error, "truncated integer");
                t.kind = tk::integer;
                // Binary integers are unsigned 32-bit words, so negative stays false. Signed
                // members reinterpret the word later in read_number.
                t.num = v;
                return true;
            }
            case tok_guid: {
                // The 16 bytes hold d1 as 32-bit little-endian, then d2 and d3 as 16-bit
                // little-endian, then the 8 bytes of d4 as they lie in the file.
                if (n_ - pos_ < 16) return fail(error, "truncated identifier");
                t.g.d1 = rd32(p_ + pos_);
                t.g.d2 = rd16(p_ + pos_ + 4);
                t.g.d3 = rd16(p_ + pos_ + 6);
                std::memcpy(t.g.d4, p_ + pos_ + 8, 8);
                pos_ += 16;
                t.kind = tk::guid_;
                return true;
            }
            case tok_integer_list:
            case tok_float_list: {
                uint32_t count = 0;
                if (!u32(count)) return fail(error, "truncated list");
                uint32_t elem = code == tok_integer_list ? 4u : fsize_;
                // Dividing the remaining bytes, instead of multiplying count by elem, avoids
                // overflow. For example, a count of 0x40000000 with 4-byte elements and 100 bytes
                // left is refused.
                if (count > (n_ - pos_) / elem) return fail(error, "list longer than the file");
                t.kind = code == tok_integer_list ? tk::int_list : tk::float_list;
                // The list points into the input buffer and is not copied. The parser reads its
                // elements lazily, so the buffer must stay alive until parsing ends.
                t.list = p_ + pos_;
                t.count = count;
                t.elem = elem;
                pos_ += static_cast<size_t>(count) * elem;
                return true;
            }
            case tok_obrace: t.kind = tk::obrace; return true;
            case tok_cbrace: t.kind = tk::cbrace; return true;
            case tok_obracket: t.kind = tk::obracket; return true;
            case tok_cbracket: t.kind = tk::cbracket; return true;
            case tok_comma: t.kind = tk::comma; return true;
            case tok_semicolon: t.kind = tk::semicolon; return true;
            case tok_dot: {
                // Only "..." is meaningful (an open template).
                uint16_t a = 0, b = 0;
                // A binary dot is valid only as three consecutive dot codes, which form the
                // open-template marker.
                if (!u16(a) || !u16(b) || a != tok_dot || b != tok_dot) return fail(error, "stray '.'");
                t.kind = tk::ellipsis;
                return true;
            }
            case tok_template: t.kind = tk::kw_template; return true;
            case tok_array: t.kind = tk::kw_array; return true;
            // The code value is cast directly to prim, so prim's enumerators must carry these same
            // numbers.
            case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 49: case 50: case 51:
                t.kind = tk::kw_prim;
                t.p = static_cast<prim>(code);
                return true;
            // These codes are recognised but mapped to tk::other. The parser has no case for that
            // kind, so meeting one ends the read with an error.
            case tok_oparen: case tok_cparen: case tok_oangle: case tok_cangle: case 48:
                t.kind = tk::other;
                return true;
            default:
                return fail(error, "unknown token " + std::to_string(code));
        }
    }

    std::string where(size_t w) const override { return "offset " + std::to_string(w); }

private:
    // The message carries no position here; parser::peek adds one before reporting.
    bool fail(std::string& error, const std::string& m) {
        error = m;
        return false;
    }
    bool u16(uint16_t& v) {
        // Fewer than two remaining bytes fails without moving pos_.
        if (n_ - pos_ < 2) return false;
        v = rd16(p_ + pos_);
        pos_ += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (n_ - pos_ < 4) return false;
        v = rd32(p_ + pos_);
        pos_ += 4;
        return true;
    }
    const unsigned char* p_;
    size_t n_;
    size_t pos_ = 0;
    uint32_t fsize_;
};

// --- parser ----------------------------------------------------------------

class parser {
public:
    // Every value takes at least a byte of the file, so a file of n bytes
    // holds at most a few n values; arrays of elements that take no bytes
    // (empty templates) are bounded by the same budget.
    parser(document& doc, token_source& src, const read_limits& lim, std::string& error, size_t body_size)
        : doc_(doc), src_(src), lim_(lim), error_(error),
          step_cap_(std::min<size_t>(lim.max_values, 4 * body_size + 65536)) {}

    // Top-level separators are skipped, templates are declared, and each data object's index is
    // appended to doc_.top. References are resolved only after the whole file is read, so a
    // reference may name an object that appears later.
    bool run() {
        for (;;) {
            token t;
            if (!peek(t)) return false;
            if (t.kind == tk::end) break;
            if (t.kind == tk::comma || t.kind == tk::semicolon) {
                take(t);
                continue;
            }
            if (t.kind == tk::kw_template) {
                if (!parse_template()) return false;
            } else if (t.kind == tk::name) {
                uint32_t idx = 0;
                if (!parse_object(0, idx)) return false;
                doc_.top.push_back(idx);
            } else {
                return fail(t, "expected a template or a data object");
            }
        }
        return resolve_references();
    }

private:
    // Every parser error is prefixed with the position of the offending token.
    bool fail(const token& t, const std::string& m) {
        error_ = src_.where(t.where) + ": " + m;
        return false;
    }
    // Keeps one token of lookahead in la_. A tokenizer error gets the position prefix here, since
    // the source reports only the message.
    bool peek(token& t) {
        if (!has_la_) {
            if (!src_.next(la_, error_)) {
                error_ = src_.where(la_.where) + ": " + error_;
                return false;
            }
            has_la_ = true;
        }
        t = la_;
        return true;
    }
    // Consumes the token that peek cached. Each token is produced by the source exactly once.
    bool take(token& t) {
        if (!peek(t)) return false;
        has_la_ = false;
        return true;
    }
    // Consumes the next token and fails with "expected <what>" if it has a different kind.
    bool expect(tk kind, const char* what, token& t) {
        if (!take(t)) return false;
        if (t.kind != kind) return fail(t, std::string("expected ") + what);
        return true;
    }

    // Parses "template Name { [<guid>] members... [restriction] }" and appends the declaration to
    // doc_.templates.
    bool parse_template() {
        token t;
        // The result is not checked because run() has already peeked this token, and taking a
        // cached token cannot fail.
        take(t);  // 'template'
        template_decl d;
        if (!expect(tk::name, "a template name", t)) return false;
        d.name = t.text;
        if (!expect(tk::obrace, "'{'", t)) return false;
        if (!peek(t)) return false;
        // The template's identifier is optional and is only accepted right after the opening
        // brace.
        if (t.kind == tk::guid_) {
            d.id = t.g;
            take(t);
        }
        for (;;) {
            if (!take(t)) return false;
            if (t.kind == tk::cbrace) break;
            // Restrictions may appear anywhere among the members, and the loop then carries on
            // reading members.
            if (t.kind == tk::obracket) {
                if (!parse_restriction(d)) return false;
                continue;
            }
            member_decl m;
            bool is_array = false;
            if (t.kind == tk::kw_array) {
                is_array = true;
                if (!take(t)) return false;
            }
            if (t.kind == tk::kw_prim) {
                m.type = t.p;
            } else if (t.kind == tk::name) {
                // Only templates already declared can be member types. The template being parsed
                // is not in doc_.templates yet, so it cannot contain itself.
                m.templ = doc_.find_template(t.text);
                if (m.templ < 0) return fail(t, "unknown member type " + t.text);
            } else {
                return fail(t, "expected a member type in template " + d.name);
            }
            // A member name is optional, except on arrays, whose size expression needs one.
            if (!peek(t)) return false;
            if (t.kind == tk::name) {
                m.name = t.text;
                take(t);
            }
            if (is_array) {
                if (m.name.empty()) return fail(t, "array member without a name");
                for (;;) {
                    if (!peek(t)) return false;
                    if (t.kind != tk::obracket) break;
                    take(t);
                    array_dim dim;
                    if (!take(t)) return false;
                    // A dimension is either a literal from 0 to 4294967295 or the name of an
                    // earlier member in this template that is a scalar integer primitive. For
                    // example, "array Vector vertices[nVertices];" stores the index of nVertices.
                    // When several earlier members share the name, the last one wins.
                    if (t.kind == tk::integer && !t.negative && t.num <= 4294967295.0) {
                        dim.fixed = static_cast<uint32_t>(t.num);
                    } else if (t.kind == tk::name) {
                        for (size_t i = 0; i < d.members.size(); ++i) {
                            const member_decl& o = d.members[i];
                            if (o.name == t.text && o.dims.empty() && o.templ < 0 && !prim_is_string(o.type) &&
                                !prim_is_real(o.type))
                                dim.member = static_cast<int>(i);
                        }
                        if (dim.member < 0) return fail(t, "array size names no earlier integer member");
                    } else {
                        return fail(t, "bad array size");
                    }
                    if (!expect(tk::cbracket, "']'", t)) return false;
                    m.dims.push_back(dim);
                    // The check runs after the push, so a ninth dimension is refused.
                    if (m.dims.size() > 8) return fail(t, "too many array dimensions");
                }
                if (m.dims.empty()) return fail(t, "array member without a size");
            }
            if (!expect(tk::semicolon, "';' after a member", t)) return false;
            d.members.push_back(std::move(m));
            // Member count is capped so that one hostile declaration cannot grow without bound.
            if (d.members.size() > 4096) return fail(t, "too many members");
        }
        // The template table is capped in size before this declaration is appended.
        if (doc_.templates.size() > 65536) return fail(t, "too many templates");
        doc_.templates.push_back(std::move(d));
        return true;
    }

    // "[...]" marks the template as open. Any other list is restricted, to the names it gives,
    // with any primitive keyword recorded as "BINARY" and commas and identifiers skipped. "[]"
    // yields a restricted template with an empty allowed list.
    bool parse_restriction(template_decl& d) {
        token t;
        if (!take(t)) return false;
        if (t.kind == tk::ellipsis) {
            d.kind = restriction::open;
            return expect(tk::cbracket, "']'", t);
        }
        d.kind = restriction::restricted;
        for (;;) {
            if (t.kind == tk::cbracket) return true;
            if (t.kind == tk::name) d.allowed.push_back(t.text);
            else if (t.kind == tk::kw_prim) d.allowed.push_back("BINARY");
            else if (t.kind != tk::comma && t.kind != tk::guid_) return fail(t, "bad template restriction");
            if (d.allowed.size() > 4096) return fail(t, "too many restrictions");
            if (!take(t)) return false;
        }
    }

    // The object is pushed before its members and children are read, so parents always get lower
    // indices than their children. The object is held through unique_ptr, so the reference o stays
    // valid while recursive calls grow doc_.objects.
    bool parse_object(int depth, uint32_t& index_out) {
        token t;
        // The result is not checked because this is the name token the caller has already peeked.
        take(t);
        // The depth limit applies to nested data objects. Nesting of templates inside members is
        // limited separately in read_members.
        if (depth > lim_.max_depth) return fail(t, "objects nested too deep");
        int ti = doc_.find_template(t.text);
        if (ti < 0) return fail(t, "unknown template " + t.text);
        auto obj = std::make_unique<object>();
        object& o = *obj;
        o.templ = ti;
        o.type = t.text;
        uint32_t index = static_cast<uint32_t>(doc_.objects.size());
        doc_.objects.push_back(std::move(obj));
        index_out = index;
        if (!take(t)) return false;
        if (t.kind == tk::name) {
            o.name = t.text;
            if (!take(t)) return false;
        }
        if (t.kind != tk::obrace) return fail(t, "expected '{' after " + o.type);
        if (!peek(t)) return false;
        if (t.kind == tk::guid_) {
            o.has_guid = true;
            o.id = t.g;
            take(t);
        }
        // A binary list never carries over between objects. After the members are read, any unread
        // list elements mean the data holds more values than the template declares.
        list_ = token{};
        list_pos_ = 0;
        if (!read_members(o, ti, 0)) return false;
        if (list_pos_ < list_.count) return fail(list_, "more values than " + o.type + " declares");
        // Clearing the list before the children are read gives each nested object a fresh list
        // state.
        list_ = token{};
        for (;;) {
            if (!peek(t)) return false;
            // Separators between children are ignored, as they are at top level.
            if (t.kind == tk::comma || t.kind == tk::semicolon) {
                take(t);
                continue;
            }
            if (t.kind == tk::cbrace) {
                take(t);
                return true;
            }
            // A braced child is a reference: a name, an identifier or both, then '}'. It is
            // recorded unresolved here and linked by resolve_references.
            if (t.kind == tk::obrace) {
                take(t);
                child c;
                c.reference = true;
                if (!take(t)) return false;
                if (t.kind == tk::name) {
                    c.ref_name = t.text;
                    if (!take(t)) return false;
                }
                if (t.kind == tk::guid_) {
                    c.ref_has_guid = true;
                    c.ref_id = t.g;
                    if (!take(t)) return false;
                }
                // At this point t is the token after the brace, so a "{}" error points at the
                // closing brace.
                if (c.ref_name.empty() && !c.ref_has_guid) return fail(t, "empty reference");
                if (t.kind != tk::cbrace) return fail(t, "expected '}' after a reference");
                doc_.objects[index]->children.push_back(std::move(c));
                continue;
            }
            // Nested objects become children by index, and the recursion depth grows by one.
            if (t.kind == tk::name) {
                uint32_t ci = 0;
                if (!parse_object(depth + 1, ci)) return false;
                child c;
                c.target = ci;
                doc_.objects[index]->children.push_back(std::move(c));
                continue;
            }
            return fail(t, "unexpected token in " + o.type);
        }
    }

    // Each value or template element costs one step. With a 1000-byte body and a larger
    // max_values, the cap is 4*1000+65536 = 69536 steps. The peek only supplies a position for the
    // error.
    bool budget() {
        if (++steps_ <= step_cap_) return true;
        token t;
        peek(t);
        return fail(t, "too many values");
    }

    // Reads the members of template ti into o.values.
    bool read_members(object& o, int ti, int depth) {
        // Nesting of templates within members is capped at 32 levels, independent of the object
        // depth limit.
        if (depth > 32) {
            token t;
            peek(t);
            return fail(t, "templates nested too deep");
        }
        // Templates are declared only between objects: the vector holds still here.
        const template_decl& d = doc_.templates[static_cast<size_t>(ti)];
        // Holds the last value read for each scalar numeric member of this template instance, so a
        // later array can take its size from it. Entries for other members stay 0, so an array
        // sized by a member that was never read is empty.
        std::vector<double> scalars(d.members.size(), 0.0);
        for (size_t mi = 0; mi < d.members.size(); ++mi) {
            const member_decl& m = d.members[mi];
            uint64_t count = 1;
            for (const array_dim& dim : m.dims) {
                uint64_t n = dim.fixed;
                if (dim.member >= 0) {
                    double v = scalars[static_cast<size_t>(dim.member)];
                    if (v < 0) {
                        token t;
                        peek(t);
                        return fail(t, "negative array size");
                    }
                    n = static_cast<uint64_t>(v);
                }
                // The element count is the product of the dimensions. For example, [3][4] gives
                // 12. A zero dimension reads no elements.
                count *= n;
                // The product is checked after each factor, so a huge array fails before any of
                // its elements are read.
                if (count > step_cap_) {
                    token t;
                    peek(t);
                    return fail(t, "array of " + std::to_string(count) + " elements is too large");
                }
            }
            // Budget is spent per element, even for elements of empty templates, which consume no
            // tokens.
            for (uint64_t e = 0; e < count; ++e) {
                if (!budget()) return false;
                if (m.templ >= 0) {
                    if (!read_members(o, m.templ, depth + 1)) return false;
                } else if (prim_is_string(m.type)) {
                    if (!read_string(o)) return false;
                } else {
                    double v = 0;
                    if (!read_number(m.type, v)) return false;
                    value val;
                    val.kind = prim_is_real(m.type) ? value_kind::real : value_kind::integer;
                    val.num = v;
                    o.values.push_back(val);
                    if (m.dims.empty()) {
                        scalars[mi] = v;
                        // Only direct members of the object's own template are checked, not
                        // members of nested templates.
                        if (depth == 0 && !mesh_count_ok(d, m, v)) return false;
                    }
                }
            }
        }
        return true;
    }

    // A Mesh's counts come before its arrays: one that cannot be drawn with
    // 16-bit indices is refused before its vertices are read.
    bool mesh_count_ok(const template_decl& d, const member_decl& m, double v) {
        uint32_t cap = 0;
        if (m.name == "nVertices") cap = lim_.max_mesh_vertices;
        else if (m.name == "nFaces") cap = lim_.max_mesh_faces;
        if (cap == 0 || v <= cap || d.name != "Mesh") return true;
        token t;
        peek(t);
        return fail(t, "Mesh declares " + std::to_string(static_cast<uint64_t>(v)) + " " +
                           (m.name == "nVertices" ? "vertices" : "faces") + ", more than " + std::to_string(cap));
    }

    // A string cannot come from a partly read binary list. Leading separators are skipped, and a
    // bare name is also accepted as the string's text.
    bool read_string(object& o) {
        token t;
        if (list_pos_ < list_.count) return fail(list_, "expected a string, found a number");
        for (;;) {
            if (!take(t)) return false;
            if (t.kind == tk::comma || t.kind == tk::semicolon) continue;
            if (t.kind == tk::string || t.kind == tk::name) break;
            return fail(t, "expected a string");
        }
        value v;
        v.kind = value_kind::string;
        // The value stores the index of the text in o.strings, which is where data_cursor::str
        // looks it up.
        v.str = static_cast<uint32_t>(o.strings.size());
        o.strings.push_back(std::move(t.text));
        o.values.push_back(v);
        return true;
    }

    // The next number comes from the current binary list while elements remain, or else from the
    // next token. A list token with no elements is skipped. A non-empty list becomes the current
    // list, and the recursive call takes its first element.
    bool read_number(prim p, double& out) {
        bool is_real_src = false;
        token t;
        if (list_pos_ < list_.count) {
            // Element i lies i*elem bytes into the list's raw data.
            const unsigned char* q = list_.list + static_cast<size_t>(list_pos_) * list_.elem;
            ++list_pos_;
            if (list_.kind == tk::int_list) {
                out = rd32(q);
            } else {
                is_real_src = true;
                if (list_.elem == 8) {
                    double d;
                    std::memcpy(&d, q, 8);
                    out = d;
                } else {
                    float f;
                    std::memcpy(&f, q, 4);
                    out = f;
                }
            }
            // Copying the list token lets errors point at the list, and lets the signed check
            // below tell that the value came from it.
            t = list_;
        } else {
            for (;;) {
                if (!take(t)) return false;
                if (t.kind == tk::comma || t.kind == tk::semicolon) continue;
                if ((t.kind == tk::int_list || t.kind == tk::float_list)) {
                    if (t.count == 0) continue;
                    list_ = t;
                    list_pos_ = 0;
                    return read_number(p, out);
                }
                if (t.kind == tk::integer || t.kind == tk::real) break;
                return fail(t, "expected a number");
            }
            is_real_src = t.kind == tk::real;
            out = t.num;
            // Parsing a text real for a FLOAT member directly at float precision avoids rounding
            // twice through double. When that parse fails, for example "1e39" out of float range,
            // the double is narrowed to +inf instead.
            if (t.kind == tk::real && p == prim::float_ && !t.text.empty()) {
                // Parse as a 32-bit float, as the binary encoding stores it.
                std::string_view body = t.text;
                if (body[0] == '+') body.remove_prefix(1);
                float f = 0;
                auto r = std::from_chars(body.data(), body.data() + body.size(), f);
                out = r.ec == std::errc() ? f : narrow_float(out);
            }
        }
        // Infinity and NaN are allowed only for FLOAT and DOUBLE members.
        if (!std::isfinite(out) && !prim_is_real(p)) return fail(t, "bad number");
        switch (p) {
            case prim::float_: out = narrow_float(out); return true;
            case prim::double_: return true;
            default: break;
        }
        // Integer members refuse real tokens and elements of float lists alike.
        if (is_real_src) return fail(t, "expected an integer, found a real number");
        // Binary lists hold unsigned 32-bit words: signed members reinterpret them.
        if (list_.kind == tk::int_list && t.list == list_.list) {
            uint32_t u = static_cast<uint32_t>(out);
            if (p == prim::sdword) out = static_cast<int32_t>(u);
            else if (p == prim::sword && u > 32767 && u <= 65535) out = static_cast<int16_t>(u);
            else if (p == prim::char_ && u > 127 && u <= 255) out = static_cast<int8_t>(u);
        }
        // Each integer primitive gets its own range, and any other primitive gets the DWORD range.
        // A value outside the range fails rather than wrapping.
        double lo = 0, hi = 0;
        switch (p) {
            case prim::word: lo = 0; hi = 65535; break;
            case prim::dword: lo = 0; hi = 4294967295.0; break;
            case prim::char_: lo = -128; hi = 127; break;
            case prim::uchar: lo = 0; hi = 255; break;
            case prim::sword: lo = -32768; hi = 32767; break;
            case prim::sdword: lo = -2147483648.0; hi = 2147483647.0; break;
            default: lo = 0; hi = 4294967295.0; break;
        }
        if (out < lo || out > hi) return fail(t, "integer out of range");
        return true;
    }

    // Names are indexed in file order. A named reference takes the first object with that name
    // whose identifier does not conflict; a conflict exists only when both sides have an
    // identifier and they differ. A reference with only an identifier takes the first object
    // carrying it. This error has no position prefix, because resolution runs after the whole file
    // has been read.
    bool resolve_references() {
        std::unordered_map<std::string, std::vector<uint32_t>> by_name;
        for (size_t i = 0; i < doc_.objects.size(); ++i)
            if (!doc_.objects[i]->name.empty()) by_name[doc_.objects[i]->name].push_back(static_cast<uint32_t>(i));
        for (auto& op : doc_.objects) {
            for (child& c : op->children) {
                if (!c.reference) continue;
                bool found = false;
                if (!c.ref_name.empty()) {
                    auto it = by_name.find(c.ref_name);
                    if (it != by_name.end()) {
                        for (uint32_t i : it->second) {
                            const object& cand = *doc_.objects[i];
                            if (c.ref_has_guid && cand.has_guid && cand.id != c.ref_id) continue;
                            c.target = i;
                            found = true;
                            break;
                        }
                    }
                } else {
                    for (size_t i = 0; i < doc_.objects.size(); ++i) {
                        if (doc_.objects[i]->has_guid && doc_.objects[i]->id == c.ref_id) {
                            c.target = static_cast<uint32_t>(i);
                            found = true;
                            break;
                        }
                    }
                }
                // When unresolved references are kept, the child is marked unresolved and its
                // target is set to 0. Users must test resolved before following target.
                if (!found && lim_.keep_unresolved_references) {
                    c.resolved = false;
                    c.target = 0;
                    continue;
                }
                if (!found) {
                    error_ = "unresolved reference to " +
                             (c.ref_name.empty() ? "<" + format_guid(c.ref_id) + ">" : c.ref_name);
                    return false;
                }
            }
        }
        return true;
    }

    document& doc_;
    token_source& src_;
    const read_limits& lim_;
    std::string& error_;
    token la_;
    bool has_la_ = false;
    token list_;  // the binary list values are being taken from
    uint32_t list_pos_ = 0;
    size_t step_cap_;
    size_t steps_ = 0;
};

// The built-in template text is parsed once, and call_once makes concurrent first calls wait for
// that parse. Its 16-byte header is skipped, and every resulting template is marked builtin.
const std::vector<template_decl>& builtin_templates() {
    static std::vector<template_decl> set;
    static std::once_flag once;
    std::call_once(once, [] {
        document d;
        std::string err;
        std::string_view text = builtin_template_text();
        text_source src(text.substr(16));
        read_limits lim;
        parser p(d, src, lim, err, text.size());
        p.run();
        for (auto& t : d.templates) t.builtin = true;
        set = std::move(d.templates);
    });
    return set;
}

// The 16-byte header is "xof ", two two-digit version numbers, a 4-byte format, and a 4-byte float
// size. For example, "xof 0303txt 0032" gives version 3.3, text encoding, uncompressed, with
// 32-bit floats.
bool parse_header(std::string_view b, document& doc, bool& compressed, std::string& error) {
    if (b.size() < 16 || b.substr(0, 4) != "xof ") {
        error = "not a .x file";
        return false;
    }
    for (int i = 4; i < 8; ++i)
        if (b[i] < '0' || b[i] > '9') {
            error = "bad version in header";
            return false;
        }
    doc.major = static_cast<uint16_t>((b[4] - '0') * 10 + (b[5] - '0'));
    doc.minor = static_cast<uint16_t>((b[6] - '0') * 10 + (b[7] - '0'));
    std::string_view f = b.substr(8, 4);
    compressed = false;
    if (f == "txt ") doc.format = encoding::text;
    else if (f == "bin ") doc.format = encoding::binary;
    else if (f == "tzip") { doc.format = encoding::text; compressed = true; }
    else if (f == "bzip") { doc.format = encoding::binary; compressed = true; }
    else {
        error = "unknown format '" + std::string(f) + "'";
        return false;
    }
    std::string_view fl = b.substr(12, 4);
    if (fl == "0032") doc.float_bits = 32;
    else if (fl == "0064") doc.float_bits = 64;
    else {
        error = "bad float size in header";
        return false;
    }
    return true;
}

}  // namespace

// Every document starts with a copy of the built-in templates, so files may use them without
// declaring them. Templates a file declares are appended after them.
void init_document(document& doc) {
    doc = document{};
    doc.templates = builtin_templates();
}

// The input is the 16-byte header, a 4-byte little-endian total size, and then a series of blocks.
// Each block has a 2-byte uncompressed size and a 2-byte compressed size, followed by "CK" and raw
// deflate data. On success out is a complete uncompressed file; on failure it is empty.
bool decompress_mszip(std::string_view bytes, std::string& out, std::string& error, size_t max_size) {
    out.clear();
    if (bytes.size() < 20) {
        error = "truncated compressed file";
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    uint32_t total = rd32(p + 16);
    if (total > max_size) {
        error = "compressed file declares " + std::to_string(total) + " bytes, too large";
        return false;
    }
    out.assign(bytes.substr(0, 16));
    // The header is rewritten to the matching uncompressed format, so out reads as a plain .x
    // file.
    out.replace(8, 4, bytes.substr(8, 4) == "tzip" ? "txt " : "bin ");
    size_t pos = 20;
    z_stream zs{};
    // A negative window size selects raw deflate with no zlib wrapper, which is how each block
    // after "CK" is stored.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        error = "zlib failed to start";
        return false;
    }
    bool ok = true;
    std::string block;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 6) {
            error = "truncated compressed block";
            ok = false;
            break;
        }
        uint16_t usize = rd16(p + pos);
        uint16_t csize = rd16(p + pos + 2);
        pos += 4;
        // csize counts the "CK" marker, so it must be at least 2 and must fit within the remaining
        // bytes.
        if (csize < 2 || csize > bytes.size() - pos || p[pos] != 'C' || p[pos + 1] != 'K') {
            error = "bad compressed block header";
            ok = false;
            break;
        }
        // The limit is checked before inflating, using the bytes produced so far plus this block's
        // declared size.
        if (out.size() - 16 + usize > max_size) {
            error = "compressed file inflates beyond its limit";
            ok = false;
            break;
        }
        // Each block is a deflate stream that may refer to the previous 32 KiB.
        inflateReset(&zs);
        size_t body = out.size() - 16;
        if (body > 0) {
            size_t dict = std::min<size_t>(body, 32768);
            // Up to the last 32768 bytes already produced are loaded as the dictionary for the new
            // block.
            inflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(out.data() + out.size() - dict),
                                 static_cast<uInt>(dict));
        }
        // The buffer is one byte larger than declared, so a block that inflates to more than usize
        // shows up as a size mismatch.
        block.assign(usize + 1u, '\0');
        zs.next_in = const_cast<Bytef*>(p + pos + 2);
        zs.avail_in = csize - 2u;
        zs.next_out = reinterpret_cast<Bytef*>(block.data());
        zs.avail_out = static_cast<uInt>(block.size());
        int r = inflate(&zs, Z_FINISH);
        size_t produced = block.size() - zs.avail_out;
        // Any status that zlib does not report as an error is accepted, provided the block
        // produced exactly its declared size.
        if ((r != Z_STREAM_END && r != Z_BUF_ERROR && r != Z_OK) || produced != usize) {
            error = "corrupt compressed block";
            ok = false;
            break;
        }
        out.append(block.data(), produced);
        pos += csize;
    }
    inflateEnd(&zs);
    // The declared total is accepted as either the body size or the whole file size. For a total
    // of 1000, out may hold 1016 bytes or 1000 bytes.
    if (ok && out.size() - 16 != total && out.size() != total) {
        error = "compressed file inflates to " + std::to_string(out.size()) + " bytes, not the declared " +
                std::to_string(total);
        ok = false;
    }
    if (!ok) out.clear();
    return ok;
}

// Parses the header and, for the zip formats, decompresses first. Then the body goes to the
// tokenizer for its encoding, and either tokenizer feeds the same parser.
bool read_document(std::string_view bytes, document& out, std::string& error, const read_limits& limits) {
    init_document(out);
    bool compressed = false;
    if (!parse_header(bytes, out, compressed, error)) return false;
    std::string inflated;
    if (compressed) {
        size_t cap = limits.max_decompressed;
        // The ratio cap applies only when size times ratio cannot exceed max_decompressed, which
        // also keeps the multiplication from overflowing. For example, 1000 input bytes with a
        // ratio of 100 give a cap of 100000.
        if (limits.max_inflate_ratio > 0 && bytes.size() <= cap / limits.max_inflate_ratio)
            cap = bytes.size() * limits.max_inflate_ratio;
        if (!decompress_mszip(bytes, inflated, error, cap)) return false;
        // From here on bytes views the inflated file, which the local string keeps alive until
        // parsing ends.
        bytes = inflated;
        out.compressed = true;
    }
    std::string_view body = bytes.substr(16);
    bool ok;
    if (out.format == encoding::text) {
        text_source src(body);
        parser p(out, src, limits, error, body.size());
        ok = p.run();
    } else {
        binary_source src(body, out.float_bits);
        parser p(out, src, limits, error, body.size());
        ok = p.run();
    }
    // On failure the document is reset to the built-ins alone, but its encoding and compressed
    // flags are kept so callers can still report what kind of file it was.
    if (!ok) {
        bool c = out.compressed;
        encoding e = out.format;
        init_document(out);
        out.compressed = c;
        out.format = e;
    }
    return ok;
}

bool read_document_file(std::string_view path, document& out, std::string& error, const read_limits& limits) {
    std::string bytes;
    // The path is resolved before reading. A read failure also leaves out holding only the
    // built-in templates.
    if (!plat::read_file(plat::resolve_path(path), bytes)) {
        error = "cannot read " + std::string(path);
        init_document(out);
        return false;
    }
    return read_document(bytes, out, error, limits);
}

}  // namespace plat::xfile
