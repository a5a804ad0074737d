#include <algorithm>
#include <cstdio>

#include "state/program_state.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/netplay_flags.h"
#include "devices/sound.h"
#include "platform/text.h"

// The boat's weapon stations: the current station, firing it, the repeated
// fire of computer-driven boats (their crews' answer to fire), the
// per-frame update of every station and stopping them all; and the horn.
//
// Stations are numbered 1 .. store_count; station s holds stations[s - 1].
// A current station outside that range (from a cruise or a peer) is no
// station.

namespace {

// Repeat intervals of a computer-driven boat's fire (ms): a flame thrower
// keeps its flame going, a guided launcher waits for its missile, a gun
// fires every two seconds.
constexpr uint32_t flame_repeat_ms = 200;
constexpr uint32_t guided_repeat_ms = 1000;
constexpr uint32_t gun_repeat_ms = 2000;
// The longest burst a crew answers with (a flame thrower's thirty puffs).
constexpr int32_t fight_burst_limit = 30;

}  // namespace

float sign_of(float x) { return x < 0.0f ? -1.0f : 1.0f; }

weapon* boat::current_station_weapon() const {
    const int32_t count = std::clamp(store_count, 0, boat_max_stations);
    if (current_station < 1 || current_station > count)
        return nullptr;
    return stations[current_station - 1];
}

void boat::set_station_target(frame* target, bool start) {
    weapon* w = current_station_weapon();
    if (!w)
        return;
    w->target = target;
    if (start)
        w->update(false);
    // The own boat's aim at a target travels with its next state.
    if (is_own && target)
        net_events |= net_event_auto_target;
}

frame* boat::current_station_target() const {
    const weapon* w = current_station_weapon();
    return w ? w->target : nullptr;
}

void boat::fire_station() {
    weapon* w = current_station_weapon();
    if (!w)
        return;
    const uint8_t was_out = w->launched;
    w->fire(speed);
    firing = 1;
    // A shot of the own boat goes out with its next state (a weapon whose
    // shell is still out fires nothing).
    if (is_own && (w->flame_weapon || (w->launched && !was_out)))
        net_events |= net_event_fired;
    // A computer-driven boat outside a network session keeps firing its
    // burst; the own boat and, in a session, every boat fire one shot.
    if (!is_own && !netplay_flags.session_active && burst_count > 0) {
        if (w->flame_weapon) {
            next_fire_ms = tick_ms + flame_repeat_ms;
            w->update(false);
        } else if (w->guided) {
            next_fire_ms = tick_ms + guided_repeat_ms;
        } else {
            next_fire_ms = tick_ms + gun_repeat_ms;
        }
        burst_count = std::max(0, burst_count - 1);
    }
}

void boat::update_stations() {
    const int32_t count = std::clamp(store_count, 0, boat_max_stations);
    for (int32_t s = 0; s < count; ++s) {
        if (stations[s])
            stations[s]->step();
    }
    // A crew that declared war answers when its fight timer runs out: the
    // fight state is the length of its burst, whose first shot goes now.
    // The own boat and, in a session, every boat leave the answer to their
    // pilots. (The tick differences are signed: a wrap of the tick count
    // changes nothing.)
    if (fight_state > 0 && static_cast<int32_t>(tick_ms - fight_timer_ms) >= 0) {
        const int32_t shots = fight_state;
        fight_state = 0;
        fight_timer_ms = 0;
        if (!is_own && !netplay_flags.session_active) {
            burst_count = std::min(shots, fight_burst_limit);
            fire_station();
        }
    }
    if (burst_count > 0 && static_cast<int32_t>(tick_ms - next_fire_ms) >= 0) {
        if (!is_own && !netplay_flags.session_active) {
            fire_station();
        } else {
            burst_count = 0;
            next_fire_ms = 0;
        }
    }
}

void boat::select_next_station(bool skip_none) {
    if (weapon* w = current_station_weapon()) {
        w->target_yaw = 0;
        w->target_pitch = 0;
        w->target = nullptr;
    }
    const int32_t count = std::clamp(store_count, 0, boat_max_stations);
    const int32_t current = current_station >= 0 && current_station <= count ? current_station : 0;
    current_station = (current + 1) % (count + 1);
    if (skip_none && count > 0 && current_station == 0)
        current_station = 1;
    if (is_own) {
        if (current_station > 0) {
            const weapon* w = stations[current_station - 1];
            const char* name = w ? w->name : station_setup[current_station - 1].name;
            std::snprintf(status_text, sizeof status_text, "%.40s at station %d selected", name, current_station);
        } else {
            plat::copy_bounded(status_text, "No weapon selected");
        }
        sound_play_from_start(sound_slots[sound_click]);
    }
}

void boat::stop_weapons() {
    const int32_t count = std::clamp(store_count, 0, boat_max_stations);
    for (int32_t s = 0; s < count; ++s)
        if (stations[s])
            stations[s]->target = nullptr;
    burst_count = 0;
    next_fire_ms = 0;
    firing = 0;
    // An answer the crew was about to give is called off as well.
    fight_state = 0;
    fight_timer_ms = 0;
}

void boat::sound_horn() {
    horn_until_ms = tick_ms + 1000;
    if (is_own)
        net_events |= net_event_horn;
}
