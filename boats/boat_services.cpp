/*
 * Gives other parts of the program small operations on a boat: recording viewpoints, changing the
 * load, setting its slot index and binding panel slots to its fields. The load factor scales mass,
 * altitude and righting weight from their base values, then pushes them to the probes and the body
 * frame so physics sees one consistent load. Panel binding fills each slot by the slot's type from
 * parallel tables indexed by slot number.
 */
#include <algorithm>
#include <cmath>

#include "boats/boat.h"
#include "boats/weapon.h"
#include "graphics/frame.h"
#include "world/floater.h"

// Small operations other parts of the program call on a boat: viewpoints,
// the load, the boat's place in the scene and the instrument panel's value
// sources.

void boat::add_viewpoint() {
    // Only the own boat with an eye frame records views, and once the array is full further calls
    // do nothing.
    if (!is_own || !eye_frame || view_count < 0 || view_count >= boat_max_views)
        return;
    views[view_count++] = eye_frame->local_position();
}

void boat::set_load_factor(float f) {
    if (!std::isfinite(f))
        return;  // a broken value keeps the load
    // For example, 3.0 becomes 2.5, so mass becomes 2.5 times base_mass.
    f = std::clamp(f, 0.5f, 2.5f);
    load_factor = f;
    mass = base_mass * f;
    boat_alt = base_alt * f;
    righting_weight = base_righting_weight * f;
    // Every probe sits at the new altitude so the hull floats at the scaled depth.
    for (int i = 0; i < boat_max_probes; ++i)
        probe_point[i].y = boat_alt;
    if (body_frame) {
        body_frame->clearance = boat_alt;
        body_frame->mass = mass;
    }
}

void boat::set_index(int32_t i) {
    slot_index = i;
    // Weapons keep a pointer to slot_index, so a later set_index reaches them through it.
    for (weapon* w : stations)
        if (w)
            w->owner_index = &slot_index;
}

// ---------------------------------------------------------------- panel

void boat::bind_panel_values(panel_value_slots* slots) const {
    if (!slots)
        return;
    // Slot s reads floats[s] when its type is f32, and a nullptr entry leaves that slot unbound.
    const float* const floats[panel_slot_count] = {
        &speed,            &smoothed_throttle, &smoothed_left,     &smoothed_right,  &throttle,
        &throttle_left,    &throttle_right,    &bow_thruster,      &stern_thruster,  &fuel,
        &water_clearance,  &heading,           &vertical_speed,    &buoyancy_trim,   &ballast_rate,
        nullptr,           &waypoint_bearing,  &apparent_wind_direction, &pitch,     &roll,
        &apparent_wind_speed, &jib_sheet,      &main_sheet,        &main_drive,      &jib_drive,
        &main_scale,       &jib_scale,         nullptr,            nullptr,          nullptr,
        nullptr,           nullptr,            nullptr,            nullptr,          nullptr,
        &elevator_filter,  &rudder_filter};
    const uint8_t* const bytes[panel_slot_count] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &auto_sail, &auto_pilot, &main_set,
        &jib_set, &spinnaker_set, &anchored, &docked, &light_on, nullptr, nullptr};
    for (int s = 0; s < panel_slot_count; ++s) {
        panel_value_slot& v = slots->slot[s];
        // Each slot is reset first, so pointers its type does not use stay null.
        v = panel_value_slot{};
        switch (panel_slot_type(s)) {
        case panel_value_type::f32: v.f = floats[s]; break;
        // Every i32 slot shows next_waypoint.
        case panel_value_type::i32: v.i = &next_waypoint; break;
        case panel_value_type::u8: v.b = bytes[s]; break;
        }
    }
}
