#pragma once
#include <cstdint>

#include "platform/gfx.h"

// The textures the water and the render passes share: ten water height maps,
// the reflection map and the 32 wave textures (graphics/render_state.h), and the
// six render targets the texture passes draw into. The scene holds them; its
// start-up makes them, a device reset releases and remakes the targets, its
// shutdown releases them. Free functions so that the scene calls them from
// its own stages.

constexpr int water_texture_count = 10;
// "models\water%03d.jpg" as height-map bump textures (single level, uncached).
extern gfx::texture* water_textures[water_texture_count];

// Group 1, half the viewport: the reflection, the boats' wakes and the
// refraction. Group 2, 1024 x 1024: the map, the radar and the second map,
// each made when its view is first drawn (top_view_target), so that a scene
// whose map, radar and GPS windows stay closed holds none of them.
extern gfx::texture* reflection_texture;
extern gfx::texture* wake_texture;
extern gfx::texture* refraction_texture;
extern gfx::texture* map_texture;
extern gfx::texture* radar_texture;
extern gfx::texture* second_map_texture;
extern gfx::render_to_surface* half_size_surface;
// The wake image is known to be all zero (cleared by a wake pass in which no
// wake could draw, and no wake drawn into it since): the wake pass leaves it
// alone and the sea does not read it. False whenever the targets are made
// anew.
extern bool wake_image_blank;
extern gfx::render_to_surface* map_surface;
constexpr int map_target_size = 1024;

// The render targets, then the wave textures, the water textures and the
// reflection map (the first start-up stage).
void load_scene_textures();
// Group 1 at the current viewport size.
void create_render_targets();
// A group 2 target (map_texture, radar_texture or second_map_texture) with
// the surface the three share, made when missing; null when either cannot
// be made.
gfx::texture* top_view_target(gfx::texture*& slot);
// (Re)loads the 32 wave textures: with "Caustic Lighting" as loaded, else
// each with one level and lightened half way to white.
void load_wave_textures();
// Releases the targets of both groups and both render-to-surface objects.
void release_render_targets();
// Releases the water, wave and reflection textures (shutdown).
void release_scene_textures();

// Around a device reset (the scene's on_device_lost and on_device_reset):
// before it the targets go (when the scene is initialized) and the fonts of
// the window root drop their device objects; after it, when the scene is
// initialized, the targets are made again and the transforms of the given
// frames (the scene's sky and object-tree root) recomputed; the window
// root's device objects are restored in every case.
class frame;
void scene_on_device_lost(bool scene_initialized);
void scene_on_device_reset(bool scene_initialized, frame* sky_frame, frame* object_root);
