// Saving and loading cruises: the scene's state as a cruise file
// ("<name>.def", scene/cruise_file.*) with one track file per boat beside it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scenery/land_access.h"
#include "state/land_state.h"
#include "state/program_state.h"
#include "state/map_geometry.h"
#include "state/route.h"
#include "state/weather_state.h"
#include "state/world_link.h"
#include "world/sea_access.h"
#include "boats/animal.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/gps.h"
#include "netplay/netplay.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scene/cruise_file.h"
#include "scene/cruise_save.h"
#include "scene/scene.h"
#include "scenery/land.h"
#include "world/floater.h"
#include "world/weather.h"

namespace {

// Cruise names are plain file names in the current folder.
constexpr size_t cruise_path_max = 200;
// The GPS's track beside every cruise.
constexpr const char* gps_track_file_name = "gps.pth";

template <typename T>
void take(T& target, const std::optional<T>& v) {
    if (v)
        target = *v;
}

// A boat's speed as a cruise holds it (item 12 or 28): within what the boat
// can reach, logged when it is not.
float reachable(const char* path, int item, const boat& b, float speed) {
    const float taken = b.speed_within_reach(speed);
    if (taken != speed)
        log_printf("Cruise %s: item %d: speed %g m/s is beyond the boat %s's reach, %g m/s taken", path, item,
                   static_cast<double>(speed), b.name, static_cast<double>(taken));
    return taken;
}

// Positions read from a file stay within reach of the map (a world of 1024
// cells of at most a few km).
float bounded_position(float v, float limit) { return std::clamp(v, -limit, limit); }
constexpr float position_limit = 1.0e7f;
constexpr float height_limit = 1.0e5f;
// The centre cell a save writes when it knows no place inside the grid.
constexpr int32_t starter_centre = 512;

// The scenery of a cruise at its centre cell: the scene switches to it (the
// open sea for an empty name), which reloads the land and scatters the
// plants and rocks on its ground; the land takes its catalogue entry and the
// sky its colours.
void load_land(class scene& s, const std::string& name, int32_t column, int32_t row) {
    class land& land = s.land;
    land.centre_column = column;
    land.centre_row = row;
    if (!name.empty())
        show_progress("Loading [ %s ]", name.c_str());
    // The name was checked when the file was read; the switch reloads the
    // current scenery.
    plat::copy_bounded(current_scenery, name);
    s.set_scenery(nullptr);
    // The switch ends the busy display; the boats still load behind it.
    begin_busy(0);
    land.select_scenery();
    map_center_column = land.centre_column;
    map_center_row = land.centre_row;
    map_cell_size = land.land_size;
    load_color_map();
}

// Bits of item 45 for a boat.
int32_t state_bits(const boat& b) {
    int32_t bits = 0;
    // A boat that sinks: submerged (a diver dives then) or wrecked by damage.
    if (b.submerged || b.motion_mode() == boat_motion::sinking)
        bits |= cruise_sinking;
    if (b.capsized)
        bits |= cruise_capsized;
    if (b.light_on)
        bits |= cruise_light_on;
    if (b.anchored)
        bits |= cruise_anchored;
    if (b.docked)
        bits |= cruise_docked;
    if (b.auto_pilot)
        bits |= cruise_auto_pilot;
    if (b.auto_sail)
        bits |= cruise_auto_sail;
    // The damage marks: any damage at all, and damage past the hull size
    // (the wreck sinks).
    if (b.damage_points > 0)
        bits |= cruise_first_damage_mark;
    if (static_cast<float>(b.damage_points) > b.hull_size)
        bits |= cruise_second_damage_mark;
    return bits;
}

// The damage a boat read with the two damage-mark bits comes back with: past
// its hull size for the second, half of it (at least a point) for the first
// alone, none without either.
int32_t damage_of_bits(const boat& b, int32_t bits) {
    const float size = std::isfinite(b.hull_size) ? std::clamp(b.hull_size, 0.0f, 1.0e6f) : 0.0f;
    if (bits & cruise_second_damage_mark)
        return static_cast<int32_t>(std::floor(size)) + 1;
    if (bits & cruise_first_damage_mark)
        return std::max(1, static_cast<int32_t>(size * 0.5f));
    return 0;
}

// The boat at the cruise's place. A boat loaded in place of the cruise's
// own (which could not be loaded) starts afloat there: the height was the
// other boat's, an aircraft's perhaps.
void place_boat(boat& b, const cruise_float& x, const cruise_float& y, const cruise_float& z,
                const cruise_float& heading, const class sea& water) {
    if (!b.body_frame)
        return;
    const vec3 at = b.body_frame->local_position();
    const float px = bounded_position(x.value_or(at.x), position_limit);
    const float pz = bounded_position(z.value_or(at.z), position_limit);
    float py = bounded_position(y.value_or(at.y), height_limit);
    if (b.stand_in)
        water.get_height(px, pz, &py);
    b.body_frame->set_position(px, py, pz);
    take(b.heading, heading);
    b.body_frame->set_orientation(b.heading, 0.0f, 0.0f);
    b.autopilot_course = b.heading;
}

int32_t clamp_density(int32_t v) { return std::clamp(v, 0, 512); }

bool in_grid(int32_t column, int32_t row) {
    return column >= 0 && column <= cruise_grid_last && row >= 0 && row <= cruise_grid_last;
}

// The name a boat is saved under: a stand-in's is the boat it stands in
// for.
std::string saved_name(const boat& b) {
    const char* n = b.stand_in && b.asked_name[0] ? b.asked_name : b.name;
    return std::string(n, strnlen(n, boat_name_size));
}

// A kept boat whose cruise held no state record is written with a boat's
// own defaults (auto pilot and auto sail on), as it would have loaded.
constexpr int32_t kept_default_bits = cruise_auto_pilot | cruise_auto_sail;
// The track of a kept boat whose track file was missing: no points.
const std::string empty_track = "0\n";

// One boat of a save's writing order: a boat of the scene or one kept from
// the cruise, and its place in the order of the cruise it was loaded from
// (-1 for a boat added since).
struct written_boat {
    boat* b = nullptr;
    const scene::kept_boat* kept = nullptr;
    bool own = false;
    int32_t from = -1;
};

// The writing order: the own boat first (the scene's, else the cruise's
// own that was kept), then the other boats in list order with the kept
// ones put back at their places. A boat whose name cannot be written as
// one word is left out, and so are kept boats past the file's capacity.
std::vector<written_boat> writing_order(const class scene& s, const char* path) {
    auto writable = [&](const boat* b) {
        if (!b)
            return false;
        const std::string name = saved_name(*b);
        if (cruise_token_ok(name))
            return true;
        log_printf("The boat \"%s\" is left out of the cruise %s: its name is not one word", name.c_str(), path);
        return false;
    };
    auto from_of = [&](const boat* b) {
        for (int32_t k = 0; k < cruise_max_states; ++k)
            if (s.cruise_order[k] == b)
                return k;
        return -1;
    };
    std::vector<written_boat> others;
    const int32_t count = std::clamp(s.boat_count, 0, scene_max_boats);
    for (int32_t i = 0; i < count; ++i)
        if (s.boats[i] && s.boats[i] != s.own_boat && writable(s.boats[i]))
            others.push_back({s.boats[i], nullptr, false, from_of(s.boats[i])});
    written_boat own;
    if (writable(s.own_boat))
        own = {s.own_boat, nullptr, true, from_of(s.own_boat)};
    for (const scene::kept_boat& k : s.kept_boats) {
        if (k.own && !own.b && !own.kept) {
            own = {nullptr, &k, true, k.written};
            continue;
        }
        const size_t at = std::min(static_cast<size_t>(std::max(k.place, 0)), others.size());
        others.insert(others.begin() + static_cast<std::ptrdiff_t>(at), {nullptr, &k, false, k.written});
    }
    // The file holds 24 other boats: kept ones past that are dropped.
    for (size_t k = others.size(); k-- > 0 && others.size() > static_cast<size_t>(cruise_max_boats);)
        if (others[k].kept) {
            log_printf("The boat %s is left out of the cruise %s: the cruise holds %d other boats",
                       others[k].kept->record.name.c_str(), path, cruise_max_boats);
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(k));
        }
    std::vector<written_boat> order;
    if (own.b || own.kept)
        order.push_back(own);
    order.insert(order.end(), others.begin(), others.end());
    return order;
}

}  // namespace

