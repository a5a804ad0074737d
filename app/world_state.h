#pragma once
#include <cstddef>
#include <cstdint>

#include "devices/view_angles.h"
#include "platform/math3d.h"
#include "scenery/land_access.h"
#include "state/cruise_state.h"
#include "state/land_state.h"
#include "state/map_geometry.h"
#include "state/sea_state.h"
#include "state/weather_state.h"
#include "state/world_link.h"
#include "world/sea_access.h"
#include "world/sky_access.h"

// The program's world-state accessors: the shared values live in state/,
// the sea's, sky's and land's accessors with their owners (world/,
// scenery/); what remains here reaches into the scene as a whole. The
// scene's side of the world link (state/world_link.h) is app/world_links.h.

// Moves the map centre to a chart position; true when the land handled the
// move itself.
bool set_map_center(float longitude, float latitude);
// Heights of the surfaces under the own position (animals, land objects,
// other boats). Writes at most capacity heights; *count gets the number written.
void collect_surface_heights(int32_t* count, float* heights, int32_t capacity);

// ---- Sound ----
// After a volume setting changed: the standard sounds take the volumes
// (sound_set_volumes), then each boat's own sounds.
void update_sound_volumes();

// The scene's top-down images and sky view (the map window, the GPS chart,
// the radar, the sextant).
void render_map_view(float x, float z, float scale, bool second);
void render_radar_view(float x, float z, float scale, float heading);
void render_sky_view(float angle);

// The device reset reaches the scene directly (graphics/d3d_app.cpp calls
// scene::on_device_lost and scene::on_device_reset); the panel sets load
// through scene::load_panel_set.

// ---- The cruise to start (state/cruise_state.h) ----
// The sailing frame's first step: serves a requested cruise load. A named
// cruise is read from its file; when there is none (or it cannot be read)
// and the scene holds no boats to keep, or when no name was given, the
// start selection sails ("Isle" and "Demo" when nothing was chosen); when
// that fails, the start screen comes back. False when nothing was asked or
// nothing could start.
bool serve_cruise_load();
