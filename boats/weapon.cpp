/*
 * Sets up a weapon from its folder. load_config resets the config fields to defaults and then
 * reads eighteen numbers by position. load builds the mesh chain base, turret, barrel and shell
 * under the owner frame, then makes the impact and trail effects and the three sounds. release
 * undoes this, unregistering objects from the land before their frames are freed, and both load
 * and the destructor call it. Because load releases first, a weapon can be loaded again, and a
 * failed load leaves it empty. Every folder path goes through folder_file's name check.
 */
#include "boats/weapon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scenery/land_access.h"
#include "boats/cfg_text.h"
#include "core/log.h"
#include "devices/sound.h"
#include "graphics/light.h"
#include "graphics/mesh.h"
#include "graphics/release_frame.h"
#include "platform/files.h"
#include "platform/text.h"
#include "world/sprinkle.h"

const char* const weapon_sound_files[weapon_sound_count] = {"fire.wav", "flight.wav", "explode.wav"};
const float weapon_sound_min_distance[weapon_sound_count] = {100.0f, 100.0f, 250.0f};

namespace {
// A weapon.cfg is a few hundred bytes; anything near this is not one.
constexpr size_t weapon_config_max_bytes = 1u << 20;
}  // namespace

// Examples: a rate of 20 gives 50 ms, and a rate of 2000 gives 0.5, which is raised to 1. A rate
// of 0.0001 gives 10,000,000, which is capped at one hour. The negated comparison also sends NaN
// to 1.
int32_t flame_interval_ms(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return 1;
    const double ms = std::floor(1000.0 / static_cast<double>(rate));
    if (ms < 1.0)
        return 1;
    if (ms > 3600000.0)
        return 3600000;
    return static_cast<int32_t>(ms);
}

weapon::weapon() {
    set_config_defaults();
}

weapon::~weapon() {
    release();
}

void weapon::set_config_defaults() {
    surface_weapon = 1;
    fixed_turret = 0;
    fixed_barrel = 0;
    guided = 0;
    mass = 10.0f;
    drag_coefficient = 0.01f;
    area = 1.0f;
    thrust = 0;
    propulsion_time = 0;
    max_travel_time = 5.0f;
    muzzle_speed = 50.0f;
    muzzle_offset = {};
    turret_yaw = 0;
    barrel_pitch = 0;
    flame_rate = 0;
    flame_spread = 0.5f;
}

std::string weapon::folder_file(std::string_view file) const {
    // The name must pass the file-name check within its buffer less the terminator. Otherwise the
    // result is an empty string, which load_config treats as a missing file.
    if (!plat::is_safe_name(name, sizeof name - 1)) {
        log_printf("Weapon name \"%s\" is not a folder name: %.*s not used", name, static_cast<int>(file.size()),
                   file.data());
        return {};
    }
    std::string p = "weapons\\";
    p += name;
    p += '\\';
    p += file;
    return p;
}

bool weapon::load_config() {
    // Starting from defaults means a value that the file omits or spoils comes from the defaults,
    // not from an earlier load.
    set_config_defaults();
    const std::string path = folder_file("weapon.cfg");
    if (path.empty() || !plat::file_exists(path))
        return false;
    std::string text;
    if (!boat_text::read_text(path, text, weapon_config_max_bytes))
        return false;

    // The array is seeded in file order. Slots 1–3 (fixed turret, fixed barrel, guided) and 11–13
    // (the muzzle offset) start at 0.
    float v[weapon_config_values] = {
        surface_weapon ? 1.0f : 0.0f, 0, 0, 0, mass, drag_coefficient, area, thrust, propulsion_time,
        max_travel_time, muzzle_speed, 0, 0, 0, turret_yaw, barrel_pitch, flame_rate, flame_spread};
    plat::token_reader in(text);
    std::string tok;
    int bad = 0;
    for (int i = 0; i < weapon_config_values; ++i) {
        if (!in.next(tok))
            break;  // a short file: the rest keep their defaults
        // The label is skipped even after a bad value, so each value must start its own line.
        in.rest_of_line();  // the label
        double d = 0;
        // The magnitude bound keeps the value inside float range, so the cast below cannot
        // overflow.
        if (!plat::parse_f64(tok, d) || !std::isfinite(d) || std::fabs(d) > 3.0e38) {
            // Only the first four bad values are logged; any later ones keep their defaults
            // silently.
            if (bad++ < 4)
                log_printf("%s: value %d is not a number, default kept", path.c_str(), i + 1);
            continue;
        }
        v[i] = static_cast<float>(d);
    }
    // The flags are on only for values above 0; zero and negative values turn them off.
    surface_weapon = v[0] > 0 ? 1 : 0;
    fixed_turret = v[1] > 0 ? 1 : 0;
    fixed_barrel = v[2] > 0 ? 1 : 0;
    guided = v[3] > 0 ? 1 : 0;
    mass = v[4];
    drag_coefficient = v[5];
    area = v[6];
    thrust = v[7];
    propulsion_time = v[8];
    max_travel_time = v[9];
    muzzle_speed = v[10];
    muzzle_offset = vec3(v[11], v[12], v[13]);
    turret_yaw = v[14];
    barrel_pitch = v[15];
    flame_rate = v[16];
    flame_spread = v[17];
    // flame_weapon is not read from the file; a positive flame rate sets it.
    flame_weapon = flame_rate > 0.0f ? 1 : 0;
    return true;
}

bool weapon::find_sound(std::string& file) const {
    if (!plat::is_safe_name(file, 120))
        return false;
    // With an unsafe weapon name the first two candidates stay empty and are skipped, so only the
    // shared sounds folder is tried.
    std::string candidates[3];
    if (plat::is_safe_name(name, sizeof name - 1)) {
        candidates[0] = std::string("weapons\\") + name + "\\" + file;
        candidates[1] = std::string("weapons\\") + name + "\\sounds\\" + file;
    }
    candidates[2] = "sounds\\" + file;
    for (const std::string& c : candidates) {
        if (!c.empty() && plat::file_exists(c)) {
            file = c;
            return true;
        }
    }
    return false;
}

