#pragma once
#include <cstdint>

// The 37 value sources of an instrument panel: each slot points at one
// float, one 32-bit integer or one byte that lives elsewhere (a boat's
// record, or the world for the scene's panel). The type of each slot is
// fixed (panel_slot_type): i32 for slot 15 (next waypoint set), u8 for
// slots 27-34 (auto sail, auto pilot, main, jib, spinnaker set, anchored,
// docked, lights), f32 for the rest. One table serves both sides: the
// boats point the slots at their fields, the panels read them.
constexpr int panel_slot_count = 37;
enum class panel_value_type : uint8_t { f32, i32, u8 };
struct panel_value_slot {
    const float* f = nullptr;
    const int32_t* i = nullptr;
    const uint8_t* b = nullptr;
};
struct panel_value_slots {
    panel_value_slot slot[panel_slot_count];
};
// The type of slot s (f32 for a slot outside 0..36).
panel_value_type panel_slot_type(int s);
