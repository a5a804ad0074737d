// The reader of the scenery's radio file (scenery/radio_file.h).
#include "scenery/radio_file.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/text.h"

namespace {

constexpr size_t radio_line_capacity = 260;  // characters of a number line that are read, with its end

// A cursor over the file's bytes.
struct radio_reader {
    std::string_view d;
    size_t at = 0;
    bool ended() const { return at >= d.size(); }
    // The number line: up to and including the first '\n'; the first 259
    // characters are kept, the rest of a longer line is skipped. Only a
    // line-end character is dropped (a last line without one keeps its
    // last character).
    std::string_view number_line() {
        size_t start = at;
        size_t end = d.find('\n', at);
        size_t stop = end == std::string_view::npos ? d.size() : end;
        at = end == std::string_view::npos ? d.size() : end + 1;
        return d.substr(start, std::min(stop - start, radio_line_capacity - 1));
    }
    // The text line: up to the first character below 32 (dropped); when
    // that was not '\n', the rest of the line up to and including the
    // next '\n' is skipped.
    std::string_view text_line() {
        size_t start = at;
        while (at < d.size() && static_cast<unsigned char>(d[at]) >= 32)
            ++at;
        std::string_view text = d.substr(start, at - start);
        if (at < d.size()) {
            char c = d[at++];
            if (c != '\n') {
                size_t end = d.find('\n', at);
                at = end == std::string_view::npos ? d.size() : end + 1;
            }
        }
        return text;
    }
};

// Scans up to n floats as "%f %f ..." would in the "C" locale: stops at the
// first value that does not scan, leaving the rest as they were.
void scan_floats(std::string_view line, float* out, int n) {
    const char* p = line.data();
    const char* end = p + line.size();
    for (int k = 0; k < n; ++k) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f'))
            ++p;
        bool plus = p < end && *p == '+';
        if (plus)
            ++p;
        float v = 0.0f;
        auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc() || (plus && p < end && *p == '-'))
            return;
        out[k] = v;
        p = r.ptr;
    }
}

}  // namespace

int32_t parse_radio_file(std::string_view text, std::vector<radio_record>& out) {
    out.clear();
    radio_reader in{text};
    int32_t ignored = 0;
    while (!in.ended()) {
        std::string_view numbers = in.number_line();
        std::string_view words = in.text_line();
        if (static_cast<int32_t>(out.size()) >= max_radio_records) {
            ++ignored;
            continue;
        }
        radio_record& r = out.emplace_back();
        scan_floats(numbers, r.values, radio_value_count);
        plat::copy_bounded(r.text, words);
    }
    while (!out.empty() && out.back().text[0] == '\0')
        out.pop_back();
    return ignored;
}
