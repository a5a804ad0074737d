/*
 * Loads and moves one wild animal around the camera. load releases everything first. It then reads
 * animal.cfg through read_animal_cfg, draws the random start values and builds either an animated
 * hierarchy or a two-pose mesh set under the root frame `body`. After that it places the animal,
 * loads its call and tries to bind the folder's motion library. update runs the library whenever
 * the library handle, its motion record and its update function are all set, and the built-in
 * homing motion otherwise. Both paths set the frame's orientation and position and drive the pose
 * blend or the hierarchy time. update_sound then places the call relative to the camera.
 */
#include "boats/animal.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "scenery/land_access.h"
#include "state/weather_state.h"
#include "world/sea_access.h"
#include "boats/cfg_text.h"
#include "core/clock.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "graphics/release_frame.h"
#include "graphics/render_state.h"
#include "graphics/shierarchy.h"
#include "platform/crand.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/text.h"
#include "scenery/array.h"

// Gives null instead of throwing when allocation fails; make_animal points here until something
// replaces it.
animal* new_animal() { return new (std::nothrow) animal; }
animal_maker make_animal = new_animal;

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float two_pi = 6.28318530717959f;

// 0 when the world gives no sea-level pointer.
float sea_level() {
    const float* p = get_sea_level_ptr();
    return p ? *p : 0.0f;
}

// Every random start value and every later re-draw comes from here, so the order of the calls in
// load and update_builtin decides which draw each value takes.
float draw() { return static_cast<float>(crt::rand_unit()); }

// The sky's night flag: the sun below the horizon (the sky sets it each
// frame from the sun's position).
uint8_t night_flag() { return sun_below_horizon ? 1 : 0; }

uint8_t precipitation_flag() { return precipitation_active; }

// A relative path; load passes the cfg, sound and library paths through plat::resolve_path, and
// the model paths go to the loaders as they are.
std::string folder_file(const char* folder, const char* file) {
    return std::string("animals/") + folder + "/" + file;
}

// Brings v into [-r, r] by whole steps of 2r (one step while the camera
// moves smoothly; more after a jump of the camera).
float fold(float v, float r) {
    // A value already inside, or NaN (the comparison fails), comes back unchanged.
    if (!(std::fabs(v) > r))
        return v;
    // Example: v = 1200, r = 500 gives floor(1700 / 1000) = 1, so v = 1200 - 1000 = 200.
    v -= 2.0f * r * std::floor((v + r) / (2.0f * r));
    return std::clamp(v, -r, r);
}

// phase advanced and brought back into [0, period) by as many periods as
// needed.
float wrap_period(float phase, float period) {
    // A non-positive or NaN period, or a non-finite phase, gives 0.
    if (!(period > 0.0f) || !std::isfinite(phase))
        return 0.0f;
    // A phase equal to period is kept. Example: phase 7.0 with period 2π (6.283) gives
    // floor(1.114) = 1, so the phase becomes 0.717.
    if (phase > period || phase < 0.0f)
        phase -= period * std::floor(phase / period);
    return phase;
}

}  // namespace

// Only one turn is taken off. For example, 4.0 becomes -2.283, while 10.0 becomes 3.717, which is
// still above pi.
float wrap_angle(float a) {
    if (a > pi)
        a -= two_pi;
    else if (a < -pi)
        a += two_pi;
    return a;
}

// Pose 1's weight is 0.5 at phi = 0, 0 at π/2, 0.5 at π and 1 at 3π/2, so one turn of phase swings
// the mesh between the poses.
float pose_weight(float phi) { return (1.0f - std::sin(phi)) * 0.5f; }

