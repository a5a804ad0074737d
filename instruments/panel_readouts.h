#pragma once
#include <cstddef>
#include <cstdint>

#include "instruments/panel.h"
#include "platform/math3d.h"

// The pure parts of a cockpit panel's digital readouts and mounted screens
// (panel::draw_readouts draws with them).

// Room for any readout text (the longest is the wind's two lines of
// whole numbers, each bounded).
constexpr size_t panel_readout_text_size = 48;

// The text a digital readout of this kind (101-113) shows for the panel's
// sources and the time of day (hours): "%03d ~" heading, "%3.1f" knots,
// "%d%%" engines and fuel, "%d" depth, "%02d:%02d:%02d" clock, "%d ~" heel,
// "%d kt\n%d~" wind speed and its direction off the heading, "%3.1f" sink
// and flow, "%3.1f%%" ballast ("~" draws the degree sign). Whole numbers
// are cut toward zero; a value that is no number shows as 0 in them and a
// huge one is held at 10^9, so the text always fits the buffer.
// Returns false and writes an empty text for every other kind (the heading
// strip 114 is drawn, not printed) or a buffer of size 0.
bool panel_readout_text(int32_t kind, const panel_value_slots& sources, float time_of_day_hours, char* out,
                        size_t size);

// The value of float slot s, 0 when the slot is unbound or not a float slot.
float panel_slot_value(const panel_value_slots& sources, int32_t s);

// The world transform of a mounted screen on its item: the window's units
// scaled by (item scale, 0.75 x item scale, 1), turned by yaw beta, pitch
// alfa and roll gama, moved to the item's x, y, z, then placed by `panel_world`
// (the readout visual's world transform).
mat4 panel_screen_matrix(const panel_item& item, const mat4& panel_world);

// The drawing scales a mounted screen of this item scale is drawn with
// (horizontal 1.35 x, vertical 1 x the item scale).
constexpr float panel_screen_draw_scale_x = 1.35f;
