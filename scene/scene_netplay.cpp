// The scene's side of the network exchange: applies what the session
// received and sends what was requested, on the main thread, as the last
// step of every frame (running or frozen).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "scenery/land_access.h"
#include "state/map_geometry.h"
#include "state/program_state.h"
#include "state/route.h"
#include "state/weather_state.h"
#include "state/world_link.h"
#include "world/sea_access.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/log.h"
#include "devices/sound.h"
#include "graphics/render_state.h"
#include "graphics/shierarchy.h"
#include "gui/gui.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scene/scene.h"
#include "scenery/land.h"
#include "world/floater.h"
#include "world/weather.h"

namespace {

// A remote boat returns to local control this long after its last state.
constexpr uint32_t remote_state_timeout_ms = 3000;
constexpr uint32_t state_period_ms = 300;
uint32_t next_state_tick = 0;

// Limits of a received own-boat state: cells from this copy's map centre
// (two charts), height (m) and speed (m/s). Dropped states are logged up to
// a count, so that a peer cannot fill the log.
constexpr float remote_map_reach_cells = 2048.0f;
constexpr float remote_height_limit_m = 20000.0f;
constexpr float remote_speed_limit = 1000.0f;
constexpr int dropped_states_logged = 20;
int dropped_states = 0;
// Speeds beyond the boat's reach are cut to it, logged up to a count.
int clamped_speeds = 0;

// The map centre of the last scenery message: the sender's boat list that
// follows it gives its positions in world metres around that cell.
struct sender_centre {
    bool known = false;
    int32_t column = 0, row = 0;
};
sender_centre list_centre;

// A received centre stays within integer reach of the land's arithmetic
// (far beyond any chart, and beyond the open sea's wrap).
constexpr int32_t centre_limit = 1000000;

void play_error_horn() {
    if (sound_horn_slot < sound_slot_count && sound_slots[sound_horn_slot])
        sound_play_from_start(sound_slots[sound_horn_slot]);
}

netplay_msg_boat_state own_boat_state(const boat& b, int32_t number) {
    netplay_msg_boat_state m;
    m.boat_number = number;
    float* w = m.words;
    using namespace netplay_state;
    // The position travels in map cells (column east, row north), the one
    // frame both copies share: each re-centres its world on its own camera.
    float column = 0, row = 0;
    b.map_position(&column, &row);
    w[east] = column;
    w[north] = row;
    w[height] = b.body_frame ? b.body_frame->world_position().y : 0.0f;
    w[heading] = b.heading;
    w[depth_rudder] = b.pitch_input;
    w[helm] = b.rudder_input;
    w[throttle] = b.throttle;
    int32_t bits = 0;
    bits |= b.anchored ? anchored : 0;
    bits |= b.auto_sail ? auto_sail : 0;
    bits |= b.docked ? docked : 0;
    bits |= b.auto_pilot ? auto_pilot : 0;
    bits |= b.capsized ? capsized : 0;
    bits |= b.light_on ? light_on : 0;
    bits |= b.main_set ? main_set : 0;
    bits |= b.jib_set ? jib_set : 0;
    bits |= b.submerged ? submerged : 0;
    bits |= b.spinnaker_set ? spinnaker_set : 0;
    // The one-shot events since the last state (weapon fired, horn,
    // auto-target), each sent once; the animation switch.
    bits |= static_cast<int32_t>(b.net_events & static_cast<uint32_t>(one_shot_events));
    bits |= animation_limit > 0.0f ? animation : 0;
    w[state_bits] = static_cast<float>(bits);
    w[next_waypoint] = static_cast<float>(b.next_waypoint);
    w[main_reef] = b.main_scale;
    w[jib_reef] = b.jib_scale;
    w[main_sheet] = b.main_sheet;
    w[jib_sheet] = b.jib_sheet;
    // The current weapon station's aim: turret yaw, barrel pitch and the
    // angles it turns to (zero without a station).
    if (const weapon* wp = b.current_station_weapon()) {
        w[station0] = wp->turret_yaw;
        w[station1] = wp->barrel_pitch;
        w[station2] = wp->target_yaw;
        w[station3] = wp->target_pitch;
    }
    w[load] = b.load_factor * 100.0f;
    w[hits] = static_cast<float>(b.damage_points);
    w[station] = static_cast<float>(b.current_station);
    w[tow] = static_cast<float>(b.tow_number);
    m.speed = b.speed;
    return m;
}

// A received state word that stands for an integer, truncated; a value
// that is not a number or out of range gives `fallback`.
int32_t word_int(float v, int32_t fallback) {
    if (!std::isfinite(v) || v < -2147483520.0f || v > 2147483520.0f)
        return fallback;
    return static_cast<int32_t>(v);
}

netplay_msg_weather live_weather() {
    netplay_msg_weather m;
    m.cloud_eighths = std::clamp(get_cloud_cover(), 0, 8);
    m.cloud_value = get_cloud_value();
    m.precipitation = (is_raining() ? netplay_weather_bits::rain : 0) |
                      (is_hailing() ? netplay_weather_bits::hail : 0) |
                      (is_snowing() ? netplay_weather_bits::snow : 0) |
                      (get_thunder() ? netplay_weather_bits::thunder : 0);
    m.time_of_day = time_of_day;
    m.visibility = visibility;
    m.wind_direction = wind_direction;
    m.wind_speed = wind_speed;
    m.wave_height = *get_wave_height_ptr();
    m.sea_level = *get_sea_level_ptr();
    m.day = day_value;
    m.current_direction = current_direction;
    m.current_speed = current_speed;
    // The running transition's target.
    const weather_state& t = weather_transition.target;
    m.target_precipitation = (t.rain > 0 ? netplay_weather_bits::rain : 0) |
                             (t.hail > 0 ? netplay_weather_bits::hail : 0) |
                             (t.snow > 0 ? netplay_weather_bits::snow : 0) |
                             (t.thunder > 0 ? netplay_weather_bits::thunder : 0);
    m.target_cloud_eighths = t.low_clouds;
    m.target_cloud_value = t.high_clouds;
    m.end_time_of_day = t.time;
    m.target_visibility = t.visibility;
    m.target_wind_direction = t.wind_direction;
    m.target_wind_speed = t.wind_speed;
    m.target_wave_height = t.wave_height;
    m.target_current_direction = t.current_direction;
    m.target_current_speed = t.current_speed;
    m.target_sea_level = t.sea_level;
    return m;
}

// A received weather value that is not finite or lies outside what this
// program's controls can set is dropped (the own value kept), with a line
// in the log; the rest of the record applies.
void screen_weather(netplay_msg_weather& m) {
    const netplay_msg_weather own = live_weather();
    namespace lim = weather_limits;
    struct field {
        float netplay_msg_weather::*value;
        const weather_limit& limit;
    };
    const field fields[] = {
        {&netplay_msg_weather::time_of_day, lim::time_of_day},
        {&netplay_msg_weather::visibility, lim::visibility},
        {&netplay_msg_weather::wind_direction, lim::wind_direction},
        {&netplay_msg_weather::wind_speed, lim::wind_speed},
        {&netplay_msg_weather::wave_height, lim::wave_height},
        {&netplay_msg_weather::current_direction, lim::current_direction},
        {&netplay_msg_weather::current_speed, lim::current_speed},
        {&netplay_msg_weather::sea_level, lim::sea_level},
        {&netplay_msg_weather::target_cloud_eighths, lim::clouds},
        {&netplay_msg_weather::target_cloud_value, lim::clouds},
        {&netplay_msg_weather::end_time_of_day, lim::time_of_day},
        {&netplay_msg_weather::target_visibility, lim::visibility},
        {&netplay_msg_weather::target_wind_direction, lim::wind_direction},
        {&netplay_msg_weather::target_wind_speed, lim::wind_speed},
        {&netplay_msg_weather::target_wave_height, lim::wave_height},
        {&netplay_msg_weather::target_current_direction, lim::current_direction},
        {&netplay_msg_weather::target_current_speed, lim::current_speed},
        {&netplay_msg_weather::target_sea_level, lim::sea_level},
        {&netplay_msg_weather::day, lim::date},
    };
    for (const field& f : fields) {
        float& v = m.*f.value;
        if (!weather_value_ok(f.limit, v)) {
            log_printf("netplay: weather %s %g out of range, dropped", f.limit.name, static_cast<double>(v));
            v = own.*f.value;
        }
    }
    if (m.cloud_value < 0 || m.cloud_value > 8) {
        log_printf("netplay: weather high cloud value %d out of range, dropped", m.cloud_value);
        m.cloud_value = own.cloud_value;
    }
}

void apply_weather(const netplay_msg_weather& received) {
    netplay_msg_weather m = received;
    screen_weather(m);
    set_wind(m.wind_speed, m.wind_direction);
    set_cloud_cover(m.cloud_value, m.cloud_eighths);
    set_precipitation(m.precipitation & netplay_weather_bits::rain ? 512 : 0,
                      m.precipitation & netplay_weather_bits::hail ? 255 : 0,
                      m.precipitation & netplay_weather_bits::snow ? 255 : 0,
                      (m.precipitation & netplay_weather_bits::thunder) != 0);
    visibility = std::clamp(m.visibility, 0.0f, 25000.0f);
    time_of_day = std::fmod(std::fabs(m.time_of_day), 24.0f);
    day_value = m.day;
    weather_clearness = weather_clearness_for(visibility, m.cloud_eighths);
    *get_wave_height_ptr() = std::max(m.wave_height, 0.0f);
    rebuild_wave_spectrum();
    current_direction = m.current_direction;
    current_speed = m.current_speed;
    current_x = std::sin(current_direction) * current_speed;
    current_z = std::cos(current_direction) * current_speed;
    *get_sea_level_ptr() = m.sea_level;
    // The transition starts from here towards the sender's target; a set
    // precipitation bit targets 1.5, so it stays on through the blend.
    weather_capture_start();
    weather_state& t = weather_transition.target;
    t.current_direction = m.target_current_direction;
    t.current_speed = m.target_current_speed;
    t.sea_level = m.target_sea_level;
    t.wind_direction = m.target_wind_direction;
    t.wind_speed = m.target_wind_speed;
    t.wave_height = m.target_wave_height;
    t.visibility = m.target_visibility;
    t.low_clouds = m.target_cloud_eighths;
    t.high_clouds = m.target_cloud_value;
    t.rain = m.target_precipitation & netplay_weather_bits::rain ? 1.5f : 0.0f;
    t.hail = m.target_precipitation & netplay_weather_bits::hail ? 1.5f : 0.0f;
    t.snow = m.target_precipitation & netplay_weather_bits::snow ? 1.5f : 0.0f;
    t.thunder = m.target_precipitation & netplay_weather_bits::thunder ? 1.5f : 0.0f;
    t.time = m.end_time_of_day;
}

// The speed of a sender that leaves the speed word at zero (an older or
// another program): its boat's sent positions over the sender's send
// periods between the state before and this one, along the heading. The
// periods are the states the inbox took in for this one (a slow frame here
// takes in only the last of several) or the time between the two here in
// whole periods (states lost on the way), whichever is more. Zero when
// there is no state before to measure from.
float speed_from_positions(const boat& b, const float* w, int32_t states, float cell) {
    using namespace netplay_state;
    const remote_boat_state& r = b.remote;
    const uint32_t gap = tick_ms - r.arrived_ms;
    if (b.animation == 0 || gap > remote_state_timeout_ms)
        return 0.0f;
    const int32_t by_time = static_cast<int32_t>(std::lround(static_cast<double>(gap) / state_period_ms));
    const int32_t periods = std::max({states, by_time, 1});
    const float dx = (w[east] - r.map_x) * cell, dz = (w[north] - r.map_y) * cell;
    const float v = (dx * std::sin(w[heading]) + dz * std::cos(w[heading])) /
                    (static_cast<float>(periods) * static_cast<float>(state_period_ms) / 1000.0f);
    return std::isfinite(v) ? v : 0.0f;
}

// Applies a remote player's own-boat state; a number outside the list is
// dropped. The boat follows the received words in its own update
// (boat::follow_remote_state) until they stop arriving.
void apply_boat_state(class scene& sc, const netplay_msg_boat_state& m, int32_t sender, int32_t states) {
    if (m.boat_number < 1 || m.boat_number > sc.boat_count || !sc.boats[m.boat_number - 1])
        return;
    using namespace netplay_state;
    const float* w = m.words;
    // A boat far outside any chart around this copy's map, above the sky
    // or faster than anything sails is no boat: the state is dropped.
    if (std::fabs(w[east] - static_cast<float>(map_center_column)) > remote_map_reach_cells ||
        std::fabs(w[north] - static_cast<float>(map_center_row)) > remote_map_reach_cells ||
        std::fabs(w[height]) > remote_height_limit_m || std::fabs(m.speed) > remote_speed_limit) {
        if (dropped_states < dropped_states_logged) {
            ++dropped_states;
            log_printf("netplay: state of boat %d from player %d dropped: cell %g, %g, height %g m, speed %g m/s",
                       m.boat_number, sender, static_cast<double>(w[east]), static_cast<double>(w[north]),
                       static_cast<double>(w[height]), static_cast<double>(m.speed));
        }
        return;
    }
    boat* b = sc.boats[m.boat_number - 1];
    // The speed as the sender's boat can go, taken from its positions when
    // the word is zero.
    const float cell = get_map_cell_size() > 0.0f ? get_map_cell_size() : 1.0f;
    const float sent = m.speed != 0.0f ? m.speed : speed_from_positions(*b, w, states, cell);
    const float speed = b->speed_within_reach(sent);
    if (speed != sent && clamped_speeds < dropped_states_logged) {
        ++clamped_speeds;
        log_printf("netplay: speed %g m/s of boat %d from player %d is beyond its reach, %g m/s taken",
                   static_cast<double>(sent), m.boat_number, sender, static_cast<double>(speed));
    }
    b->owner_id = sender;
    b->owner_until_ms = tick_ms + remote_state_timeout_ms;
    remote_boat_state& r = b->remote;
    // A boat that sailed here by itself until now is set where the state
    // puts it; a following boat knows how long ago the state before came.
    r.place = b->animation == 0 ? 1 : r.place;
    r.interval_s = b->animation == 0
                       ? static_cast<float>(remote_state_timeout_ms) / 1000.0f
                       : static_cast<float>(std::min(tick_ms - r.arrived_ms, remote_state_timeout_ms)) / 1000.0f;
    r.arrived_ms = tick_ms;
    r.held_s = 0.0f;
    r.fresh = 1;
    r.map_x = w[east];
    r.map_y = w[north];
    r.height = w[height];
    r.heading = w[heading];
    r.speed = speed;
    for (int i = 0; i < 4; ++i)
        r.station_values[i] = w[station0 + i];
    r.pitch_input = w[depth_rudder];
    r.rudder_input = w[helm];
    r.throttle = w[throttle];
    r.main_sheet = w[main_sheet];
    r.jib_sheet = w[jib_sheet];
    // The state bits sit at the flag word's own bit places.
    r.flags = static_cast<uint32_t>(word_int(w[state_bits], 0));
    // Each state's one-shot events act once on this copy.
    r.events |= r.flags & (remote_fired | remote_horn);
    r.station = word_int(w[station], -1);
    r.waypoint = word_int(w[next_waypoint], -1);
    // The load travels in percent and is set directly.
    if (std::isfinite(w[load]))
        b->set_load_factor(w[load] / 100.0f);
    b->animation = 1;
    b->animation_end_ms = tick_ms + remote_state_timeout_ms;
}

}  // namespace

