#include "scene/scene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "state/program_state.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/netplay_flags.h"
#include "graphics/mesh.h"
#include "gui/gui.h"
#include "platform/files.h"
#include "platform/text.h"
#include "world/floater.h"

// What a shell hit: the boats near it (whose crews may fight back), else
// the scenery's objects; and the switch to another scenery.

namespace {

// Scenery objects this large or larger (world radius, m) are hit but take
// no damage.
constexpr float indestructible_radius = 150.0f;
// The delay from the declaration of war to a crew's first answer (ms).
constexpr uint32_t fight_delay_ms = 3000;

int32_t add_damage(int32_t have, int32_t add) {
    const int64_t sum = static_cast<int64_t>(have) + add;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Boat b's crew answers the fire of the boat whose eye is target.
void fight_back(boat& b, frame* target) {
    b.select_next_station(true);
    b.set_station_target(target, true);
    b.sound_horn();
    std::snprintf(status_text, sizeof status_text, "%.40s declared war", b.name);
    if (const weapon* w = b.current_station_weapon()) {
        b.fight_timer_ms = tick_ms + fight_delay_ms;
        b.fight_state = w->flame_weapon ? 30 : w->guided ? 1 : 3;
    }
}

// The shell strictly inside the hull's box, in the hull's own axes.
bool inside_hull_box(boat& b, const vec3& shell_position) {
    if (!b.hull_mesh)
        return false;
    const vec3 p = vec3_transform_coord(shell_position, b.hull_mesh->inverse_world());
    return p.x > b.hull_min.x && p.x < b.hull_max.x && p.y > b.hull_min.y && p.y < b.hull_max.y &&
           p.z > b.hull_min.z && p.z < b.hull_max.z;
}

}  // namespace

bool scene::register_hit(frame* shell, int32_t shooter, int32_t damage) {
    if (!shell)
        return false;
    const vec3 s = shell->world_position();
    const int32_t count = std::clamp(boat_count, 0, scene_max_boats);
    // The shooter's eye, which a crew that fights back aims at; a shooter
    // outside the list (or an empty slot) has none.
    frame* shooter_eye = nullptr;
    if (shooter >= 0 && shooter < count && boats[shooter])
        shooter_eye = boats[shooter]->eye_frame;
    for (int32_t i = 0; i < count; ++i) {
        boat* b = boats[i];
        if (i == shooter || !b || !b->body_frame)
            continue;
        const vec3 offset = b->body_frame->world_position() - s;
        const float d = vec3_length(offset);
        const float r = b->body_frame->world_radius;
        if (d < 5.0f * r && b->store_count > 0 && !b->is_own && !netplay_flags.session_active &&
            b->fight_state == 0 && b->fight_threshold > static_cast<float>(b->damage_points) && shooter_eye)
            fight_back(*b, shooter_eye);
        if (!(d < 2.0f * r))
            continue;
        if (!(d < 10.0f) && !inside_hull_box(*b, s))
            continue;
        b->damage_points = add_damage(b->damage_points, damage);
        if (static_cast<float>(b->damage_points) > b->hull_size) {
            b->sound_horn();
            b->start_sinking();
            std::snprintf(status_text, sizeof status_text, "%.40s [%d] is sinking !", b->name, i);
        }
        last_hit = b->hull_mesh ? static_cast<frame*>(b->hull_mesh) : b->model_frame;
        return true;
    }
    mesh* hit = nullptr;
    if (land.tiles_root && land.tiles_root->hit_frame(shell, &hit) && hit) {
        if (hit->world_radius > 0.0f && hit->world_radius < indestructible_radius) {
            hit->hit_count = add_damage(hit->hit_count, damage);
            if (static_cast<float>(hit->hit_count) > hit->world_radius)
                hit->remove_request = true;
        }
        last_hit = hit;
        return true;
    }
    last_hit = nullptr;
    return false;
}

void scene::set_scenery(const char* name) {
    if (name) {
        // The name becomes part of the scenery's paths.
        if (!plat::is_safe_name(name, scenery_name_capacity - 1)) {
            log_printf("A scenery name that cannot be a folder name was refused");
            return;
        }
        plat::copy_bounded(current_scenery, name);
    }
    begin_busy(static_cast<uint32_t>(-1));
    std::string problem;
    if (!land.read_config(&problem) && !problem.empty())
        post_notice("Scenery %s could not be loaded: %s - open sea used instead", current_scenery, problem.c_str());
    land.load_textures();
    land.load_radio();
    land.update_textures();
    land.load_tile_objects();
    rocks.scatter();
    plants.scatter();
    end_busy();
}