void scene::shift_kept_boats(const vec3& d) {
    for (kept_boat& k : kept_boats) {
        k.record.x = k.record.x.value_or(0.0f) + d.x;
        k.record.y = k.record.y.value_or(0.0f) + d.y;
        k.record.z = k.record.z.value_or(0.0f) + d.z;
    }
}

void scene::note_sane_place() {
    if (current_scenery[0] == '\0' || !in_grid(land.centre_column, land.centre_row))
        return;
    const std::string_view name(current_scenery, strnlen(current_scenery, sizeof current_scenery));
    if (!cruise_token_ok(name))
        return;
    last_sane_place.known = true;
    plat::copy_bounded(last_sane_place.scenery, name);
    last_sane_place.column = land.centre_column;
    last_sane_place.row = land.centre_row;
}

namespace {

// The fastest any boat or airplane of the program sails, in m/s.
constexpr weather_limit speed_limit{"speed", -1000.0f, 1000.0f};

// A value of a cruise that is not within the range the program's own
// controls set it to is dropped, with a line in the log naming the item:
// on reading the world keeps its own value, on saving the item is written
// as 0.
void screen_item(const char* path, int item, const weather_limit& limit, cruise_float& v) {
    if (v && !weather_value_ok(limit, *v)) {
        log_printf("Cruise %s: item %d: %s %g out of range, dropped", path, item, limit.name,
                   static_cast<double>(*v));
        v.reset();
    }
}

void screen_cruise(const char* path, cruise_file& c) {
    namespace lim = weather_limits;
    constexpr weather_limit fraction{"slider value", 0.0f, 1.0f};
    constexpr weather_limit colour{"sea colour", 0.0f, 255.0f};
    constexpr weather_limit underwater{"underwater visibility", 0.0f, 255.0f};
    constexpr weather_limit turbulence{"water turbulence", 0.0f, 25.5f};
    screen_item(path, 12, speed_limit, c.own_speed);
    screen_item(path, 20, fraction, c.wave_bump);
    screen_item(path, 21, lim::time_of_day, c.time_of_day);
    screen_item(path, 22, lim::visibility, c.visibility);
    screen_item(path, 25, lim::wind_direction, c.wind_direction);
    screen_item(path, 26, lim::wind_speed, c.wind_speed);
    screen_item(path, 27, lim::wave_height, c.wave_height);
    for (cruise_boat& b : c.boats)
        screen_item(path, 28, speed_limit, b.speed);
    screen_item(path, 38, lim::current_component, c.current_x);
    screen_item(path, 39, lim::current_component, c.current_z);
    screen_item(path, 40, lim::sea_level, c.sea_level);
    screen_item(path, 46, colour, c.sea_red);
    screen_item(path, 47, colour, c.sea_green);
    screen_item(path, 48, colour, c.sea_blue);
    screen_item(path, 49, underwater, c.underwater_visibility);
    screen_item(path, 57, turbulence, c.water_turbulence);
    screen_item(path, 58, lim::date, c.date);
    screen_item(path, 59, fraction, c.wave_swelling);
}

}  // namespace