int32_t read_animal_cfg(std::string_view text, animal& a, const char* path) {
    struct key_field {
        const char* key;
        float animal::*field;
    };
    // Float fields only; [night] is handled apart because it is a uint8_t.
    static const key_field keys[] = {
        {"[fps]", &animal::fps},
        {"[min_vel]", &animal::min_vel},
        {"[max_vel]", &animal::max_vel},
        {"[homing_constant]", &animal::homing_constant},
        {"[min_angle_flap]", &animal::min_angle_flap},
        {"[min_alt]", &animal::min_alt},
        {"[max_alt]", &animal::max_alt},
        {"[rmax]", &animal::rmax},
        {"[rmin]", &animal::rmin},
        {"[change_time]", &animal::change_time},
    };
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    size_t pos = 0;
    int32_t records = 0;
    while (true) {
        // The number: the next token, wherever it stands.
        while (pos < text.size() && is_space(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        size_t end = pos;
        while (end < text.size() && !is_space(text[end]))
            ++end;
        const std::string_view number = text.substr(pos, end - pos);
        pos = end;
        // The key: the first word of the rest of the line.
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r'))
            ++pos;
        end = pos;
        while (end < text.size() && !is_space(text[end]))
            ++end;
        const std::string_view key = text.substr(pos, end - pos);
        // Whatever follows the key on its line is ignored.
        while (end < text.size() && text[end] != '\n')
            ++end;
        pos = end;
        const float v = boat_text::to_float(number);
        // A number without a key ends the reading when it is 0, and is passed over otherwise.
        if (key.empty()) {
            if (v == 0.0f)
                break;
            continue;
        }
        // A number too large for a float reads as 0 there; look at it again.
        const double wide = std::strtod(std::string(number).c_str(), nullptr);
        // 3.0e38 lies just under the float maximum (about 3.4e38).
        if (!std::isfinite(wide) || std::fabs(wide) > 3.0e38) {
            log_printf("%s: %.*s skipped, its value is not a number\n", path, static_cast<int>(key.size()),
                       key.data());
            continue;
        }
        // The count includes unknown keys and a refused [rmax], since both come after this point.
        ++records;
        if (key == "[night]") {
            a.night = v != 0.0f ? 1 : 0;
            continue;
        }
        for (const key_field& k : keys) {
            if (key != k.key)
                continue;
            // rmax is the half-side of the square and the placement radius. NaN never gets here,
            // because the check above has already skipped it.
            if (k.field == &animal::rmax && !(v > 0.0f)) {
                log_printf("%s: [rmax] %g skipped, it must be positive\n", path, static_cast<double>(v));
                break;
            }
            a.*k.field = v;
            break;
        }
    }
    return records;
}

animal::animal() = default;

animal::~animal() { release(); }

// The body is unregistered from the land before its frame goes. The display mesh and the hierarchy
// hang under it, so only their pointers are cleared. delete_fn runs while the library is still
// open, since the function lives inside it.
void animal::release() {
    if (body) {
        unregister_land_object(body);
        release_frame(&body);  // the display mesh or the hierarchy with it
    }
    display_mesh = nullptr;
    animation = nullptr;
    release_frame(&pose1);
    release_frame(&pose2);
    two_pose = 0;
    sound_release(&sound);
    if (library) {
        if (delete_fn)
            delete_fn(&motion);
        dlclose(library);
    }
    library = nullptr;
    motion = nullptr;
    create_fn = nullptr;
    delete_fn = nullptr;
    update_fn = nullptr;
}

bool animal::load(const char* new_name) {
    // A null name keeps the current name, which reloads the same folder.
    release();
    if (new_name) {
        // The name is checked with room for the field's 39 characters. A refused name also clears
        // the stored name, so a later reload with null fails at the empty-name test.
        if (!plat::is_safe_name(new_name, sizeof name - 1)) {
            // Logged without its control characters, cut to 60.
            char shown[61] = {};
            for (size_t i = 0; i < sizeof shown - 1 && new_name[i]; ++i)
                shown[i] = static_cast<unsigned char>(new_name[i]) < 0x20 || new_name[i] == 0x7f ? '?' : new_name[i];
            log_printf("Animal folder name refused: \"%s\"\n", shown);
            name[0] = 0;
            return false;
        }
        plat::copy_bounded(name, new_name);
    }
    if (!name[0])
        return false;

    // 2. The configuration.
    const std::string cfg_path = plat::resolve_path(folder_file(name, "animal.cfg"));
    const bool have_cfg = plat::file_exists(cfg_path);
    // Without animal.cfg the header defaults stand and the model still loads, but load answers
    // false. The text is read up to 1 MiB.
    if (have_cfg) {
        std::string text;
        if (boat_text::read_text(cfg_path, text, 1u << 20))
            read_animal_cfg(text, *this, cfg_path.c_str());
    }

    // 3. The random start, in this order.
    altitude = min_alt + draw() * (max_alt - min_alt);
    speed = min_vel + draw() * (max_vel - min_vel);
    underwater = max_alt < 0.0f ? 1 : 0;
    // With the default homing_constant of 0.25, a draw of 0.4 gives a gain of 0.4 × 0.25 × 0.05 =
    // 0.005.
    homing_gain = draw() * homing_constant * 0.05f;
    flap_phase = draw() * 100.0f;
    change_timer = draw() * change_time;

    // 4. The model.
    if (create_frame(nullptr, &body) != plat::ok || !body)
        return false;
    plat::copy_bounded(body->name, name);
    register_land_object(body);
    bool have_model = false;
    std::string hierarchy_path = folder_file(name, "animal_a.x");
    // A hierarchy file takes precedence; the two-pose meshes are only tried without it.
    if (find_model_file(hierarchy_path)) {
        have_model = true;
        if (create_shierarchy(body, &animation) == plat::ok && animation)
            animation->load(hierarchy_path);
    } else {
        create_mesh(body, &display_mesh);
        create_mesh_detached(&pose1);
        create_mesh_detached(&pose2);
        std::string p1 = folder_file(name, "animal1.x");
        // animal1.x is loaded twice. The drawn mesh's vertices get overwritten by each blend,
        // while the detached pose 1 keeps the originals to blend from.
        std::string p1b = p1;
        std::string p2 = folder_file(name, "animal2.x");
        const bool d = display_mesh && display_mesh->load(p1);
        const bool a = pose1 && pose1->load(p1b);
        const bool b = pose2 && pose2->load(p2);
        // If any of the three meshes fails, have_model is false, yet the meshes that did load stay
        // attached.
        two_pose = d && a && b ? 1 : 0;
        have_model = two_pose != 0;
    }
    // The model's lowest point and top relative to the root frame.
    body->update_bbox(true);
    // update_builtin reads these bounds for ground_height and the airborne test.
    model_low_ = body->box_min.y;
    model_top_ = body->box_max.y;

    // 5. Placement around the camera.
    if (have_cfg) {
        // Example: rmax 500 above water gives r = 250. Draws of 0.2 then 0.5 give z = cam.z + 50
        // and x = cam.x + 0.
        const float r = underwater ? std::min(rmax, underwater_visibility) : rmax * 0.5f;
        const vec3 cam = main_camera.world_position();
        const float z = cam.z + draw() * r;
        const float x = cam.x + (1.0f - 2.0f * draw()) * r;
        body->set_position(x, sea_level() + altitude, z);
    }

    // 6. The call.
    if (sound_ready) {
        const std::string wav = plat::resolve_path(folder_file(name, "animal.wav"));
        if (!sound_load_wav(wav.c_str(), &sound))
            log_printf("Failed to load %s\n", wav.c_str());
    }

    // 7. The motion library.
    bind_library();
    return have_cfg && have_model;
}

void animal::bind_library() {
    dead = 0;
    const std::string path = plat::resolve_path(folder_file(name, QX_ANIMAL_LIBRARY_FILE));
    if (!plat::file_exists(path)) {
        log_printf("Animal %s: no motion library, it flies by the built-in motion\n", name);
        return;
    }
    // The file itself, checked first (a copy cut short would kill the
    // program as it is mapped), never a namesake from the search path.
    std::string why;
    library = plat::open_library_file(path, why);
    if (!library) {
        log_printf("Animal %s: cannot load %s (%s), it flies by the built-in motion\n", name, path.c_str(),
                   why.c_str());
        return;
    }
    create_fn = reinterpret_cast<create_animal_fn>(dlsym(library, QX_CREATE_ANIMAL_NAME));
    update_fn = reinterpret_cast<update_animal_fn>(dlsym(library, QX_UPDATE_ANIMAL_NAME));
    delete_fn = reinterpret_cast<delete_animal_fn>(dlsym(library, QX_DELETE_ANIMAL_NAME));
    // Names the first absent symbol in the order create, update, delete.
    const char* missing = !create_fn ? QX_CREATE_ANIMAL_NAME
                          : !update_fn ? QX_UPDATE_ANIMAL_NAME
                          : !delete_fn ? QX_DELETE_ANIMAL_NAME
                                       : nullptr;
    if (missing) {
        log_printf("Animal %s: %s lacks %s, it flies by the built-in motion\n", name, path.c_str(), missing);
    } else {
        create_fn(&motion);
        if (motion) {
            const vec3 cam = main_camera.world_position();
            // The library's start x and z are offsets from the camera, and its y is used as it
            // stands.
            if (body)
                body->set_position(motion->position_x + cam.x, motion->position_y, motion->position_z + cam.z);
            return;
        }
        log_printf("Animal %s: %s gave no motion record, it flies by the built-in motion\n", name, path.c_str());
    }
    // Every failure after the open falls through to here. create_fn either never ran or gave no
    // record, so delete_fn is not called, and the cleared pointers send update to the built-in
    // motion.
    dlclose(library);
    library = nullptr;
    motion = nullptr;
    create_fn = nullptr;
    update_fn = nullptr;
    delete_fn = nullptr;
}

void animal::blend_poses(float w) {
    if (!two_pose || !display_mesh || !pose1 || !pose2 || !display_mesh->model || !pose1->model || !pose2->model)
        return;
    // Only positions change; the other vertex fields keep the display mesh's own values. Example:
    // w = 0.25 gives x = 0.25 a + 0.75 b.
    auto& out = display_mesh->model->vertices;
    const auto& a = pose1->model->vertices;
    const auto& b = pose2->model->vertices;
    const size_t n = std::min({out.size(), a.size(), b.size()});
    const float u = 1.0f - w;
    for (size_t i = 0; i < n; ++i)
        out[i].pos = {a[i].pos.x * w + b[i].pos.x * u, a[i].pos.y * w + b[i].pos.y * u,
                      a[i].pos.z * w + b[i].pos.z * u};
    if (gfx::vertex_buffer* vb = display_mesh->vertex_buffer) {
        void* p = nullptr;
        if (vb->lock(0, 0, &p) == plat::ok && p) {
            // The whole output array is copied, including any vertices past n, which keep their
            // earlier values.
            std::memcpy(p, out.data(), out.size() * sizeof out[0]);
            vb->unlock();
        }
    }
}

void animal::update() {
    if (!body)
        return;
    if (library && motion && update_fn)
        update_plugin();
    else
        update_builtin();
}

void animal::update_plugin() {
    animal_motion& m = *motion;
    const vec3 cam = main_camera.world_position();
    const vec3 at = body->world_position();
    // The host's values go into the shared record before update_fn, and its results are read back
    // after. position_y is not written here, so the library's last value stands.
    m.time_step = smoothed_step;
    m.time_of_day = time_of_day;
    m.reference_height = sea_level();
    m.terrain_height = get_elevation_at_frame(body);
    m.drift_x = wind_x;
    m.drift_z = wind_z;
    m.host_value_1 = array::current_x;
    m.host_value_2 = array::current_z;
    m.host_flag_1 = night_flag();
    m.host_flag_2 = precipitation_flag();
    m.home_x = cam.x;
    m.home_y = cam.y;
    m.home_z = cam.z;
    m.position_x = at.x;
    m.position_z = at.z;
    update_fn(motion);
    body->set_orientation(m.heading, m.pitch, m.roll);
    body->set_position(m.position_x, m.position_y, m.position_z);
    // One animation_frame value serves as a pose phase (through pose_weight) for two poses, or as
    // the hierarchy's time.
    if (two_pose)
        blend_poses(pose_weight(m.animation_frame));
    else if (animation)
        animation->set_time(m.animation_frame);
    if (m.play_call)
        sound_play(sound);
    dead = m.out_of_range ? 1 : 0;
}

void animal::update_builtin() {
    const float dt = smoothed_step;
    const float sea = sea_level();
    // 1-3. Homing toward the camera.
    body->offset_to(&main_camera, &to_camera);
    // atan2(x, z) measures the bearing from +z, the same convention as heading.
    const float bearing = std::atan2(to_camera.x, to_camera.z);
    const float d = wrap_angle(bearing - heading);
    // A first-order lag toward d × homing_gain. Example: d = 1, gain 0.005, dt 0.02 and turn_rate
    // 0 give turn_rate 0.0001.
    turn_rate += (d * homing_gain - turn_rate) * dt;
    distance = std::sqrt(to_camera.x * to_camera.x + to_camera.z * to_camera.z);
    // 4. The ground under it.
    const float h = get_elevation_at_frame(body);
    over_land = h > sea ? 1 : 0;
    // Example: terrain at 12, sea at 2 and model_low_ at -0.5 give 10.5. An altitude of 10.5 then
    // sets the model's lowest point on the terrain.
    ground_height = h - sea - model_low_;
    too_low = altitude < ground_height ? 1 : 0;
    airborne = model_top_ + altitude > 0.0f ? 1 : 0;
    // 5. Day animals rest at night and in precipitation.
    resting = 0;
    // night = 0 marks a day animal. It stops turning while it rests but keeps its speed.
    if ((night_flag() || precipitation_flag()) && !night) {
        turn_rate = 0.0f;
        resting = 1;
    }
    // 6. Water animals stranded on land or out of the water.
    if (underwater && (over_land || airborne)) {
        speed = 0.0f;
        // The countdown restarts at 1 s, so a new speed comes that much sooner than change_time
        // would give.
        change_timer = 1.0f;
        resting = 1;
        altitude = ground_height;
    } else if (too_low) {
        altitude = ground_height;
    }
    // 7.
    if (speed != 0.0f) {
        pitch = 0.0f;
        heading = wrap_angle(heading + turn_rate);
        // Example: turn_rate 0.02 banks the animal to a roll of -0.2 rad.
        roll = wrap_angle(-10.0f * turn_rate);
        body->set_orientation(heading, pitch, roll);
    }
    // 8. Forward along its own axis; the land's animation moves it.
    const vec3 at = body->world_position();
    body->set_position(at.x, sea + altitude, at.z);
    body->set_velocity(0.0f, 0.0f, speed);
    // 9. Flapping and the changes of speed and homing.
    if (flap_phase > 0.1f || std::fabs(turn_rate) < min_angle_flap) {
        change_timer -= dt;
        if (change_timer < 0.0f) {
            homing_gain = draw() * homing_constant * 0.05f;
            change_timer = change_time;
            speed = min_vel + draw() * (max_vel - min_vel);
        }
        if (two_pose) {
            // fps counts full flap cycles per second. Example: fps 1 and dt 0.5 advance the phase
            // by π.
            flap_phase = wrap_period(flap_phase + fps * dt * two_pi, two_pi);
            blend_poses(pose_weight(flap_phase));
        } else if (animation) {
            flap_phase = wrap_period(flap_phase + fps * dt, animation->period);
            animation->set_time(flap_phase);
        }
    }
    // 10. The call, heard on the same side of the surface.
    if (distance < rmin && airborne == (camera_above_water ? 1 : 0))
        sound_play(sound);
    // 11. Leaving the square: back on its far side, or gone when resting.
    const float r = underwater ? std::min(rmax, 2.0f * underwater_visibility) : rmax;
    if (std::fabs(to_camera.x) > r || std::fabs(to_camera.z) > r) {
        // A resting animal that leaves is removed. Any other is moved across the square with a new
        // altitude and speed. Example: r = 500, to_camera.x = 520 folds to -480, which puts it at
        // cam.x + 480.
        dead = resting;
        to_camera.x = fold(to_camera.x, r);
        to_camera.z = fold(to_camera.z, r);
        altitude = min_alt + draw() * (max_alt - min_alt);
        speed = min_vel + draw() * (max_vel - min_vel);
        const vec3 cam = main_camera.world_position();
        body->set_position(cam.x - to_camera.x, sea + altitude, cam.z - to_camera.z);
    }
}

void animal::update_sound() {
    if (!body || !sound)
        return;
    // A step of 0 gives a floor of 1 ms, which keeps the division finite.
    const float dt = smoothed_step > 0.0f ? smoothed_step : 0.001f;
    const vec3 v = body->displacement * (1.0f / dt);
    const vec3 rel = body->world_position() - main_camera.world_position();
    // The scene sets them in its sound step, just before the listener commit.
    sound_set_position(sound, rel.x, rel.y, rel.z);
    sound_set_velocity(sound, v.x, v.y, v.z);
}