bool weapon::load_sound(const char* file, int slot, float min_distance) {
    if (slot < 0 || slot >= weapon_sound_count || !file)
        return false;
    // The old buffer is freed and the slot cleared before the search, so a failed search leaves
    // the slot silent with an empty file.
    sound_release(&sounds[slot].buffer);
    sounds[slot] = weapon_sound{};
    std::string path = file;
    if (!find_sound(path)) {
        log_printf("Failed to load %s", file);
        return false;
    }
    // Without a sound device the slot keeps its file and stays silent.
    if (sound_ready && !sound_load_wav(path.c_str(), &sounds[slot].buffer))
        log_printf("Failed to load %s", path.c_str());
    // The path and minimum distance are recorded even when no buffer was made.
    sound_set_min_distance(sounds[slot].buffer, min_distance);
    sounds[slot].file = path;
    sounds[slot].min_distance = min_distance;
    return true;
}

void weapon::set_volume() {
    for (weapon_sound& s : sounds)
        sound_set_volume(s.buffer, general_volume);
}

bool weapon::load(frame* owner_frame) {
    // owner is set only after the config has been read.
    release();
    if (!owner_frame || !load_config())
        return false;
    owner = owner_frame;

    // Base under the owner, turret under the base, barrel under the turret,
    // shell under the barrel. Each model is loaded before the next part is
    // hung under it (loading a mesh releases its children).
    mesh** parts[4] = {&base, &turret, &barrel, &shell};
    static const char* const files[4] = {"base.x", "turret.x", "barrel.x", "shell.x"};
    frame* parent = owner;
    for (int i = 0; i < 4; ++i) {
        // On a failed creation, release frees the parts made so far.
        if (create_mesh(parent, parts[i]) != plat::ok) {
            log_printf("Weapon %s: out of memory", name);
            release();
            return false;
        }
        std::string p = folder_file(files[i]);
        (*parts[i])->load(p);
        parent = *parts[i];
    }
    // The base sits at the mount position and the shell at the muzzle offset in the barrel's axes.
    base->set_position(mount_position.x, mount_position.y, mount_position.z);
    shell->set_position(muzzle_offset.x, muzzle_offset.y, muzzle_offset.z);
    turret->set_orientation(turret_yaw, 0, 0);
    barrel->set_orientation(0, barrel_pitch, 0);
    // Only the base is registered here, and release unregisters it.
    register_land_object(base);

    // The impact effect: an explosion or a splash of smoke puffs.
    if (create_sprinkle(&impact) == plat::ok && impact) {
        impact->burst = 1;
        impact->count = 255;
        impact->spread = 25.0f;
        impact->size = 1.5f;
        impact->load("smoke.bmp");
        register_land_object(impact);
    } else {
        log_printf("Weapon %s: out of memory (impact effect)", name);
    }

    // The trail: the flame of a flame weapon, else the shell's smoke trail.
    if (create_sprinkle(&trail) == plat::ok && trail) {
        // A flame trail starts with no particles and spaces its particles by the flame rate; a
        // rate of 20 gives 50 ms.
        if (flame_weapon) {
            trail->flame = 1;
            trail->count = 0;
            trail->size = flame_spread;
            trail->speed = muzzle_speed;
            trail->interval = flame_interval_ms(flame_rate);
            // The flame, splash and blast pictures of the weapon's folder.
            const std::string flame_file = folder_file("flame.bmp");
            trail->load(flame_file.c_str());
        } else {
            trail->trail = 1;
            trail->count = 255;
            trail->per_step_count = 5;
            trail->spread = 0.5f;
            trail->size = 1.0f;
            trail->load("smoke.bmp");
        }
        register_land_object(trail);
    } else {
        log_printf("Weapon %s: out of memory (trail effect)", name);
    }
    // A flame weapon launches no shell.
    if (flame_weapon)
        release_frame(&shell);

    // A sound that fails to load does not fail the weapon's load.
    for (int i = 0; i < weapon_sound_count; ++i)
        load_sound(weapon_sound_files[i], i, weapon_sound_min_distance[i]);
    set_volume();

    travel_time = 0;
    // Mass is held at 1 kg or more because step_shell divides by it.
    mass = std::max(mass, 1.0f);
    target_yaw = 0;
    target_pitch = 0;
    target = nullptr;
    return true;
}

void weapon::release() {
    if (base) {
        unregister_land_object(base);
        // The base owns the turret, the barrel and (unless launched) the
        // shell.
        if (shell && shell->parent == barrel)
            shell = nullptr;
        release_frame(&base);
    }
    base = turret = barrel = nullptr;
    // A shell that is not under the barrel was detached by fire and registered with the land, so
    // it leaves the land's list first.
    if (shell) {
        // A shell in flight hangs in the world, not under the barrel.
        unregister_land_object(shell);
        release_frame(&shell);
    }
    shell = nullptr;
    // The lights are only forgotten here; fire creates them under the barrel or the shell.
    flame_light = flash_light = nullptr;
    for (weapon_sound& s : sounds) {
        sound_release(&s.buffer);
        s = weapon_sound{};
    }
    // Both effects leave the land's list.
    for (sprinkle** e : {&trail, &impact}) {
        if (*e) {
            unregister_land_object(*e);
            release_frame(e);
        }
    }
    owner = nullptr;
    // The state flags are cleared so a later load starts idle.
    launched = impact_shown = flaming = 0;
    hit_counter = 0;
}
