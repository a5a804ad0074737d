#include <algorithm>
#include <cmath>

#include "scenery/land_access.h"
#include "state/world_link.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/light.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "world/floater.h"
#include "world/sprinkle.h"

// Aiming, firing and the travel of a weapon's shell or flame. The shell is
// registered with the land while it flies, so the land moves it by its
// velocity (own axes, m/s) every frame; this step sets that velocity and
// turns it.

namespace {

constexpr float gravity = 9.81f;
constexpr float impact_fade_intensity = 5.0f;
constexpr int32_t flame_hits_per_effect = 10;
enum : int { sound_fire = 0, sound_flight = 1, sound_explode = 2 };

// Sea level and ground under a point: the floaters' surroundings, else the
// open sea (sea level 0 over a deep bed).
float sea_level_at(float x, float z) {
    if (floater_surroundings* s = floater::surroundings)
        return s->sea_height(x, z);
    return 0.0f;
}
bool below_ground(const vec3& p) {
    if (floater_surroundings* s = floater::surroundings)
        return p.y < s->ground_height(p.x, p.z);
    return false;
}

// Elevation that carries a shell of muzzle speed v over distance r on flat
// ground, with the gravity a frame applies per simulated second
// (9.81 / time scale). 0 without a speed.
float ballistic_pitch(float r, float v) {
    const float d = 2.0f * v * v * time_scale;
    return d > 0.0f && std::isfinite(d) ? r * gravity / d : 0.0f;
}

bool finite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void set_origin(mat4& m, const vec3& p) {
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
}

}  // namespace

void weapon::update(bool correct) {
    if (!target || !base)
        return;
    // The turn needs the time scale; frozen, the weapon keeps its aim.
    if (!(time_scale > 0.0f))
        return;
    // 1. The target in the base's axes.
    vec3 o;
    base->to_local(target, &o);
    if (!finite(o))
        return;
    const float r = vec3_length(o);
    aim_offset = o;
    // 2. Yaw: the turret turns its forward axis toward the target.
    target_yaw = std::atan2(-o.x, o.z);
    // 3. Pitch: a guided weapon points straight at the target (a target
    // above asks the barrel up); the others take the ballistic elevation.
    if (guided)
        target_pitch = std::atan2(o.y, std::sqrt(o.x * o.x + o.z * o.z));
    else
        target_pitch = ballistic_pitch(r, muzzle_speed);
    // 4. The miss of the last shell, from its impact point (the shell still
    // lies there, along its flight): where the impact lay from the target,
    // in the shell's axes. Right of the target turns the turret left, beyond
    // it lowers the barrel.
    if (correct && !guided && shell && r > 0.0f) {
        vec3 t;
        shell->to_local(target, &t);
        const vec3 miss = t * -1.0f;
        if (finite(miss)) {
            target_yaw += std::atan2(miss.x, r);
            target_pitch -= ballistic_pitch(miss.z, muzzle_speed);
        }
    }
}

void weapon::fire(float extra_speed) {
    if (launched || !base)
        return;
    if (!std::isfinite(extra_speed))
        extra_speed = 0.0f;
    const float launch_speed = muzzle_speed + extra_speed;
    if (flame_weapon) {
        if (trail ? !trail->firing : !flaming) {
            // Unless the flame already burns: its light and the emitter.
            if (!flame_light && barrel)
                create_light(barrel, &flame_light);
            if (flame_light) {
                flame_light->enabled = true;
                flame_light->set_color(1.0f, 1.0f, 0.5f);
                flame_light->set_range(10.0f, 10.0f);
            }
            if (trail) {
                trail->speed = launch_speed;
                trail->firing = 1;
            }
        }
        flaming = 1;
    } else {
        if (!shell || !barrel)
            return;
        if (!flash_light)
            create_light(shell, &flash_light);
        if (flash_light) {
            flash_light->enabled = true;
            flash_light->set_color(1.0f, 1.0f, 0.5f);
            flash_light->set_range(100.0f, 25.0f);
        }
        sound_play_from_start(sounds[sound_fire].buffer);
        sound_play_looping(sounds[sound_flight].buffer);
        // At the muzzle, along the barrel, then free in the world with its
        // world placement.
        if (shell->parent != barrel)
            barrel->add_child(shell);
        shell->enabled = true;
        shell->reset_transform();
        shell->set_position(muzzle_offset.x, muzzle_offset.y, muzzle_offset.z);
        shell->set_velocity(0.0f, 0.0f, launch_speed);
        // The placement is made afresh down the whole chain from the
        // boat's root frame: a world matrix kept from before the world was
        // re-centred under the boat would put the shell kilometres away.
        frame* root = barrel;
        while (root->parent)
            root = root->parent;
        root->update_transform();
        const mat4 placed = shell->world;
        shell->detach();
        shell->local = placed;
        shell->update_transform();
        register_land_object(shell);
        // The trail starts afresh at the muzzle: its frame there, the
        // emitter on the shell.
        if (trail) {
            const vec3 muzzle = shell->world_position();
            trail->set_position(muzzle.x, muzzle.y, muzzle.z);
            trail->emitter = placed;
            trail->offset = trail->previous_offset = {};
            trail->park();
        }
        launched = 1;
    }
    timed_out = splashed = hit_ground = hit_object = 0;
    shell_stepped = 0;
    travel_time = 0.0f;
    speed = launch_speed;
}