void scene::netplay_update() {
    // Remote boats whose states stopped arriving (or whose session ended)
    // return to local control.
    for (int32_t i = 0; i < boat_count && i < scene_max_boats; ++i) {
        boat* b = boats[i];
        if (b && b->owner_id != 0 && (!netplay_flags.session_active || tick_ms >= b->owner_until_ms))
            b->owner_id = 0;
    }
    if (!netplay_flags.session_active) {
        // Events of the own boat outside a session go nowhere.
        if (own_boat)
            own_boat->net_events = 0;
        return;
    }
    netplay_session& s = netplay_program_session();
    netplay_state_flags& f = netplay_flags;
    const netplay_decoded& in = s.inbox();
    const int32_t to = f.request_destination;

    // 1. Just joined: the host's scene follows.
    if (f.reset_scene) {
        // The user's own boats go: the status line says why.
        if (boat_count > 0)
            plat::copy_bounded(status_text, "Session is active you are logged in - the host's boats replace yours");
        delete_boats();
        delete_animals();
        list_centre = sender_centre{};
        f.reset_scene = 0;
    }
    // 2.
    if (f.received[netplay_kind::boat_state]) {
        apply_boat_state(*this, in.boat_state, f.last_state_sender, f.pending_states);
        f.received[netplay_kind::boat_state] = 0;
    }
    // 3. The own boat's state, every 300 ms: when the clock passed the next
    // send time, or stands more than a period before it (the tick count
    // wrapped, or a new run of the clock began).
    if (next_state_tick - tick_ms > state_period_ms) {
        if (own_boat && own_boat->owner_id == 0) {
            s.send(0, own_boat_state(*own_boat, own_boat->slot_index + 1));
            // The one-shot events went with it (the animation switch is
            // the scene's and stays).
            own_boat->net_events = 0;
        }
        next_state_tick = tick_ms + state_period_ms;
    }
    // 4.
    if (f.received[netplay_kind::scenery]) {
        const netplay_msg_scenery& m = in.scenery;
        char path[128];
        std::snprintf(path, sizeof path, "scenery\\%s\\scenery.cfg", m.name);
        if (!plat::file_exists(path)) {
            netplay_msg_chat chat;
            std::snprintf(chat.text, sizeof chat.text, "Error - Scenery %s is not installed !", m.name);
            show_message_dialog("Netplay session error", chat.text, true);
            play_error_horn();
            add_message_line(chat.text);
            log_printf("%s", chat.text);
            s.send(0, chat);
        }
        // The switch follows in any case (a scenery that is not installed
        // leaves the land on the open sea's geometry): the land centres on
        // the sender's cell and loads the scenery around it, so that the
        // boat list that follows lands where the sender had its boats.
        begin_busy(static_cast<uint32_t>(-1));
        const int32_t column = std::clamp(m.center_column, -centre_limit, centre_limit);
        const int32_t row = std::clamp(m.center_row, -centre_limit, centre_limit);
        land.centre_column = column;
        land.centre_row = row;
        map_center_column = column;
        map_center_row = row;
        set_scenery(m.name);
        // The sky's latitude and the time's longitude follow the centre cell.
        center_longitude = land.centre_longitude;
        center_latitude = land.centre_latitude;
        end_busy();
        list_centre = sender_centre{true, column, row};
        f.received[netplay_kind::scenery] = 0;
    }
    // 5.
    if (f.send_request[netplay_kind::scenery]) {
        netplay_msg_scenery m;
        std::snprintf(m.name, sizeof m.name, "%s", current_scenery);
        m.center_column = map_center_column;
        m.center_row = map_center_row;
        s.send(to, m);
        f.send_request[netplay_kind::scenery] = 0;
    }
    // 6.
    if (f.received[netplay_kind::weather]) {
        apply_weather(in.weather);
        f.received[netplay_kind::weather] = 0;
    }
    // 7.
    if (f.send_request[netplay_kind::weather]) {
        s.send(to, live_weather());
        f.send_request[netplay_kind::weather] = 0;
    }
    // 8. All 64 entries are taken, whatever the count.
    if (f.received[netplay_kind::route]) {
        const netplay_msg_route& m = in.route;
        for (int32_t i = 0; i < netplay_route_points && i < route_capacity; ++i) {
            waypoint_x[i] = m.columns[i];
            waypoint_y[i] = m.rows[i];
            waypoint_flags[i] = m.flags[i];
        }
        waypoint_count = std::clamp(m.count, 0, route_max_points);
        on_route_changed();
        f.received[netplay_kind::route] = 0;
    }
    // 9.
    if (f.send_request[netplay_kind::route]) {
        netplay_msg_route m;
        m.count = std::clamp(waypoint_count, 0, netplay_max_route_count);
        for (int32_t i = 0; i < netplay_route_points && i < route_capacity; ++i) {
            m.columns[i] = waypoint_x[i];
            m.rows[i] = waypoint_y[i];
            m.flags[i] = waypoint_flags[i];
        }
        s.send(to, m);
        f.send_request[netplay_kind::route] = 0;
    }
    // 10.
    if (f.received[netplay_kind::boat_list]) {
        const netplay_msg_boat_list& m = in.boat_list;
        // Positions around the sender's centre cell; when this copy's centre
        // moved since the scenery message (its camera re-centred the land in
        // a frame between the two), the boats move with it.
        float shift_x = 0.0f, shift_z = 0.0f;
        if (list_centre.known) {
            shift_x = static_cast<float>(list_centre.column - map_center_column) * map_cell_size;
            shift_z = static_cast<float>(list_centre.row - map_center_row) * map_cell_size;
            list_centre.known = false;
        }
        delete_boats();
        for (int32_t i = 0; i < m.count && i < netplay_list_boats; ++i) {
            if (!m.usable[i]) {
                log_printf("netplay: boat list entry %d has an unsafe name, skipped", i);
                continue;
            }
            char path[128];
            std::snprintf(path, sizeof path, "boats\\%s\\boat.cfg", m.names[i]);
            if (!plat::file_exists(path)) {
                char text[96];
                std::snprintf(text, sizeof text, "Error - Boat %s is not installed !", m.names[i]);
                play_error_horn();
                add_message_line(text);
                log_printf("%s", text);
            }
            const int32_t before = boat_count;
            add_boat(m.names[i]);
            if (boat_count == before || !boats[boat_count - 1] || !boats[boat_count - 1]->body_frame)
                continue;
            boat* b = boats[boat_count - 1];
            b->body_frame->set_position(m.east[i] + shift_x, 0.0f, m.north[i] + shift_z);
            b->heading = m.heading[i];
            b->body_frame->set_orientation(m.heading[i], 0.0f, 0.0f);
        }
        f.received[netplay_kind::boat_list] = 0;
    }
    // 11.
    if (f.send_request[netplay_kind::boat_list]) {
        netplay_msg_boat_list m;
        for (int32_t i = 0; i < boat_count && m.count < netplay_list_boats; ++i) {
            const boat* b = boats[i];
            if (!b)
                continue;
            const int32_t k = m.count++;
            std::snprintf(m.names[k], sizeof m.names[k], "%s", b->name);
            const vec3 p = b->body_frame ? b->body_frame->world_position() : vec3{};
            m.east[k] = p.x;
            m.north[k] = p.z;
            m.heading[k] = b->heading;
        }
        s.send(to, m);
        f.send_request[netplay_kind::boat_list] = 0;
    }
    // 12.
    if (f.received[netplay_kind::boat_change]) {
        const netplay_msg_boat_change& m = in.boat_change;
        if (m.add)
            add_boat(m.name);
        else if (m.remove_index < boat_count)
            remove_boat(m.remove_index);
        f.received[netplay_kind::boat_change] = 0;
    }
    // 13.
    if (f.send_request[netplay_kind::boat_change]) {
        s.send(to, netplay_pending_boat_change());
        f.send_request[netplay_kind::boat_change] = 0;
    }
}