// ---------------------------------------------------------------- saving

bool scene::save_cruise(const char* path, const char* description) {
    if (!initialized) {
        // Nothing runs: a file written now would only replace a good one.
        log_printf("No scene to save as %s", path ? path : "");
        return false;
    }
    if (!path || !plat::is_safe_name(path, cruise_path_max)) {
        log_printf("Cannot save a cruise under the name \"%s\"", path ? path : "");
        return false;
    }
    // The place: the scenery and the map centre as they stand, unless that
    // would move the next start off the scenery; then where the cruise last
    // stood on it.
    cruise_file c;
    note_sane_place();
    const std::string scenery_now(current_scenery, strnlen(current_scenery, sizeof current_scenery));
    const bool centre_in_grid = in_grid(land.centre_column, land.centre_row);
    if (!scenery_now.empty() && centre_in_grid) {
        c.scenery = scenery_now;
        c.centre_column = land.centre_column;
        c.centre_row = land.centre_row;
    } else if (last_sane_place.known) {
        log_printf("Cruise %s: the scene stands off its scenery (%s, map centre %d, %d); saved at %s, map centre %d, "
                   "%d, where it last stood on it",
                   path, scenery_now.empty() ? cruise_no_name : scenery_now.c_str(), land.centre_column,
                   land.centre_row, last_sane_place.scenery, last_sane_place.column, last_sane_place.row);
        c.scenery = last_sane_place.scenery;
        c.centre_column = last_sane_place.column;
        c.centre_row = last_sane_place.row;
    } else {
        // A cruise that never stood on a scenery: the open sea it started on
        // (an arc-minute cell of the world), or a scenery off its grid.
        c.scenery = scenery_now;
        c.centre_column = land.centre_column;
        c.centre_row = land.centre_row;
        const bool open_sea = scenery_now.empty();
        if (!cruise_column_ok(open_sea, land.centre_column) || !cruise_row_ok(open_sea, land.centre_row)) {
            log_printf("Cruise %s: the map centre %d, %d is outside the %s; saved as %d, %d", path,
                       land.centre_column, land.centre_row, open_sea ? "world" : "grid", starter_centre,
                       starter_centre);
            c.centre_column = c.centre_row = starter_centre;
        }
    }
    if (!c.scenery.empty() && !cruise_token_ok(c.scenery)) {
        log_printf("Cannot save the cruise %s: the scenery name \"%s\" is not one word", path, c.scenery.c_str());
        return false;
    }

    // The writing order: the own boat first, then the others in list order,
    // with the boats kept from the cruise in their places.
    std::vector<written_boat> order = writing_order(*this, path);
    const bool own_written = !order.empty() && order.front().own;
    auto written_number = [&](const boat* b) {
        for (size_t k = 0; k < order.size(); ++k)
            if (b && order[k].b == b)
                return static_cast<int32_t>(k) + 1;
        return 0;
    };
    // The writing number of the boat that stood at a place of the cruise's
    // own order (0: none is written).
    auto number_of_cruise_place = [&](int32_t from) {
        for (size_t k = 0; k < order.size(); ++k)
            if (from >= 0 && order[k].from == from)
                return static_cast<int32_t>(k) + 1;
        return 0;
    };
    const int32_t count = std::clamp(boat_count, 0, scene_max_boats);

    // 1-10.
    c.high_cloud = cloud_value;
    c.low_cloud = cloud_level / 32;
    c.effects = (rain_intensity > 0.0f ? cruise_rain : 0) | (hail_intensity > 0.0f ? cruise_hail : 0) |
                (snow_intensity > 0.0f ? cruise_snow : 0) | (get_thunder() ? cruise_thunder : 0);
    c.camera_on_board = main_camera.parent ? 1 : 0;
    c.open_panel = open_panel;
    // 11-17.
    if (own_written && order.front().b) {
        const boat* own = order.front().b;
        c.own_boat = saved_name(*own);
        c.own_heading = own->heading;
        c.own_speed = reachable(path, 12, *own, own->speed);
        c.own_throttle = own->throttle;
        c.own_fuel = own->fuel;
        const vec3 p = own->body_frame ? own->body_frame->local_position() : vec3{};
        c.own_x = p.x;
        c.own_y = p.y;
        c.own_z = p.z;
        c.own_next_waypoint = own->next_waypoint;
    } else if (own_written) {
        const kept_boat& own = *order.front().kept;
        c.own_boat = own.record.name;
        c.own_heading = own.record.heading;
        c.own_speed = own.record.speed;
        c.own_throttle = own.throttle;
        c.own_fuel = own.fuel;
        c.own_x = own.record.x;
        c.own_y = own.record.y;
        c.own_z = own.record.z;
        c.own_next_waypoint = own.record.next_waypoint;
    }
    // 18-27.
    c.render_bits = (reflection_pass_enabled ? cruise_reflection_pass : 0) |
                    (refraction_pass_enabled ? cruise_refraction_pass : 0);
    c.brightness = sea.brightness;
    c.wave_bump = sea.wave_bump;
    c.time_of_day = time_of_day;
    c.visibility = visibility;
    c.clearness = weather_clearness;
    c.cloud_cover = get_cloud_cover();
    c.wind_direction = blended_wind_direction;
    c.wind_speed = wind_speed;
    c.wave_height = sea.wave_height;
    // 28.
    for (size_t k = own_written ? 1 : 0; k < order.size(); ++k) {
        if (order[k].kept) {
            c.boats.push_back(order[k].kept->record);
            continue;
        }
        const boat& b = *order[k].b;
        cruise_boat r;
        r.name = saved_name(b);
        const vec3 p = b.body_frame ? b.body_frame->local_position() : vec3{};
        r.x = p.x;
        r.y = p.y;
        r.z = p.z;
        r.heading = b.heading;
        r.speed = reachable(path, 28, b, b.speed);
        r.next_waypoint = b.next_waypoint;
        c.boats.push_back(r);
    }
    // 29.
    const int32_t route = std::clamp(waypoint_count, 0, route_capacity);
    for (int32_t k = 0; k < route; ++k)
        c.waypoints.push_back({waypoint_x[k], waypoint_y[k]});
    // 31-37.
    c.view_yaw = mouse.view_yaw;
    c.view_pitch = mouse.view_pitch;
    c.drag_yaw = mouse.committed_yaw;
    c.drag_pitch = mouse.committed_pitch;
    vec3 cam = main_camera.local_position();
    if (main_camera.parent && own_boat && own_boat->eye_frame) {
        const float scale = world_scale != 0.0f ? world_scale : 1.0f;
        cam = own_boat->eye_frame->local_position() * (1.0f / scale);
    }
    c.camera_x = cam.x;
    c.camera_y = cam.y;
    c.camera_z = cam.z;
    // 38-40.
    c.current_x = current_x;
    c.current_z = current_z;
    c.sea_level = sea.sea_level;
    // 43.
    for (int32_t i = 0; i < animal_count && i < scene_max_animals; ++i) {
        if (!animals[i])
            continue;
        const std::string name(animals[i]->name, strnlen(animals[i]->name, sizeof animals[i]->name));
        if (cruise_token_ok(name))
            c.animals.push_back(name);
        else
            log_printf("The animal \"%s\" is left out of the cruise %s: its name is not one word", name.c_str(), path);
    }
    // 45.
    for (const written_boat& w : order) {
        cruise_boat_state s;
        if (w.kept) {
            // As the cruise gave it (a boat's own defaults where it gave
            // none), its tow following the boat it had in tow.
            s = w.kept->state.value_or(cruise_boat_state{kept_default_bits, 0.0f, 0});
            s.tow = s.tow && *s.tow > 0 ? number_of_cruise_place(*s.tow - 1) : 0;
            c.states.push_back(s);
            continue;
        }
        const boat& b = *w.b;
        s.bits = state_bits(b);
        s.throttle = b.throttle;
        int32_t tow = 0;
        if (b.tow_number >= 1 && b.tow_number <= count)
            tow = written_number(boats[b.tow_number - 1]);
        // A tow of a kept boat, which could not be made fast, is kept too.
        for (const kept_boat& k : kept_boats)
            if (tow == 0 && w.from >= 0 && k.towed_by == w.from)
                tow = number_of_cruise_place(k.written);
        s.tow = tow;
        c.states.push_back(s);
    }
    // 46-60.
    c.sea_red = sea_red;
    c.sea_green = sea_green;
    c.sea_blue = sea_blue;
    c.underwater_visibility = underwater_visibility;
    c.brightness2 = sea.brightness;
    c.particles_density = particles_density;
    c.plants_density = plants_density;
    c.rocks_density = rocks_density;
    c.plants_size = plants_size;
    c.rocks_size = rocks_size;
    c.water_turbulence = water_turbulence;
    c.date = day_value;
    c.wave_swelling = sea.wave_swelling;
    for (int32_t k = 0; k < route; ++k)
        c.waypoint_flags.push_back(waypoint_flags[k] ? 1 : 0);
    c.description = description ? description : "";
    // Nothing the reader would refuse.
    screen_cruise(path, c);

    std::string text, error;
    if (!format_cruise(c, text, error)) {
        log_printf("Cannot save the cruise %s: %s", path, error.c_str());
        return false;
    }
    // The cruise and its tracks change together: a full disk or a kill on
    // the way leaves the old cruise with all its tracks or the new one.
    std::vector<std::string> tracks;
    for (const written_boat& w : order)
        tracks.push_back(w.kept ? w.kept->track.value_or(empty_track) : track_file_text(*w.b));
    if (!save_cruise_files(path, text, tracks)) {
        log_printf("Cannot write the cruise %s", path);
        return false;
    }
    // The GPS track beside it: one fixed name, whatever the cruise.
    return save_gps_data(gps_track_file_name);
}