void weapon::set_aim(float yaw, float pitch) {
    if (std::isfinite(yaw)) {
        turret_yaw = target_yaw = yaw;
        if (turret && !fixed_turret)
            turret->set_orientation(-turret_yaw, 0.0f, 0.0f);
    }
    if (std::isfinite(pitch)) {
        barrel_pitch = target_pitch = pitch;
        if (barrel && !fixed_barrel)
            barrel->set_orientation(0.0f, -barrel_pitch, 0.0f);
    }
}

void weapon::step() {
    const float k = 2.0f * smoothed_step;
    if (turret && !fixed_turret) {
        turret_yaw += (target_yaw - turret_yaw) * k;
        turret->set_orientation(-turret_yaw, 0.0f, 0.0f);
    }
    if (barrel && !fixed_barrel) {
        barrel_pitch += (target_pitch - barrel_pitch) * k;
        barrel->set_orientation(0.0f, -barrel_pitch, 0.0f);
    }
    if (flame_weapon)
        step_flame();
    else
        step_shell();
}

void weapon::step_shell() {
    if (!shell)
        return;
    const float dt = smoothed_step;
    if (impact_shown) {
        // 1. The impact effect fades; when it has cooled the shell goes
        // back in the barrel. Without an effect it ends at once.
        float intensity = 0.0f;
        if (impact) {
            impact->advance();
            intensity = impact->heat;
        }
        if (intensity < impact_fade_intensity) {
            if (flash_light)
                flash_light->enabled = false;
            if (launched) {
                unregister_land_object(shell);
                if (barrel)
                    barrel->add_child(shell);
                shell->reset_transform();
                shell->set_position(muzzle_offset.x, muzzle_offset.y, muzzle_offset.z);
            }
            shell->set_velocity(0.0f, 0.0f, 0.0f);
            shell->enabled = true;
            launched = 0;
            impact_shown = 0;
        } else if (flash_light) {
            const float c = std::max(0.0f, intensity * 0.0035f - daylight_color[1]);
            flash_light->set_color(c, c, c * 0.5f);
            flash_light->set_range(2500.0f, 5.0f);
        }
        return;
    }
    if (!launched)
        return;

    // 1. The trail follows the shell, its origin back by the shell's
    // move of one step, and lays its puffs behind it.
    if (trail) {
        // Unit axes: the boat's scale must not stretch the trail's spacing.
        mat4 m = shell->world;
        for (int r = 0; r < 3; ++r) {
            const vec3 a = vec3_normalize({m.m[r][0], m.m[r][1], m.m[r][2]});
            m.m[r][0] = a.x;
            m.m[r][1] = a.y;
            m.m[r][2] = a.z;
        }
        const vec3 forward = {m.m[2][0], m.m[2][1], m.m[2][2]};
        set_origin(m, shell->world_position() - forward * (speed * sim_step));
        trail->emitter = m;
        trail->spawn(1.0f);
    }
    // 2. Drag, ten-thousand-fold heavier in water.
    const vec3 at = shell->world_position();
    const float sea = sea_level_at(at.x, at.z);
    const bool under_water = sea > at.y;
    drag_factor = speed * speed * (under_water ? 500.0f : 0.6f);
    drag_force = drag_factor * drag_coefficient * area;
    const float m = std::max(mass, 1.0f);
    // 3. Thrust only while it burns and the shell is in its medium.
    const bool in_medium = surface_weapon ? !under_water : under_water;
    if (travel_time <= propulsion_time && in_medium)
        speed += (thrust - drag_force) * sim_step / m;
    else
        speed -= drag_force * sim_step / m;
    if (!std::isfinite(speed))
        speed = 0.0f;

    if (guided && in_medium) {
        // 4. Homing: turns toward the target within its limit; a target more
        // than 1 rad off the nose is lost.
        yaw_error = pitch_error = 0.0f;
        if (target) {
            vec3 d;
            shell->to_local(target, &d);
            // The target's angles off the nose, sideways and up: a target
            // abeam or astern is more than 1 rad off.
            const float across = std::sqrt(d.x * d.x + d.z * d.z);
            if (finite(d) && (across > 0.0f || d.y != 0.0f)) {
                yaw_error = std::atan2(d.x, d.z);
                pitch_error = std::atan2(-d.y, across);
            }
            if (std::fabs(yaw_error) > 1.0f || std::fabs(pitch_error) > 1.0f) {
                target = nullptr;
                yaw_error = pitch_error = 0.0f;
            }
        }
        const float limit = std::min(thrust, 15.0f * drag_force) * dt / std::max(m, m * speed);
        if (limit > 0.0f && std::isfinite(limit)) {
            const float yaw_turn = std::clamp(4.0f * yaw_error, -limit, limit);
            const float pitch_turn = std::clamp(4.0f * pitch_error, -limit, limit);
            shell->rotate(yaw_turn, pitch_turn, 0.0f);
        }
    } else if (!under_water) {
        // 5. Ballistic flight: gravity bends the path.
        const vec3 forward = vec3_normalize({shell->world.m[2][0], shell->world.m[2][1], shell->world.m[2][2]});
        vec3 v = forward * speed;
        v.y -= gravity * dt;
        speed = vec3_length(v);
        shell_pitch = std::asin(std::clamp(v.y / std::max(1.0f, speed), -1.0f, 1.0f));
        shell_heading = std::atan2(v.x, v.z);
        const vec3 p = shell->world_position();
        shell->set_orientation(shell_heading, -shell_pitch, 0.0f);
        shell->set_position(p.x, p.y, p.z);
    }
    // 6. The land moves it by this velocity.
    velocity = {0.0f, 0.0f, speed};
    shell->set_velocity(0.0f, 0.0f, speed);
    travel_time += dt;

    // 7. How the flight ends.
    timed_out = travel_time > max_travel_time ? 1 : 0;
    splashed = surface_weapon && under_water ? 1 : 0;
    // A long step carries a falling shell well under the surface: the
    // splash is where its path crossed the water, and only a bed above
    // that point is a ground hit.
    vec3 end = at;
    // (A step much longer than the shell's flight is a shift of the world
    // under it, not a flight: no crossing is looked for then.)
    const vec3 moved = at - last_shell_position;
    const float reach = 2.0f * std::max(speed, muzzle_speed) * dt + 5.0f;
    if (splashed && shell_stepped && vec3_length(moved) <= reach) {
        const vec3 p0 = last_shell_position;
        const float above = p0.y - sea_level_at(p0.x, p0.z), below = at.y - sea;
        if (above >= 0.0f && above - below > 0.0f) {
            const float t = above / (above - below);
            end = p0 + (at - p0) * t;
        }
    }
    hit_ground = below_ground(end) ? 1 : 0;
    hit_object = register_weapon_hit(shell, owner_index ? *owner_index : -1, speed * sim_step, 25) ? 1 : 0;
    last_shell_position = at;
    shell_stepped = 1;
    if (!timed_out && !splashed && !hit_ground && !hit_object)
        return;

    // 8. The impact.
    if (target)
        update(true);
    impact_point = end;
    shell->enabled = false;
    shell->set_velocity(0.0f, 0.0f, 0.0f);
    // The trail stops; the impact effect starts at the impact point: a
    // splash in the water, else an explosion, and ground and object hits
    // leave a burning smoke on the land.
    if (trail)
        trail->park();
    if (impact) {
        impact->set_position(end.x, end.y, end.z);
        if (splashed)
            impact->emit();
        else
            impact->reset();
    }
    if (!splashed && (hit_ground || hit_object))
        add_smoke(end.x, end.y, end.z, 1);
    impact_shown = 1;
    sound_play_from_start(sounds[sound_explode].buffer);
    sound_stop(sounds[sound_flight].buffer);
}

