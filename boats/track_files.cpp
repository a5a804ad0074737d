#include <charconv>
#include <cmath>
#include <string>

#include "boats/boat.h"
#include "boats/cfg_text.h"
#include "core/log.h"
#include "platform/files.h"

// Track files "%s.pt%d": the point count, then one line per point with its
// two map coordinates separated by three blanks.

namespace {
// The shortest "C" form that reads back to the same float: a point keeps
// its place exactly (six digits would move it by up to a metre).
std::string exact(float v) {
    if (!std::isfinite(v))
        v = 0.0f;
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}
}  // namespace

void load_track_text(boat& b, std::string_view text, std::string_view name) {
    boat_text::tokens in(text);
    std::string tok;
    int32_t count = in.next(tok) ? boat_text::to_int(tok) : 0;
    if (count < 0)
        count = 0;
    // A full table is kept whole; the recorder makes room for its live
    // point by dropping the oldest ones.
    if (count > boat_track_capacity)
        count = boat_track_capacity;
    int32_t read = 0;
    for (; read < count; ++read) {
        std::string a, c;
        if (!in.next(a) || !in.next(c)) {
            std::string p(name);
            log_printf("%s: %d of %d track points listed", p.c_str(), read, count);
            break;
        }
        track_point& pt = b.track[read];
        pt.a = boat_text::to_float(a);
        pt.b = boat_text::to_float(c);
        pt.c = 0.0f;
        pt.colour = track_colour;
    }
    b.track_count = read;
}

bool load_track_file(boat& b, std::string_view path) {
    std::string text;
    if (!boat_text::read_text(path, text))
        return false;
    load_track_text(b, text, path);
    return true;
}

std::string track_file_text(const boat& b) {
    int32_t count = b.track_count < 0 ? 0 : (b.track_count > boat_track_capacity ? boat_track_capacity : b.track_count);
    std::string out = std::to_string(count) + "\n";
    for (int32_t i = 0; i < count; ++i)
        out += exact(b.track[i].a) + "   " + exact(b.track[i].b) + "\n";
    return out;
}

bool save_track_file(const boat& b, std::string_view path) {
    const std::string out = track_file_text(b);
    if (!plat::write_file_atomic(path, out)) {
        std::string p(path);
        log_printf("Failed to write %s", p.c_str());
        return false;
    }
    return true;
}