// ---------------------------------------------------------------- loading

bool scene::load_cruise(const char* path, std::string* problem) {
    if (!path || path[0] == '\0') {
        // No file: the start selection (its scenery at its centre, its
        // boat boarded).
        begin_busy(0);
        if (initialized) {
            delete_animals();
            delete_boats();
        }
        const bool ok = start_sailing() || std::strcmp(start_boat_name, cruise_no_name) == 0;
        end_busy();
        return ok;
    }
    // The file is read whole before anything of the scene changes: a file
    // that cannot be read leaves the scene as it was.
    // The cruise and its tracks are read together (a save of it that was
    // cut off is finished, or cleared away, first).
    cruise_read files;
    if (!plat::is_safe_name(path, cruise_path_max) || !read_cruise_files(path, files)) {
        log_printf("Cannot open the cruise %s", path);
        // A missing file (no last cruise yet) is no news; one that is there
        // but cannot be read is.
        if (problem && plat::is_safe_name(path, cruise_path_max) && plat::file_exists(path))
            *problem = "the file cannot be read or is too large";
        return false;
    }
    cruise_file c = parse_cruise(files.text);
    for (const std::string& note : c.notes)
        log_printf("Cruise %s: %s", path, note.c_str());
    // The user hears of the first thing that could not be read.
    if (!c.notes.empty())
        post_notice("Cruise %s could not be read whole: %s - the rest kept as it was", cruise_shown_name(path).c_str(),
                    c.notes.front().c_str());
    screen_cruise(path, c);
    const auto reached = [&c](int item) { return c.stopped_at == 0 || c.stopped_at > item; };
    const bool v6 = c.version == 6;

    begin_busy(0);
    if (!initialized)
        init();
    delete_animals();
    delete_boats();
    last_sane_place = sane_place{};

    // 1, 3-4: the scenery at its centre (the land's own when not read). It
    // loads before the boats come, so that they are placed, and the route
    // drawn, in the geometry of the cruise's scenery.
    if (reached(1))
        load_land(*this, c.scenery, c.centre_column.value_or(land.centre_column),
                  c.centre_row.value_or(land.centre_row));

    // Written index (own boat first, then item 28's) -> list index.
    int32_t list_of[cruise_max_states];
    std::fill(std::begin(list_of), std::end(list_of), -1);
    const int32_t first_other = c.own_boat_written ? 1 : 0;

    // 2: the own boat, boarded.
    boat* own = nullptr;
    if (!c.own_boat.empty()) {
        show_progress("Loading [ %s ]", c.own_boat.c_str());
        const int32_t before = boat_count;
        add_boat(c.own_boat.c_str());
        if (boat_count > before) {
            own = boats[boat_count - 1];
            list_of[0] = boat_count - 1;
            board_boat(boat_count - 1);
            write_onboard_status(boat_count - 1);
        } else {
            log_printf("Cruise %s: the boat %s cannot be added; the cruise keeps it", path, c.own_boat.c_str());
            kept_boat k;
            k.own = true;
            k.record.name = c.own_boat;
            k.record.x = c.own_x;
            k.record.y = c.own_y;
            k.record.z = c.own_z;
            k.record.heading = c.own_heading;
            k.record.speed = c.own_speed;
            k.record.next_waypoint = c.own_next_waypoint;
            k.throttle = c.own_throttle;
            k.fuel = c.own_fuel;
            kept_boats.push_back(k);
        }
    }
    // 6-10: the clouds, rain, hail, snow and thunder, the view and the open
    // panel, as the cruise was saved (files before version 6 hold other
    // values there).
    if (c.version >= 6) {
        set_cloud_cover(std::clamp(c.high_cloud.value_or(cloud_value), 0, 8),
                        std::clamp(c.low_cloud.value_or(get_cloud_cover()), 0, 8));
        const int32_t fx = c.effects.value_or(0);
        set_precipitation((fx & cruise_rain) ? 512 : 0, (fx & cruise_hail) ? 255 : 0, (fx & cruise_snow) ? 255 : 0,
                          (fx & cruise_thunder) != 0);
        if (own && c.camera_on_board && *c.camera_on_board == 0)
            place_view(false);
        if (c.open_panel) {
            const int32_t panel_number = std::clamp(*c.open_panel, 0, 4);
            select_panel(0);  // closes the one open
            if (panel_number > 0)
                select_panel(panel_number);
        }
    }
    // 11-17.
    if (own) {
        if (c.own_speed)
            own->speed = reachable(path, 12, *own, *c.own_speed);
        if (c.own_throttle)
            own->throttle = std::clamp(*c.own_throttle, -100.0f, 100.0f);
        if (c.own_fuel)
            own->fuel = std::clamp(*c.own_fuel, 0.0f, 100.0f);
        place_boat(*own, c.own_x, c.own_y, c.own_z, c.own_heading, sea);
    }
    // 18-20.
    if (c.render_bits) {
        reflection_pass_enabled = (*c.render_bits & cruise_reflection_pass) != 0;
        refraction_pass_enabled = (*c.render_bits & cruise_refraction_pass) != 0;
    }
    if (c.brightness) {
        sea.brightness = std::clamp(*c.brightness, 0.5f, 2.5f);
        update_sea_color();
        reload_sea();
    }
    if (v6)
        sea.wave_bump = 1.0f;
    else
        take(sea.wave_bump, c.wave_bump);
    // 21-27.
    take(time_of_day, c.time_of_day);
    if (c.visibility)
        visibility = std::max(*c.visibility, 0.0f);
    if (c.clearness)
        weather_clearness = std::clamp(*c.clearness, 0.0f, 1.0f);
    // Item 24 sets the low cloud; the high cloud stays as item 6 gave it.
    if (!v6 && c.cloud_cover)
        set_cloud_cover(c.version >= 6 ? std::clamp(c.high_cloud.value_or(0), 0, 8) : 0,
                        std::clamp(*c.cloud_cover, 0, 8));
    // The blended direction too: the weather model blends on from it.
    if (c.wind_direction)
        wind_direction = blended_wind_direction = *c.wind_direction;
    set_wind(c.wind_speed.value_or(wind_speed), wind_direction);
    if (c.wave_height)
        sea.wave_height = std::max(*c.wave_height, 0.0f);
    // 28: the other boats.
    for (size_t k = 0; k < c.boats.size(); ++k) {
        const cruise_boat& r = c.boats[k];
        if (r.name.empty())
            continue;  // noted when read
        show_progress("Loading [ %s ]", r.name.c_str());
        const int32_t before = boat_count;
        add_boat(r.name.c_str());
        const size_t written = static_cast<size_t>(first_other) + k;
        if (boat_count == before) {
            log_printf("Cruise %s: the boat %s cannot be added; the cruise keeps it", path, r.name.c_str());
            kept_boat kept;
            kept.written = static_cast<int32_t>(written);
            kept.place = static_cast<int32_t>(k);
            kept.record = r;
            kept_boats.push_back(kept);
            continue;
        }
        boat& b = *boats[boat_count - 1];
        if (written < static_cast<size_t>(cruise_max_states))
            list_of[written] = boat_count - 1;
        place_boat(b, r.x, r.y, r.z, r.heading, sea);
        if (r.speed)
            b.speed = reachable(path, 28, b, *r.speed);
        if (r.next_waypoint)
            b.next_waypoint = std::clamp(*r.next_waypoint, 0, route_capacity);
    }
    // 29.
    if (reached(29)) {
        waypoint_count = static_cast<int32_t>(std::min(c.waypoints.size(), static_cast<size_t>(route_capacity)));
        for (int32_t k = 0; k < waypoint_count; ++k) {
            take(waypoint_x[k], c.waypoints[static_cast<size_t>(k)].column);
            take(waypoint_y[k], c.waypoints[static_cast<size_t>(k)].row);
            waypoint_flags[k] = 0;
        }
    }
    // 30.
    if (own && c.own_next_waypoint)
        own->next_waypoint = std::clamp(*c.own_next_waypoint, 0, route_capacity);
    // 31-37, applied from version 6 files.
    if (v6 && reached(37)) {
        take(mouse.view_yaw, c.view_yaw);
        take(mouse.view_pitch, c.view_pitch);
        take(mouse.committed_yaw, c.drag_yaw);
        take(mouse.committed_pitch, c.drag_pitch);
        const vec3 at{bounded_position(c.camera_x.value_or(0.0f), position_limit),
                      bounded_position(c.camera_y.value_or(0.0f), height_limit),
                      bounded_position(c.camera_z.value_or(0.0f), position_limit)};
        if (own && own->eye_frame && main_camera.parent == own->eye_frame) {
            own->eye_frame->set_position(at.x * world_scale, at.y * world_scale, at.z * world_scale);
        } else if (own && own->eye_frame) {
            // Chasing: the view angles come from the eye frame's facing.
            const mat4& w = own->eye_frame->world;
            mouse.view_pitch = std::asin(std::clamp(w.m[2][1], -1.0f, 1.0f));
            mouse.view_yaw = std::atan2(w.m[2][0], w.m[2][2]);
        } else if (!own) {
            main_camera.set_position(at.x, at.y, at.z);
        }
        main_camera.smoothed_view_yaw = mouse.view_yaw;
        main_camera.smoothed_view_pitch = mouse.view_pitch;
    }
    if (reached(37))
        visibility = std::max(visibility, weather_clearness * 25000.0f);
    // 38-40.
    if (c.current_x && c.current_z) {
        current_x = *c.current_x;
        current_z = *c.current_z;
        current_direction = std::atan2(current_x, current_z);
        current_speed = std::sqrt(current_x * current_x + current_z * current_z);
    }
    take(sea.sea_level, c.sea_level);
    // 43.
    for (const std::string& a : c.animals)
        if (!a.empty())
            add_animal(a.c_str());

    // 45-60: only after the tag.
    if (c.tag_found) {
        const int32_t written_count = static_cast<int32_t>(c.states.size());
        for (kept_boat& kept : kept_boats)
            if (kept.written < written_count)
                kept.state = c.states[static_cast<size_t>(kept.written)];
        for (int32_t k = 0; k < written_count; ++k) {
            const int32_t i = list_of[k];
            if (i < 0 || i >= boat_count || !boats[i])
                continue;  // a boat left out: its record is dropped
            boat& b = *boats[i];
            const cruise_boat_state& s = c.states[static_cast<size_t>(k)];
            if (s.bits) {
                const int32_t bits = *s.bits;
                b.submerged = (bits & cruise_sinking) ? 1 : 0;
                b.capsized = (bits & cruise_capsized) ? 1 : 0;
                b.light_on = (bits & cruise_light_on) ? 1 : 0;
                b.anchored = (bits & cruise_anchored) ? 1 : 0;
                b.docked = (bits & cruise_docked) ? 1 : 0;
                b.auto_pilot = (bits & cruise_auto_pilot) ? 1 : 0;
                b.auto_sail = (bits & cruise_auto_sail) ? 1 : 0;
                b.damage_points = damage_of_bits(b, bits);
                // The anchor goes down, or the mooring lines are made fast,
                // where the boat was placed.
                b.update_anchor_point();
                b.update_light();
                if (b.anchored && b.has_sails) {
                    b.main_set = 0;
                    b.jib_set = 0;
                    b.load_main_models();
                    b.load_jib_models();
                }
            }
            if (s.throttle)
                b.throttle = std::clamp(*s.throttle, -100.0f, 100.0f);
            b.tow_number = 0;
            if (s.tow && *s.tow != 0) {
                const int32_t t = *s.tow;
                const int32_t j = t >= 1 && t <= written_count ? list_of[t - 1] : -1;
                kept_boat* towed_kept = nullptr;
                // Any int may stand in the file: only a place of it names
                // a kept boat.
                if (t >= 1)
                    for (kept_boat& kept : kept_boats)
                        if (kept.written == t - 1)
                            towed_kept = &kept;
                if (towed_kept) {
                    // The tow goes with the cruise to its next save.
                    towed_kept->towed_by = k;
                } else if (j < 0 || j == i || j >= boat_count || !boats[j]) {
                    log_printf("Cruise %s: the tow number %d of boat %s is ignored", path, t, b.name);
                } else {
                    // Both boats stand where they were saved: the line is
                    // made fast between them at the length it spans now.
                    b.toggle_tow_line(boats[j]);
                    if (b.tow_number == 0)
                        log_printf("Cruise %s: boat %s cannot take boat %s in tow (1,000 m or more apart)", path,
                                   b.name, boats[j]->name);
                }
            }
        }
        take(sea_red, c.sea_red);
        take(sea_green, c.sea_green);
        take(sea_blue, c.sea_blue);
        if (c.underwater_visibility) {
            underwater_visibility = std::max(*c.underwater_visibility, 0.0f);
            set_underwater_visibility(underwater_visibility);
        }
        if (c.brightness2)
            sea.brightness = std::clamp(*c.brightness2, 0.5f, 2.5f);
        if (reached(51))
            update_sea_color();
        if (c.particles_density)
            set_particles_density(clamp_density(*c.particles_density));
        if (c.plants_density)
            set_plants_density(clamp_density(*c.plants_density));
        if (c.rocks_density)
            set_rocks_density(clamp_density(*c.rocks_density));
        if (c.plants_size)
            set_plants_size(std::clamp(*c.plants_size, 0.0f, 1000.0f));
        if (c.rocks_size)
            set_rocks_size(std::clamp(*c.rocks_size, 0.0f, 1000.0f));
        take(water_turbulence, c.water_turbulence);
        take(day_value, c.date);
        take(sea.wave_swelling, c.wave_swelling);
        const int32_t flags = static_cast<int32_t>(std::min(c.waypoint_flags.size(), static_cast<size_t>(route_capacity)));
        for (int32_t k = 0; k < flags; ++k)
            if (c.waypoint_flags[static_cast<size_t>(k)])
                waypoint_flags[k] = *c.waypoint_flags[static_cast<size_t>(k)] > 0 ? 1 : 0;
    }

    // The final steps, also after a wrong tag or an early end.
    on_route_changed();
    update_weather_clearness();
    for (size_t k = 0; k < files.tracks.size() && k < static_cast<size_t>(cruise_max_states); ++k) {
        const int32_t i = list_of[k];
        if (files.tracks[k] && i >= 0 && i < boat_count && boats[i])
            load_track_text(*boats[i], *files.tracks[k], std::string(path) + " track " + std::to_string(k));
    }
    for (kept_boat& kept : kept_boats)
        if (static_cast<size_t>(kept.written) < files.tracks.size())
            kept.track = files.tracks[static_cast<size_t>(kept.written)];
    for (int32_t k = 0; k < cruise_max_states; ++k)
        cruise_order[k] = list_of[k] >= 0 && list_of[k] < boat_count ? boats[list_of[k]] : nullptr;
    // The GPS track, after the boats and their own tracks.
    load_gps_data(gps_track_file_name);
    settle_wave_spectrum();
    weather_randomize();
    // With a network session the scenery, weather, route and boat list go
    // to every player (the scene's network step sends them).
    if (netplay_flags.session_active)
        netplay_request_scene(netplay_flags, 0);
    end_busy();
    return true;
}
