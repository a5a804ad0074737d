/*
 * Turns two outside text lists into editor data: read_waypoints picks each waypoint's position out
 * of a tab-separated line and signs it by its hemisphere letter, and convert_ports writes four
 * radio records per port through the shared printer. The local helpers use 1-based positions where
 * 0 means not found, which lets read_waypoints feed one search's result into the next.
 */
#include "tools/landforge/imports.h"

#include "tools/common/text_file.h"

namespace landforge {

namespace {

// 1-based position of `c` in `s` at or after 1-based `start`; 0 when none.
std::size_t find_from(std::string_view s, std::size_t start, char c) {
    // A start of 0 counts as 1, so p + 1 after a failed search (p = 0) restarts at the first
    // character.
    if (start < 1)
        start = 1;
    if (start > s.size())
        return 0;
    std::size_t p = s.find(c, start - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

// Characters from 1-based `from` to 1-based `to`, inclusive (empty when
// the range is empty).
std::string_view chars(std::string_view s, std::size_t from, std::size_t to) {
    if (from < 1 || to < from || from > s.size())
        return {};
    // The end is clipped to the text: for "abc", from 2 to 9 gives "bc".
    return s.substr(from - 1, std::min(to, s.size()) - from + 1);
}

// The lines of a text, with either line end.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one line end and a lone CR or LF as one each, so "a\n\nb" gives
            // three lines with an empty middle one; a final line end adds no empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

bool read_waypoints(std::string_view text, std::vector<waypoint>& out, std::string& error) {
    const std::vector<std::string_view> lines = split_lines(text);
    // n counts from 0, so the first five lines are passed over and n + 1 is the 1-based line
    // number in the message.
    for (std::size_t n = 5; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        // The fourth tab, by four searches each starting one past the last
        // (a search that finds nothing starts the next at the beginning).
        std::size_t p = 0;
        for (int k = 0; k < 4; ++k)
            p = find_from(line, p + 1, '\t');
        const std::size_t b = find_from(line, p + 1, ' ');
        if (b == 0)
            continue;
        const std::size_t t = find_from(line, b + 1, '\t');
        if (t == 0) {
            error = "line " + std::to_string(n + 1) + ": the position is not followed by a tab";
            return false;
        }
        waypoint w;
        // line[p] and line[b] below are the 1-based characters p + 1 and b + 1, the hemisphere
        // letters. Example: after a fourth tab at 10, "N32.80000 E035.00000" and a tab put the
        // blank at b = 20 and the tab at t = 31, so latitude reads characters 12..19 and longitude
        // 22..30.
        w.latitude = tooltext::leading_number(chars(line, p + 2, b - 1));
        w.longitude = tooltext::leading_number(chars(line, b + 2, t - 1));
        if (p + 1 <= line.size() && line[p] == 'S')
            w.latitude = -w.latitude;
        if (b + 1 <= line.size() && line[b] == 'W')
            w.longitude = -w.longitude;
        out.push_back(w);
    }
    return true;
}

bool convert_ports(std::string_view text, std::string& out, std::string& error) {
    tooltext::field_reader in(text);
    tooltext::printer p;
    int n = 0;
    bool ok = true;
    for (;;) {
        // Blank lines between and after the records end nothing.
        while (!in.at_end()) {
            const int before = in.line();
            in.skip_empty_line();
            // skip_empty_line moves on only past an empty line, so an unchanged line number means
            // a record starts here.
            if (in.line() == before)
                break;
        }
        if (in.at_end())
            break;
        float east = 0, north = 0;
        std::string name;
        const int line = in.line();
        if (!in.number(east, "longitude", error) || !in.number(north, "latitude", error) ||
            !in.text(name, "port name", error)) {
            // The reader's own message is kept and prefixed with the line where the failing port
            // began.
            error = "port on line " + std::to_string(line) + ": " + error;
            ok = false;
            break;
        }
        // n runs 1..7 then 0, so the first port gets Rand2.mid, the seventh Rand8.mid, the eighth
        // Rand1.mid, and the ninth starts over at Rand2.mid.
        n = (n + 1) % 8;
        const int m = n + 1;
        auto record = [&](int h0, int h1, int s0, int s1, int radius, int repeat, const std::string& what) {
            p.number(east).number(north).integer(h0).integer(h1).integer(s0).integer(s1).integer(radius).integer(
                repeat);
            p.end_line().text(what).end_line();
        };
        record(0, 360, -1, 100, 500, 30, "country.wav");
        record(0, 360, -1, 100, 50, 300, "Rand" + std::to_string(m) + ".mid");
        record(180, 360, 1, 100, 800, 30, "Thank you for visiting " + name + ", please visit us again.");
        record(0, 180, 1, 100, 800, 30, "Welcome to " + name + ",have fun.");
    }
    out = p.str();
    return ok;
}

}  // namespace landforge