void weapon::step_flame() {
    const float dt = smoothed_step;
    if (flaming) {
        // 1. The flame leaves the muzzle along the barrel; a new burst plays
        // the fire sound and lights the flame light.
        if (trail && barrel) {
            mat4 m = barrel->world;
            set_origin(m, vec3_transform_coord(muzzle_offset, barrel->world));
            trail->emitter = m;
            trail->advance_ballistic();
            if (trail->spawned) {
                trail->spawned = 0;
                sound_play_from_start(sounds[sound_fire].buffer);
                if (flame_light)
                    flame_light->enabled = true;
                light_timer = 0.0f;
            }
        }
        if (light_timer > propulsion_time && flame_light)
            flame_light->enabled = false;
        if (travel_time > propulsion_time && trail)
            trail->firing = 0;
        if (travel_time > max_travel_time) {
            // Flaming ends; the flame's particles are cleared.
            flaming = 0;
            if (flame_light)
                flame_light->enabled = false;
            if (trail) {
                trail->firing = 0;
                trail->count = 0;
            }
        } else {
            travel_time += dt;
            light_timer += dt;
            // 2. The flying particles meet water, ground or something to burn.
            if (trail)
                burn_particles();
        }
    }
    // 3. The impact effect fades.
    if (impact_shown) {
        if (impact)
            impact->advance();
        if (!impact || impact->heat < impact_fade_intensity)
            impact_shown = 0;
    }
}

