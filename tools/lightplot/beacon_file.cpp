/*
 * Reads and writes the beacon text through tooltext's field reader and number printer, and changes
 * the counts of the two tables. parse_beacon fills a copy of the model and moves it back only when
 * every field reads, so a failed read leaves the caller's beacon as it was. The add and delete
 * helpers change only a count and the new row's first column, so rows past a count keep their
 * values and come back when the count grows again.
 */
#include "tools/lightplot/beacon_file.h"

#include "tools/common/text_file.h"

#include <cmath>

namespace lightplot {

namespace {

using tooltext::field_reader;
using input = field_reader;

// Drops the number's surrounding blanks for use inside messages: " 12 " becomes "12" and "-3.5 "
// becomes "-3.5".
std::string printed(float value) {
    std::string s = tooltext::print_number(value);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s[0] == ' ' ? s.substr(1) : s;
}

bool read_count(input& in, const char* what, const char* rows, std::int16_t& out, std::string& error) {
    float v = 0;
    // Taken before the read, so the message names the line that held the count.
    int line = in.line();
    if (!in.number(v, what, error))
        return false;
    // Fractions and negatives are refused; a NaN fails the first test, since it never equals its
    // floor.
    if (v != std::floor(v) || v < 0) {
        error = "line " + std::to_string(line) + ": the " + what + " " + printed(v) + " is not a whole number 0 or more";
        return false;
    }
    // Checked after the whole-number test, so the cast below always fits: 50 is the most accepted.
    if (v > max_rows) {
        error = "the file holds " + printed(v) + " " + rows + "; at most " + std::to_string(max_rows) + " fit";
        return false;
    }
    out = static_cast<std::int16_t>(v);
    return true;
}

}  // namespace

std::string print_number(float value) { return tooltext::print_number(value); }

std::string print_count(int value) { return tooltext::print_number(static_cast<float>(value)); }

bool parse_beacon(std::string_view text, beacon& model, std::string& error) {
    // All reading goes into this copy; on any early return the caller's model is untouched.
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
    // Only the count is reset: entries past the new count keep the strings they held.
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
    // Each printed number carries its own blanks, so two numbers in a row read as " 2  1 ", with a
    // trailing and a leading blank between them.
    out += print_count(model.segment_count) + "\r\n";
    for (int i = 1; i <= model.segment_count; ++i)
        out += print_number(model.segments[i][0]) + print_number(model.segments[i][1]) + "\r\n";
    // The empty line between the tables is always written, whether or not the file that was read
    // had one.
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
    std::string text;
    if (!tooltext::read_file(path, max_file_bytes, text, error)) {
        // Adds context only to the size error, which is recognised by its text; other read errors
        // pass on as they are.
        if (error.find("too large") != std::string::npos)
            error += " for a beacon file";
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
    return tooltext::write_file(path, format_beacon(model), error);
}

// Example: with 3 sectors and row 3 at 1.2 rad, row 4 becomes 1.7 and keeps the colour row 4 last
// held. The first sector added to an empty table gets 0.5, since row 0 reads 0.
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
    // Runs forward, so a raised time can raise the next one: times 2, 1, 1.5 become 2, 2, 2. A
    // negative first time becomes 0.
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
