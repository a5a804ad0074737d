// libFuzzer target of the cruise file reader: any input is read without
// harm, every list stays within its capacity, every name kept is a usable
// folder name; what was read can be written, and reads back the same. The
// same input read as the list of a staged save: a list it takes holds at
// most a stamp per boat and is written back exactly as it was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "scene/cruise_file.h"
#include "scene/cruise_save.h"

namespace {
void check(bool ok) {
    if (!ok)
        __builtin_trap();
}
bool name_ok(const std::string& n) { return n.empty() || plat::is_safe_name(n, cruise_max_name); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const cruise_file c = parse_cruise(std::string_view(reinterpret_cast<const char*>(data), size));
    check(c.boats.size() <= static_cast<size_t>(cruise_max_boats));
    check(c.waypoints.size() <= static_cast<size_t>(cruise_max_waypoints));
    check(c.animals.size() <= static_cast<size_t>(cruise_max_animals));
    check(c.states.size() <= static_cast<size_t>(cruise_max_states));
    check(c.waypoint_flags.size() <= static_cast<size_t>(cruise_max_waypoints));
    check(c.notes.size() <= cruise_file::max_notes + 1);
    check(c.boats_listed >= 0);
    check(c.stopped_at >= 0 && c.stopped_at <= 60);
    check(name_ok(c.scenery) && name_ok(c.own_boat));
    for (const cruise_boat& b : c.boats)
        check(name_ok(b.name));
    for (const std::string& a : c.animals)
        check(name_ok(a));
    // A centre is a cell of the grid, or with no scenery one of the world.
    if (c.centre_column)
        check(cruise_column_ok(c.scenery.empty(), *c.centre_column));
    if (c.centre_row)
        check(cruise_row_ok(c.scenery.empty(), *c.centre_row));

    // Written again (as the program would after a load: boats and animals
    // left out, one state per boat written), it reads back the same.
    cruise_file w = c;
    w.boats.clear();
    for (const cruise_boat& b : c.boats)
        if (!b.name.empty())
            w.boats.push_back(b);
    w.animals.clear();
    for (const std::string& a : c.animals)
        if (!a.empty())
            w.animals.push_back(a);
    w.states.assign(w.boats.size() + (w.own_boat.empty() ? 0 : 1), cruise_boat_state{});
    w.description.clear();
    std::string text, error;
    check(format_cruise(w, text, error));
    const cruise_file r = parse_cruise(text);
    check(r.stopped_at == 0 && r.tag_found && r.notes.empty());
    check(r.scenery == w.scenery && r.own_boat == w.own_boat);
    check(r.boats.size() == w.boats.size() && r.animals == w.animals);
    for (size_t k = 0; k < r.boats.size(); ++k) {
        check(r.boats[k].name == w.boats[k].name);
        check(r.boats[k].x.value_or(0.0f) == w.boats[k].x.value_or(0.0f));
    }
    if (!w.own_boat.empty())
        check(r.own_x.value_or(0.0f) == w.own_x.value_or(0.0f));
    check(r.waypoints.size() == w.waypoints.size());

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    cruise_set_list list;
    if (parse_cruise_set_list(input, list)) {
        check(list.tracks.size() <= static_cast<size_t>(cruise_max_states));
        check(format_cruise_set_list(list) == input);
    }
    return 0;
}