void weapon::burn_particles() {
    const int n = std::clamp(trail->count, 0, sprinkle::max_flames);
    if (n == 0)
        return;
    const vec3 origin = trail->world_position();
    frame probe;  // stands at each particle in turn
    for (int i = 0; i < n; ++i) {
        if (trail->state[i] != 0)
            continue;
        const vec3 p = origin + trail->position[i];
        if (!finite(p))
            continue;
        probe.set_position(p.x, p.y, p.z);
        if (register_weapon_hit(&probe, owner_index ? *owner_index : -1, speed * sim_step, 1)) {
            if (!impact_shown) {
                // Every tenth hit bursts into an explosion and leaves a fire.
                if (++hit_counter >= flame_hits_per_effect) {
                    if (impact) {
                        impact->set_position(p.x, p.y, p.z);
                        impact->reset();
                    }
                    add_smoke(p.x, p.y, p.z, 1);
                    hit_counter = 0;
                    impact_shown = 1;
                    impact_point = p;
                    sound_play_from_start(sounds[sound_explode].buffer);
                } else {
                    sound_play(sounds[sound_explode].buffer);
                }
            }
            // It sticks where it hit, a half step back.
            trail->state[i] = 3;
            trail->position[i] = trail->position[i] - trail->velocity[i] * (0.5f * sim_step);
            trail->velocity[i] = {};
            continue;
        }
        const float sea = sea_level_at(p.x, p.z);
        if (sea > p.y) {
            // It floats on the water.
            trail->state[i] = 1;
            trail->position[i].y = sea - origin.y;
            trail->velocity[i].y = 0.0f;
            continue;
        }
        if (floater_surroundings* s = floater::surroundings) {
            const float ground = s->ground_height(p.x, p.z);
            if (p.y < ground) {
                // It burns on the ground.
                trail->state[i] = 2;
                trail->position[i].y = ground - origin.y;
                trail->velocity[i].y = 0.0f;
            }
        }
    }
}

void weapon::update_sound() {
    const float dt = smoothed_step > 0.0f ? smoothed_step : 1.0f;
    const vec3 eye = main_camera.world_position();
    auto place = [&](sound_buffer* b, const vec3& p, const vec3& moved) {
        if (!b)
            return;
        sound_set_position(b, p.x - eye.x, p.y - eye.y, p.z - eye.z);
        sound_set_velocity(b, moved.x / dt, moved.y / dt, moved.z / dt);
    };
    if (base)
        place(sounds[sound_fire].buffer, base->world_position(), base->displacement);
    if (shell)
        place(sounds[sound_flight].buffer, shell->world_position(), shell->displacement);
    place(sounds[sound_explode].buffer, impact_point, {});
}
