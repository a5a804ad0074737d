/*
 * Holds the textures and render targets that the water and render passes share as globals, along
 * with the functions that make and release them at start-up, around a device reset and at
 * shutdown. load_scene_textures creates the half-viewport targets first and then reloads the wave,
 * water and reflection textures, releasing each slot before it is filled again. The map-sized
 * targets appear only through top_view_target. Every release leaves its slot null, so release and
 * remake calls can repeat.
 */
#include "world/scene_textures.h"

#include <cstdio>
#include <string>

#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "gui/gui.h"

gfx::texture* water_textures[water_texture_count] = {};
gfx::texture* reflection_texture = nullptr;
gfx::texture* wake_texture = nullptr;
gfx::texture* refraction_texture = nullptr;
gfx::texture* map_texture = nullptr;
gfx::texture* radar_texture = nullptr;
gfx::texture* second_map_texture = nullptr;
gfx::render_to_surface* half_size_surface = nullptr;
gfx::render_to_surface* map_surface = nullptr;
bool wake_image_blank = false;

namespace {

// For objects the cache does not hold; textures from load_texture go back through release_texture
// instead.
template <class T>
void release_slot(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}

}  // namespace

void create_render_targets() {
    if (!d3d_device)
        return;
    const gfx::viewport& vp = d3d_device->get_viewport();
    // Integer halves: a 1280 x 720 viewport gives 640 x 360, and a width of 1023 gives 511.
    const int w = static_cast<int>(vp.width / 2), h = static_cast<int>(vp.height / 2);
    // Newly made targets have unknown contents, so the wake image is no longer known to be blank.
    wake_image_blank = false;
    create_render_target(&reflection_texture, &half_size_surface, w, h);
    create_render_target(&wake_texture, &half_size_surface, w, h);
    create_render_target(&refraction_texture, &half_size_surface, w, h);
}

gfx::texture* top_view_target(gfx::texture*& slot) {
    // On failure the caller gets null whatever the slot now holds.
    if (!create_render_target(&slot, &map_surface, map_target_size, map_target_size))
        return nullptr;
    return slot;
}

void release_render_targets() {
    wake_image_blank = false;
    release_slot(half_size_surface);
    release_slot(map_surface);
    // The lazily made map targets are included; release_slot skips those never made.
    for (gfx::texture** t : {&reflection_texture, &wake_texture, &refraction_texture, &map_texture, &radar_texture,
                             &second_map_texture})
        release_slot(*t);
}

void load_wave_textures() {
    const bool lit = options.underwater_caustic && options.underwater_caustic_light;  // "Caustic Lighting"
    // texture_mipmaps is 0 while the unlit textures load and is then set to 1, not to its earlier
    // value.
    if (!lit)
        texture_mipmaps = 0;
    for (int n = 0; n < wave_texture_count; ++n) {
        release_texture(&wave_textures[n]);
        char name[32];
        // Example: n = 7 gives "waves007.jpg".
        std::snprintf(name, sizeof name, "waves%03d.jpg", n);
        std::string file = name;
        // Only a texture that loaded is lightened.
        if (load_texture(file, &wave_textures[n], 0, true) && !lit)
            lighten_texture(wave_textures[n]);
    }
    if (!lit)
        texture_mipmaps = 1;
}

void load_scene_textures() {
    create_render_targets();
    load_wave_textures();
    for (int n = 0; n < water_texture_count; ++n) {
        release_slot(water_textures[n]);
        char name[48];
        std::snprintf(name, sizeof name, "models\\water%03d.jpg", n);
        load_bump_texture(name, &water_textures[n], false, false, false);
    }
    release_texture(&reflection_map);
    std::string refmap = "refmap.jpg";
    load_texture(refmap, &reflection_map, 0, true);
}

void release_scene_textures() {
    release_render_targets();
    for (auto& t : water_textures)
        release_slot(t);
    for (auto& t : wave_textures)
        release_texture(&t);
    release_texture(&reflection_map);
}

void scene_on_device_lost(bool scene_initialized) {
    // The fonts drop their device objects even before the scene is initialized.
    if (scene_initialized)
        release_render_targets();
    gui_root.release_font_objects();
}

void scene_on_device_reset(bool scene_initialized, frame* sky_frame, frame* object_root) {
    if (scene_initialized) {
        // The targets are remade at the new viewport size, so a resize changes their dimensions.
        create_render_targets();
        if (sky_frame)
            sky_frame->update_transform();
        if (object_root)
            object_root->update_transform();
    }
    gui_root.on_resize();
}
