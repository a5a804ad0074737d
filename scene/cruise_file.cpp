/*
 * Reads a cruise file, a whitespace-separated list of numbered items, into a cruise_file, and
 * writes one back out. parse_cruise runs a reader over the text, and parse_items fills the fields
 * item by item. A token that does not parse leaves its field unset and adds a note to the same
 * cruise_file, and reading stops only where the text runs out. format_cruise writes the items one
 * per line, and refuses names or counts it could not read back. Map centres and waypoint
 * coordinates gain 12 on reading and lose 12 on writing, and the last helpers derive track file
 * names and a quoted display name from a path.
 */
#include "scene/cruise_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/files.h"
#include "platform/text.h"

namespace {

// These are the characters that std::isspace accepts in the "C" locale, so a token can never
// contain one of them.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A token as it may appear in a note: cut, control characters shown as '?'.
std::string shown(std::string_view tok) {
    // Keeps the first 24 characters, so a 30-character token is shown as 24 characters followed by
    // "...".
    std::string s(tok.substr(0, 24));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    if (tok.size() > 24)
        s += "...";
    return s;
}

// The token stream of a cruise file with the notes of what was wrong.
class reader {
public:
    // Only a view of the text is kept, so the text must outlive the reader, and every note goes
    // into out.notes.
    reader(std::string_view text, cruise_file& out) : text_(text), out_(out) {}

    // The next token; false at the end of the text.
    bool next(std::string_view& tok) {
        // A token is a maximal run of non-blank characters, and false comes only when nothing but
        // blanks remains.
        while (pos_ < text_.size() && is_blank(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size())
            return false;
        const size_t start = pos_;
        while (pos_ < text_.size() && !is_blank(text_[pos_]))
            ++pos_;
        tok = text_.substr(start, pos_ - start);
        return true;
    }

    // A float item: false at the end of the text; a token that is not a
    // finite number leaves the value unset (noted).
    bool f(int item, cruise_float& v) {
        std::string_view tok;
        if (!next(tok))
            return false;
        float x = 0.0f;
        // A bad token still counts as read, so later items keep their positions, and v keeps
        // whatever value it had before.
        if (plat::parse_f32(tok, x))
            v = x;
        else
            note(item, "\"" + shown(tok) + "\" is not a finite number");
        return true;
    }

    // An integer item, read as a 64-bit value (a count may be far out of
    // range); a number with a fraction is cut toward 0.
    bool i64(int item, std::optional<int64_t>& v) {
        std::string_view tok;
        if (!next(tok))
            return false;
        int64_t n = 0;
        double d = 0.0;
        // An exact integer is tried first, and otherwise "3.7" gives 3 and "-3.7" gives -3. The
        // 9.0e18 bound keeps the cast inside the int64 range, whose largest value is about
        // 9.22e18.
        if (plat::parse_i64(tok, n))
            v = n;
        else if (plat::parse_f64(tok, d) && std::fabs(d) < 9.0e18)
            v = static_cast<int64_t>(d);
        else
            note(item, "\"" + shown(tok) + "\" is not a number");
        return true;
    }

    // An int item, clamped to the int32 range.
    bool i(int item, cruise_int& v) {
        std::optional<int64_t> n;
        if (!i64(item, n))
            return false;
        // For example, 5000000000 becomes 2147483647, and an unset n leaves v as it was.
        if (n)
            v = static_cast<int32_t>(std::clamp<int64_t>(*n, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max()));
        return true;
    }

    // Skips n tokens; false when the text ends first.
    bool skip(int n) {
        std::string_view tok;
        for (int k = 0; k < n; ++k)
            if (!next(tok))
                return false;
        return true;
    }

    void note(int item, const std::string& what) {
        // At most max_notes notes are kept, followed by a single "more notes left out" line, so
        // notes.size() never exceeds max_notes + 1.
        if (out_.notes.size() < cruise_file::max_notes) {
            out_.notes.push_back("item " + std::to_string(item) + ": " + what);
        } else if (out_.notes.size() == cruise_file::max_notes) {
            out_.notes.push_back("more notes left out");
        }
    }

    // This is the unread text from the current position, or empty at the end.
    std::string_view rest() const { return pos_ < text_.size() ? text_.substr(pos_) : std::string_view{}; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    cruise_file& out_;
};

// A name read from the file: "[NULL]" gives ""; so does a name that is not
// a usable folder name (noted).
std::string name_item(reader& rd, int item, std::string_view tok, const char* what) {
    // Only the exact token cruise_no_name counts as "no name".
    if (tok == cruise_no_name)
        return {};
    // This is the same check cruise_token_ok applies on writing, so every name kept here can be
    // written back.
    if (!plat::is_word_name(tok, cruise_max_name)) {
        rd.note(item, std::string(what) + " \"" + shown(tok) + "\" is not a usable name; left out");
        return {};
    }
    return std::string(tok);
}

// A count read from the file: at least 0.
int64_t count_of(reader& rd, int item, const std::optional<int64_t>& n) {
    // An unset count was already noted by i64, so it becomes 0 without a second note.
    if (!n)
        return 0;
    if (*n < 0) {
        rd.note(item, "negative count " + std::to_string(*n) + " read as 0");
        return 0;
    }
    return *n;
}

// A map centre of item 3 (column) or 4 (row): a cell of the scenery's grid,
// or on the open sea one of the world's arc-minute cells.
std::optional<int32_t> grid_centre(reader& rd, int item, bool open_sea, const std::optional<int64_t>& stored) {
    if (!stored)
        return std::nullopt;
    // Held far outside the grid first, so the offset cannot overflow.
    const int64_t v = std::clamp<int64_t>(*stored, -(int64_t{1} << 40), int64_t{1} << 40) + 12;
    // Item 3 is checked as a column and any other item as a row. Callers pass open_sea as true
    // when no scenery name was read.
    if (item == 3 ? !cruise_column_ok(open_sea, v) : !cruise_row_ok(open_sea, v)) {
        // Not a place of the scenery: the land keeps its own centre.
        rd.note(item, "map centre " + std::to_string(v) + (open_sea ? " outside the world" : " outside the grid") +
                          ", not read");
        return std::nullopt;
    }
    // The value keeps the +12 offset, and format_cruise subtracts it again, writing 500 when the
    // centre is unset.
    return static_cast<int32_t>(v);
}

// Waypoints take the same +12 offset as the map centre, and an unset value stays unset.
cruise_float plus_12(const cruise_float& v) {
    if (!v)
        return v;
    return *v + 12.0f;
}

// Items 1-60 in order; false where the text ends (*stop = that item).
bool parse_items(reader& rd, cruise_file& c, int* stop) {
// NEED fires only when the text runs out; a token that fails to parse does not stop the reading.
#define NEED(item, expr)      \
    do {                      \
        if (!(expr)) {        \
            *stop = (item);   \
            return false;     \
        }                     \
    } while (0)
    std::string_view tok;
    // 1-2.
    NEED(1, rd.next(tok));
    c.scenery = name_item(rd, 1, tok, "scenery");
    NEED(2, rd.next(tok));
    // This is decided from the raw token, so a boat name rejected by name_item still counts as
    // written when item 45's records are counted.
    c.own_boat_written = tok != cruise_no_name;
    c.own_boat = name_item(rd, 2, tok, "boat");
    // 3-5.
    std::optional<int64_t> n;
    NEED(3, rd.i64(3, n));
    c.centre_column = grid_centre(rd, 3, c.scenery.empty(), n);
    n.reset();
    NEED(4, rd.i64(4, n));
    c.centre_row = grid_centre(rd, 4, c.scenery.empty(), n);
    cruise_int version;
    NEED(5, rd.i(5, version));
    // An unset version counts as cruise_written_version, and the version decides whether items
    // 18-20 are present.
    c.version = version.value_or(cruise_written_version);
    // 6-10.
    NEED(6, rd.i(6, c.high_cloud));
    NEED(7, rd.i(7, c.low_cloud));
    NEED(8, rd.i(8, c.effects));
    NEED(9, rd.i(9, c.camera_on_board));
    NEED(10, rd.i(10, c.open_panel));
    // 11-17.
    NEED(11, rd.f(11, c.own_heading));
    NEED(12, rd.f(12, c.own_speed));
    NEED(13, rd.f(13, c.own_throttle));
    NEED(14, rd.f(14, c.own_fuel));
    NEED(15, rd.f(15, c.own_x));
    NEED(16, rd.f(16, c.own_y));
    NEED(17, rd.f(17, c.own_z));
    // 18-20 (files before version 6 have none).
    if (c.version >= 6) {
        NEED(18, rd.i(18, c.render_bits));
        NEED(19, rd.f(19, c.brightness));
        NEED(20, rd.f(20, c.wave_bump));
    }
    // 21-27.
    NEED(21, rd.f(21, c.time_of_day));
    NEED(22, rd.f(22, c.visibility));
    NEED(23, rd.f(23, c.clearness));
    NEED(24, rd.i(24, c.cloud_cover));
    NEED(25, rd.f(25, c.wind_direction));
    NEED(26, rd.f(26, c.wind_speed));
    NEED(27, rd.f(27, c.wave_height));
    // 28: N records of 7 tokens; those past the capacity are read and dropped.
    n.reset();
    NEED(28, rd.i64(28, n));
    // boats_listed keeps the full count, even past capacity, because item 45 holds one record for
    // every boat written.
    c.boats_listed = count_of(rd, 28, n);
    if (c.boats_listed > cruise_max_boats)
        rd.note(28, std::to_string(c.boats_listed) + " boats listed, the first " + std::to_string(cruise_max_boats) +
                        " read");
    // Every listed record is consumed, even past capacity, so that item 29 starts at the right
    // token.
    for (int64_t k = 0; k < c.boats_listed; ++k) {
        cruise_boat b;
        NEED(28, rd.next(tok));
        b.name = name_item(rd, 28, tok, "boat");
        NEED(28, rd.f(28, b.x));
        NEED(28, rd.f(28, b.y));
        NEED(28, rd.f(28, b.z));
        NEED(28, rd.f(28, b.heading));
        NEED(28, rd.f(28, b.speed));
        NEED(28, rd.i(28, b.next_waypoint));
        if (k < cruise_max_boats)
            c.boats.push_back(std::move(b));
    }
    // 29.
    n.reset();
    NEED(29, rd.i64(29, n));
    const int64_t waypoints = count_of(rd, 29, n);
    if (waypoints > cruise_max_waypoints)
        rd.note(29, std::to_string(waypoints) + " waypoints listed, the first " +
                        std::to_string(cruise_max_waypoints) + " read");
    for (int64_t k = 0; k < waypoints; ++k) {
        cruise_waypoint w;
        NEED(29, rd.f(29, w.column));
        NEED(29, rd.f(29, w.row));
        if (k < cruise_max_waypoints)
            c.waypoints.push_back({plus_12(w.column), plus_12(w.row)});
    }
    // 30.
    NEED(30, rd.i(30, c.own_next_waypoint));
    // 31-37.
    NEED(31, rd.f(31, c.view_yaw));
    NEED(32, rd.f(32, c.view_pitch));
    NEED(33, rd.f(33, c.drag_yaw));
    NEED(34, rd.f(34, c.drag_pitch));
    NEED(35, rd.f(35, c.camera_x));
    NEED(36, rd.f(36, c.camera_y));
    NEED(37, rd.f(37, c.camera_z));
    // 38-42.
    NEED(38, rd.f(38, c.current_x));
    NEED(39, rd.f(39, c.current_z));
    NEED(40, rd.f(40, c.sea_level));
    // Items 41 and 42 are read and thrown away, and format_cruise writes both as "0".
    NEED(41, rd.skip(1));
    NEED(42, rd.skip(1));
    // 43.
    n.reset();
    NEED(43, rd.i64(43, n));
    const int64_t animals = count_of(rd, 43, n);
    if (animals > cruise_max_animals)
        rd.note(43, std::to_string(animals) + " animals listed, the first " + std::to_string(cruise_max_animals) +
                        " read");
    for (int64_t k = 0; k < animals; ++k) {
        NEED(43, rd.next(tok));
        std::string name = name_item(rd, 43, tok, "animal");
        if (k < cruise_max_animals)
            c.animals.push_back(std::move(name));
    }
    // 44: any other token ends the reading (not an error of the file).
    NEED(44, rd.next(tok));
    // When item 44 is something else, the result is true with tag_found false, and items 45-62
    // keep their defaults.
    if (tok != cruise_tag)
        return true;
    c.tag_found = true;
    // 45: one record per boat written (the own boat, then item 28's).
    const int64_t records = (c.own_boat_written ? 1 : 0) + c.boats_listed;
    for (int64_t k = 0; k < records; ++k) {
        cruise_boat_state s;
        NEED(45, rd.i(45, s.bits));
        NEED(45, rd.f(45, s.throttle));
        NEED(45, rd.i(45, s.tow));
        if (k < cruise_max_states)
            c.states.push_back(s);
    }
    // 46-59.
    NEED(46, rd.f(46, c.sea_red));
    NEED(47, rd.f(47, c.sea_green));
    NEED(48, rd.f(48, c.sea_blue));
    NEED(49, rd.f(49, c.underwater_visibility));
    NEED(50, rd.f(50, c.brightness2));
    NEED(51, rd.skip(1));
    NEED(52, rd.i(52, c.particles_density));
    NEED(53, rd.i(53, c.plants_density));
    NEED(54, rd.i(54, c.rocks_density));
    NEED(55, rd.f(55, c.plants_size));
    NEED(56, rd.f(56, c.rocks_size));
    NEED(57, rd.f(57, c.water_turbulence));
    NEED(58, rd.f(58, c.date));
    NEED(59, rd.f(59, c.wave_swelling));
    // 60.
    n.reset();
    NEED(60, rd.i64(60, n));
    const int64_t flags = count_of(rd, 60, n);
    // Flags share the waypoint capacity.
    if (flags > cruise_max_waypoints)
        rd.note(60, std::to_string(flags) + " waypoint flags listed, the first " +
                        std::to_string(cruise_max_waypoints) + " read");
    for (int64_t k = 0; k < flags; ++k) {
        cruise_int v;
        NEED(60, rd.i(60, v));
        if (k < cruise_max_waypoints)
            c.waypoint_flags.push_back(v);
    }
#undef NEED
    return true;
}

// Every item goes on its own line.
void put(std::string& out, std::string_view s) {
    out += s;
    out += '\n';
}
void put_int(std::string& out, int64_t v) { put(out, std::to_string(v)); }
// Unset floats are written as 0.
void put_float(std::string& out, const cruise_float& v) { put(out, cruise_float_text(v.value_or(0.0f))); }
void put_int(std::string& out, const cruise_int& v) { put_int(out, static_cast<int64_t>(v.value_or(0))); }

}  // namespace

// Non-finite values become 0. std::to_chars with no format gives the shortest text that reads back
// to the same float through std::from_chars.
std::string cruise_float_text(float v) {
    if (!std::isfinite(v))
        v = 0.0f;
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    if (r.ec != std::errc())
        return "0";
    return std::string(buf, r.ptr);
}

// The same check name_item applies on reading, so a name accepted here reads back unchanged.
bool cruise_token_ok(std::string_view name) { return plat::is_word_name(name, cruise_max_name); }

cruise_file parse_cruise(std::string_view text) {
    cruise_file c;
    reader rd(text, c);
    int stop = 0;
    // Fields read before the end are kept, and stopped_at names the first item that is missing.
    if (!parse_items(rd, c, &stop)) {
        c.stopped_at = stop;
        rd.note(stop, "the file ends here");
        return c;
    }
    if (c.tag_found) {
        // 61-62: the "@" line and the description after it.
        std::string_view tok;
        // The rest of the "@" line is dropped, and the following lines are kept as they are, minus
        // trailing newlines and CRs. For example, "@\nHello\n\n" gives "Hello", and an "@" with no
        // newline after it gives an empty description.
        if (rd.next(tok) && tok == "@") {
            std::string_view rest = rd.rest();
            const size_t eol = rest.find('\n');
            rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
            while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
                rest.remove_suffix(1);
            c.description = std::string(rest);
        }
    }
    return c;
}

bool format_cruise(const cruise_file& c, std::string& out, std::string& error) {
    out.clear();
    error.clear();
    // An empty name is written as cruise_no_name, and any other name must pass cruise_token_ok or
    // error is set.
    auto name_or_null = [&](const std::string& name, const char* what, std::string* into) {
        if (name.empty()) {
            *into = cruise_no_name;
            return true;
        }
        if (!cruise_token_ok(name)) {
            error = std::string(what) + " name \"" + shown(name) + "\" cannot be written as one word";
            return false;
        }
        *into = name;
        return true;
    };
    // states must hold one entry per boat plus one for the own boat, which matches the record
    // count item 45 expects on reading.
    if (c.boats.size() > static_cast<size_t>(cruise_max_boats) ||
        c.waypoints.size() > static_cast<size_t>(cruise_max_waypoints) ||
        c.animals.size() > static_cast<size_t>(cruise_max_animals) ||
        c.waypoint_flags.size() > static_cast<size_t>(cruise_max_waypoints) ||
        c.states.size() != c.boats.size() + (c.own_boat.empty() ? 0u : 1u)) {
        error = "counts out of range";
        return false;
    }
    std::string scenery, own;
    if (!name_or_null(c.scenery, "scenery", &scenery) || !name_or_null(c.own_boat, "boat", &own))
        return false;
    const bool has_own = !c.own_boat.empty();
    put(out, scenery);
    put(out, own);
    // An unset centre is written as 500, which reads back as 512.
    put_int(out, static_cast<int64_t>(c.centre_column.value_or(512)) - 12);
    put_int(out, static_cast<int64_t>(c.centre_row.value_or(512)) - 12);
    // The written version is always cruise_written_version, and items 18-20 below are written
    // whatever c.version holds.
    put_int(out, cruise_written_version);
    put_int(out, c.high_cloud);
    put_int(out, c.low_cloud);
    put_int(out, c.effects);
    put_int(out, c.camera_on_board);
    put_int(out, c.open_panel);
    if (has_own) {
        for (const cruise_float* v : {&c.own_heading, &c.own_speed, &c.own_throttle, &c.own_fuel, &c.own_x, &c.own_y,
                                      &c.own_z})
            put_float(out, *v);
    } else {
        // Without an own boat, the seven own-boat items are written as zeros.
        for (int k = 0; k < 7; ++k)
            put(out, "0");
    }
    put_int(out, c.render_bits);
    put_float(out, c.brightness);
    put_float(out, c.wave_bump);
    put_float(out, c.time_of_day);
    put_float(out, c.visibility);
    put_float(out, c.clearness);
    put_int(out, c.cloud_cover);
    put_float(out, c.wind_direction);
    put_float(out, c.wind_speed);
    put_float(out, c.wave_height);
    put_int(out, static_cast<int64_t>(c.boats.size()));
    for (const cruise_boat& b : c.boats) {
        std::string name;
        // An empty boat name is refused rather than written as the no-name token. The generic
        // message is used only when name_or_null set none.
        if (b.name.empty() || !name_or_null(b.name, "boat", &name)) {
            if (error.empty())
                error = "a boat without a name";
            return false;
        }
        put(out, name);
        for (const cruise_float* v : {&b.x, &b.y, &b.z, &b.heading, &b.speed})
            put_float(out, *v);
        put_int(out, b.next_waypoint);
    }
    put_int(out, static_cast<int64_t>(c.waypoints.size()));
    for (const cruise_waypoint& w : c.waypoints) {
        // The reading offset is removed here, so an unset coordinate is written as 0.
        put(out, cruise_float_text(w.column.value_or(12.0f) - 12.0f));
        put(out, cruise_float_text(w.row.value_or(12.0f) - 12.0f));
    }
    // The own boat's next waypoint is written only when there is an own boat, and 0 otherwise.
    put_int(out, has_own ? c.own_next_waypoint : cruise_int(0));
    for (const cruise_float* v : {&c.view_yaw, &c.view_pitch, &c.drag_yaw, &c.drag_pitch, &c.camera_x, &c.camera_y,
                                  &c.camera_z, &c.current_x, &c.current_z, &c.sea_level})
        put_float(out, *v);
    // These are placeholders for items 41-42.
    put(out, "0");
    put(out, "0");
    put_int(out, static_cast<int64_t>(c.animals.size()));
    for (const std::string& a : c.animals) {
        std::string name;
        if (a.empty() || !name_or_null(a, "animal", &name)) {
            if (error.empty())
                error = "an animal without a name";
            return false;
        }
        put(out, name);
    }
    // The tag is always written, so the output always carries items 45-62.
    put(out, cruise_tag);
    for (const cruise_boat_state& s : c.states) {
        put_int(out, s.bits);
        put_float(out, s.throttle);
        put_int(out, s.tow);
    }
    for (const cruise_float* v : {&c.sea_red, &c.sea_green, &c.sea_blue, &c.underwater_visibility, &c.brightness2})
        put_float(out, *v);
    put(out, "0");
    put_int(out, c.particles_density);
    put_int(out, c.plants_density);
    put_int(out, c.rocks_density);
    for (const cruise_float* v : {&c.plants_size, &c.rocks_size, &c.water_turbulence, &c.date, &c.wave_swelling})
        put_float(out, *v);
    put_int(out, static_cast<int64_t>(c.waypoint_flags.size()));
    for (const cruise_int& f : c.waypoint_flags)
        put_int(out, f.value_or(0) > 0 ? 1 : 0);
    put(out, "@");
    // The description goes on the lines after "@", which is where parse_cruise starts reading it.
    put(out, c.description);
    return true;
}

namespace {
// The name up to the first (or the last) "." of its file part; empty
// without one.
std::string cut_at_dot(std::string_view path, bool last) {
    // The directory part is kept in the result. For "dir/a.b.def", the last dot gives "dir/a.b"
    // and the first dot gives "dir/a".
    const size_t slash = path.find_last_of("/\\");
    const size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = last ? path.rfind('.') : path.find('.', from);
    // A dot found only in the directory part, as in "x.y/name", gives an empty result.
    if (dot == std::string_view::npos || dot < from)
        return {};
    return std::string(path.substr(0, dot));
}
}  // namespace

std::string cruise_track_base(std::string_view cruise_path) { return cut_at_dot(cruise_path, true); }

std::string cruise_legacy_track_base(std::string_view cruise_path) { return cut_at_dot(cruise_path, false); }

std::string cruise_shown_name(std::string_view cruise_path) {
    const size_t slash = cruise_path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? cruise_path : cruise_path.substr(slash + 1);
    // ".def" is removed in any letter case, so "Harbor.DEF" gives "\"Harbor\"". A bare ".def" is
    // kept because the name must be longer than four characters.
    if (name.size() > 4 && plat::iequals(name.substr(name.size() - 4), ".def"))
        name.remove_suffix(4);
    return "\"" + std::string(name) + "\"";
}

std::string cruise_track_file(std::string_view base, int32_t k) {
    // For example, base "dir/a" and k = 3 give "dir/a.pt3".
    return std::string(base) + ".pt" + std::to_string(k);
}
