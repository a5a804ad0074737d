// Object definition files "p%03d.def": the objects and the event lines of an
// object group, and the kinds of scenery object built from one object line.
//
// A group file is a stream of blank-separated tokens:
//   N, then N records "name a b c s p5 p6 p7" (a, b: position in the cell in
//   cell units; c: height above the ground, strip length or absolute height
//   in cells; s, p5..p7: the kind's parameters),
//   E, then E event records (a keyword, some followed by one word).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "state/program_state.h"
#include "state/world_link.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/sound.h"
#include "graphics/frame.h"
#include "graphics/hierarchy.h"
#include "graphics/light.h"
#include "graphics/mesh.h"
#include "graphics/release_frame.h"
#include "graphics/render_state.h"
#include "graphics/shierarchy.h"
#include "graphics/visual.h"
#include "platform/crand.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scenery/array.h"
#include "scenery/blinker.h"
#include "scenery/group_file.h"
#include "scenery/land.h"
#include "scenery/object_list.h"
#include "world/floater.h"
#include "world/smoke.h"

namespace {

// 4u << 20 is 4,194,304 bytes, the most read_group_file asks plat::read_file to load from one
// group file.
constexpr size_t max_def_file = 4u << 20;

// Reads "<name>" resolved by find_model_file; false with a log line when the
// file is missing or cannot be read (missing is silent).
bool read_group_file(const char* name, std::string& data) {
    // find_model_file works on this 260-byte buffer, and the read and the log line then use
    // whatever path it holds afterwards.
    char path[260];
    plat::copy_bounded(path, name);
    // A file that cannot be found returns false with no log line; only a found file that fails to
    // read is logged.
    if (!find_model_file(path))
        return false;
    if (!plat::read_file(path, data, max_def_file)) {
        log_printf("Cannot read the object file %s", path);
        return false;
    }
    return true;
}

// "<name><suffix>" resolved; true with the resolved path when it exists.
bool resolve(const char* name, const char* suffix, std::string& out) {
    char path[260];
    std::string n = std::string(name) + suffix;
    // A name that would not fit the buffer with its terminator is treated as not found rather than
    // cut short: a 256-character name plus ".def" needs 261 bytes and fails.
    if (n.size() + 1 > sizeof path)
        return false;
    plat::copy_bounded(path, n);
    if (!find_model_file(path))
        return false;
    out = path;
    return true;
}
// The same, falling back to the name as given (the loader then fails
// quietly on a missing file).
std::string model_path(const char* name, const char* suffix) {
    std::string p;
    // When the file is not found, the unresolved "<name><suffix>" is returned, so callers always
    // get a path to hand to a loader.
    if (!resolve(name, suffix, p))
        p = std::string(name) + suffix;
    return p;
}

// A case-sensitive substring test anywhere in the name, so "MyBlinker" matches "Blink" and
// "RMusic" matches "Music"; the order of the tests that use it decides which kind wins.
bool contains(const char* name, const char* word) { return std::strstr(name, word) != nullptr; }

// Saves "Realistic boat scale" and the world scale, sets them off and 1.0,
// and restores them at the end.
struct loading_scale {
    // The default member initialisers run before the constructor body, so these hold the user's
    // values from before they are switched to off and 1.0.
    uint8_t realistic = options.realistic_boat_scale;
    float scale = world_scale;
    loading_scale() {
        options.realistic_boat_scale = 0;
        world_scale = 1.0f;
    }
    // The destructor runs on every exit from the scope that declares the object, early returns
    // included, so the user's settings come back even when loading stops part way.
    ~loading_scale() {
        options.realistic_boat_scale = realistic;
        world_scale = scale;
    }
};
// The saved values while a floating model loads.
const loading_scale* current_loading = nullptr;

}  // namespace

bool land::night() { return sun_below_horizon; }
// lit is night or the "lights always on" option, so by day with the option set lit() is true while
// night() is false; create_object uses the two for different kinds.
bool land::lit() { return sun_below_horizon || options.lights_always_on; }

void land::height_under(frame* f, float* out) const {
    // A null frame or output leaves *out untouched, so callers should set it first, as
    // place_on_ground does.
    if (!f || !out)
        return;
    // The transform is updated first so that row 3 of the world matrix, the translation, holds the
    // frame's current x and z.
    f->update_transform();
    *out = height_at(f->world.m[3][0], f->world.m[3][2]);
}

// Returns the cell's group frame in the light set or the tile set, creating it on first use. It
// returns null when the set's root is missing, the cell is outside the window, all slots are taken
// or creation fails.
frame* land::group_frame(bool light_set, int32_t a, int32_t b) {
    frame* root = light_set ? light_root : tiles_root;
    if (!root || a < 0 || b < 0 || a >= max_window || b >= max_window)
        return nullptr;
    frame** slots = light_set ? light_frames : tile_frames;
    // id is a reference into the cell's table entry, so the assignment at the end records the new
    // slot for the next call.
    int32_t& id = light_set ? light_id(a, b) : tile_id(a, b);
    // Slot 0 is never handed out, so an id of 0 means the cell has no frame yet; an id whose slot
    // is empty also falls through and gets a new one.
    if (id > 0 && id < group_slots && slots[id])
        return slots[id];
    int32_t k = 1;
    // Linear search for the first empty slot from 1; with group_slots slots there are at most
    // group_slots - 1 group frames per set.
    while (k < group_slots && slots[k])
        ++k;
    if (k >= group_slots)
        return nullptr;
    if (create_frame(root, &slots[k]) != plat::ok)
        return nullptr;
    // Group frames are exempt from culling, so their children decide their own visibility.
    slots[k]->never_cull = true;
    id = k;
    return slots[k];
}

// Always returns true; a missing or unreadable file only means the cell gets no objects.
bool land::load_object_file(const char* name, int32_t a, int32_t b) {
    std::string data;
    if (!name || !read_group_file(name, data))
        return true;
    std::vector<group_object> objects;
    std::string error;
    // A parse error does not stop loading: the records parsed before the error are still placed
    // below.
    if (!parse_group_objects(data, objects, error))
        log_printf("%s: %s; the rest of the file is skipped", name, error.c_str());
    loading_scale saved;
    current_loading = &saved;
    const float cell = land_size;
    // Cell column b sets x and row a sets z, measured from the window's centre: with land_size 100
    // and lod_half_width 450, b = 3 gives ox = -150, and a record with a = 0.5 lands at x = -100.
    const float ox = static_cast<float>(b) * cell - lod_half_width;
    const float oz = static_cast<float>(a) * cell - lod_half_width;
    for (const group_object& o : objects) {
        if (!plat::is_content_path(o.name)) {
            log_printf("%s: object name \"%s\" refused", name, o.name);
            continue;
        }
        const float* v = o.values;
        // world_scale is 1.0 here because of saved, so the height is just c cells: c = 0.2 with
        // land_size 100 gives 20.
        create_object(a, b, o.name, ox + v[0] * cell, oz + v[1] * cell, v[2] * cell * world_scale, v[3], v[4], v[5],
                      v[6]);
    }
    // Cleared before saved is destroyed at the end of the function, so the pointer never outlives
    // the object it points at.
    current_loading = nullptr;
    return true;
}

void land::run_tile_events(const char* name) {
    std::string data;
    if (!name || !read_group_file(name, data))
        return;
    std::vector<group_event> events;
    std::string error;
    if (!parse_group_events(data, events, error)) {
        log_printf("%s: %s", name, error.c_str());
        // A parse error ends the call only when no event was read; otherwise the events read
        // before the error still run.
        if (events.empty())
            return;
    }
    const bool sound = sound_ready != 0;
    for (const group_event& ev : events) {
        const char* w = ev.keyword;
        const std::string arg = ev.word;
        char path[260];
        if (contains(w, "Fuel")) {
            refuel_own_boat();
            plat::copy_bounded(status_text, "Boat Refueled");
        } else if (contains(w, "RMusic")) {
            if (sound && options.play_music) {
                // The double modulo keeps the number in 1..7 when column + row is negative: -3 % 7
                // is -3, +7 gives 4, % 7 gives 4, +1 gives "rand5.mid".
                const int32_t m = ((centre_column + centre_row) % 7 + 7) % 7 + 1;
                std::snprintf(path, sizeof path, "rand%d.mid", m);
                if (find_sound_file(path))
                    music_play(path);
            }
        } else if (contains(w, "Music")) {
            if (sound && options.play_music) {
                if (!plat::is_content_path(arg)) {
                    log_printf("%s: music name \"%s\" refused", name, arg.c_str());
                    continue;
                }
                // The word is tried with ".mid" appended first, then as given; if neither is found
                // the event does nothing.
                plat::copy_bounded(path, arg + ".mid");
                if (!find_sound_file(path)) {
                    plat::copy_bounded(path, arg);
                    if (!find_sound_file(path))
                        continue;
                }
                music_play(path);
            }
        } else if (contains(w, "Sound")) {
            if (sound) {
                if (!plat::is_content_path(arg)) {
                    log_printf("%s: sound name \"%s\" refused", name, arg.c_str());
                    continue;
                }
                plat::copy_bounded(path, arg);
                if (find_sound_file(path))
                    sound_play_file(path);
            }
        } else if (contains(w, "AddAnimal") || contains(w, "DelAnimal")) {
            // Animal names pass is_safe_name, a different check from the is_content_path used for
            // sound and music names.
            if (!plat::is_safe_name(arg)) {
                log_printf("%s: animal name \"%s\" refused", name, arg.c_str());
                continue;
            }
            // The keyword is tested again to choose between adding and removing the named animal.
            if (contains(w, "AddAnimal"))
                add_animal(arg.c_str());
            else
                remove_animal(arg.c_str());
        } else if (contains(w, "NoAnimals")) {
            delete_animals();
        }
    }
}

bool land::load_listed_objects(int32_t a, int32_t b, int32_t row, int32_t column) {
    loading_scale saved;
    current_loading = &saved;
    // The count is clamped so that a negative or too large listed_object_count cannot index past
    // the table.
    const int32_t count = std::clamp(listed_object_count, 0, max_listed_objects);
    for (int32_t k = 0; k < count; ++k) {
        const float* v = listed_object_values[k];
        // The integer part of the stored column and row picks the cell; the fractional part is the
        // position inside it.
        if (std::trunc(v[lv_column]) != static_cast<float>(column) || std::trunc(v[lv_row]) != static_cast<float>(row))
            continue;
        char name[listed_name_capacity];
        // strnlen bounds the copy, so a table name that fills its whole capacity without a
        // terminator is still cut to listed_name_capacity.
        plat::copy_bounded(name, std::string_view(listed_object_names[k], strnlen(listed_object_names[k], listed_name_capacity)));
        if (!plat::is_content_path(name))
            continue;
        // Positions are taken relative to the centre cell: column 12.5 with centre_column 10 and
        // land_size 100 gives x = 250.
        create_object(a, b, name, (v[lv_column] - static_cast<float>(centre_column)) * land_size,
                      (v[lv_row] - static_cast<float>(centre_row)) * land_size, v[lv_c] * land_size, v[lv_s],
                      v[lv_p5], v[lv_p6], v[lv_p7]);
    }
    current_loading = nullptr;
    return true;
}

namespace {

// Ground placement: at (x, 0, z), then at the ground height (at least sea
// level unless unclamped) plus height.
void place_on_ground(const land& l, frame* f, float x, float z, float height, bool clamp = true) {
    // The frame is moved to height 0 first so that height_under reads the ground under the new x
    // and z, not the old position.
    f->set_position(x, 0.0f, z);
    float h = 0.0f;
    l.height_under(f, &h);
    if (clamp)
        h = std::max(h, 0.0f);
    f->set_position(x, h + height, z);
}

// The integer part of a count parameter, within the array's capacity.
int32_t instance_count(float s) {
    // The negated test also rejects NaN: s = 3.7 gives 3, s = 0.5 or NaN gives 0, and a huge s
    // gives array::max_instances.
    if (!(s >= 1.0f))
        return 0;
    return static_cast<int32_t>(std::min(s, static_cast<float>(array::max_instances)));
}

void raise_extent(land& l, frame* f) {
    f->update_transform();
    f->update_radius();
    if (l.land_size > 0.0f) {
        // The model's world radius in whole cells, rounded up: radius 250 with land_size 100 gives
        // 3. model_extent only ever grows, and the 1e6 bound keeps an infinite or huge radius from
        // overflowing the int.
        const float cells = std::ceil(f->world_radius / l.land_size);
        if (cells > static_cast<float>(l.model_extent) && cells < 1e6f)
            l.model_extent = static_cast<int32_t>(cells);
    }
}

}  // namespace

// The kind is chosen by the first keyword found in the name, in a fixed order: "LightArray" is
// tested before "Light" and "Array" because it contains both, and a name that matches no keyword
// becomes a plain model.
void land::create_object(int32_t a, int32_t b, const char* name, float x, float z, float height, float s, float p5,
                         float p6, float p7) {
    if (!name)
        return;
    const bool is_lit = lit(), is_night = night();

    // A lit sphere goes in the light set with the colour (p5, p6, p7) and flags (1, 1). Otherwise
    // it is white with flags (0, 0). Either way the model is "<name>_n.x" or "<name>_d.x" by the
    // lit state, then "<name>.x".
    if (contains(name, "Sphere")) {
        frame* g = group_frame(is_lit, a, b);
        mesh* m = nullptr;
        if (!g || create_mesh(g, &m) != plat::ok)
            return;
        std::string p;
        if (!resolve(name, is_lit ? "_n.x" : "_d.x", p))
            p = model_path(name, ".x");
        m->load(p);
        if (is_lit) {
            m->set_color(p5, p6, p7, 255.0f);
            m->set_flags(1, 1);
        } else {
            m->set_color(255.0f, 255.0f, 255.0f, 255.0f);
            m->set_flags(0, 0);
        }
        m->set_scale(s, s, s);
        place_on_ground(*this, m, x, z, height);
        return;
    }
    if (contains(name, "Blink")) {
        std::string def;
        // Unlit, a blinker is made only when "<name>.def" exists; lit, it is made in any case with
        // the fixed pattern below.
        if (!is_lit && !resolve(name, ".def", def))
            return;
        frame* g = group_frame(is_lit, a, b);
        blinker* bl = nullptr;
        if (!g || blinker::create(g, &bl) != plat::ok)
            return;
        mesh* light = nullptr;
        if (create_mesh_detached(&light) != plat::ok)
            return;
        bl->add_child(light);
        if (is_lit) {
            std::string p;
            if (!resolve(name, ".x", p))
                p = model_path("Blink", ".x");
            light->load(p);
            light->set_color(255.0f, 255.0f, 255.0f, 255.0f);
            light->set_flags(1, 1);
            light->set_scale(p5, p6, p7);
            // Lit pattern: two steps, on until time 1.0 and off until s + 1.0, so s = 2 gives 1 s
            // on and 2 s off.
            bl->step_count = 2;
            bl->end_times[0] = 1.0f;
            bl->end_times[1] = s + 1.0f;
            bl->on_flags[0] = 1;
            bl->on_flags[1] = 0;
        }
        place_on_ground(*this, bl, x, z, height);
        bl->load_def(name, light, p5, p6, p7);
        return;
    }
    if (contains(name, "Beam")) {
        // Beams exist only while lit() is true, so by day without "lights always on" nothing is
        // built.
        if (!is_lit)
            return;
        frame* g = group_frame(true, a, b);
        frame* f = nullptr;
        if (!g || create_frame(g, &f) != plat::ok)
            return;
        mesh* cone = nullptr;
        if (create_mesh_detached(&cone) == plat::ok) {
            std::string p = model_path("cone", ".x");
            cone->load(p);
            cone->set_color(p5, p6, p7, 255.0f);
            cone->set_flags(1, 1);
            // The cone is s wide and -10 s long along z: s = 3 gives a cone 30 units long,
            // mirrored along z.
            cone->set_scale(s, s, -10.0f * s);
            f->add_child(cone);
        }
        f->set_axis_rotation(0.0f, 1.0f, 0.0f, 0.5f);
        place_on_ground(*this, f, x, z, height);
        return;
    }
    if (contains(name, "LightArray")) {
        // Light arrays and point lights use night(), not lit(), so "lights always on" does not
        // bring them out by day.
        if (!is_night)
            return;
        frame* g = group_frame(true, a, b);
        array* arr = nullptr;
        if (!g || array::create(g, &arr) != plat::ok)
            return;
        // Unlike most kinds, this array is set at height directly, not placed on the ground.
        arr->set_position(x, height, z);
        arr->count = instance_count(s);
        arr->radius = p7;
        arr->quad_width = arr->quad_height = 15.0f;
        arr->additive = 1;
        arr->bobbing = 0;
        arr->create_buffers("sun.bmp");
        return;
    }
    if (contains(name, "Light")) {
        if (!is_night)
            return;
        // The point light goes in the tile set, not the light set.
        frame* g = group_frame(false, a, b);
        light* l = nullptr;
        if (!g || create_light(g, &l) != plat::ok)
            return;
        // File colours are 0..255 and the light takes 0..1: p5 = 255 gives 1.0.
        l->set_color(p5 / 255.0f, p6 / 255.0f, p7 / 255.0f);
        place_on_ground(*this, l, x, z, height);
        return;
    }
    if (contains(name, "Float")) {
        frame* g = group_frame(false, a, b);
        floater* f = nullptr;
        if (!g || create_floater(g, &f) != plat::ok)
            return;
        mesh* body = nullptr;
        // Outside a load the current scale is already the user's; during a load it is the value
        // loading_scale saved, since world_scale is 1.0 then.
        const float saved_scale = current_loading ? current_loading->scale : world_scale;
        if (create_mesh_detached(&body) == plat::ok) {
            std::string p = model_path(name, ".x");
            // The floating model loads at the user's boat scale.
            const uint8_t r = options.realistic_boat_scale;
            const float w = world_scale;
            // With no load running there is nothing to swap, and the model loads with the current
            // settings.
            if (current_loading) {
                options.realistic_boat_scale = current_loading->realistic;
                world_scale = current_loading->scale;
            }
            body->load(p);
            body->set_scale(p5, p6, p7);
            // Back to the loading values, off and 1.0, for the objects that follow.
            options.realistic_boat_scale = r;
            world_scale = w;
            f->add_child(body);
        }
        place_on_ground(*this, f, x, z, height);
        // The clearance follows the user's scale: saved scale 2 and p6 = 3 give 6.
        f->clearance = saved_scale * p6;
        f->update_bbox(true);
        f->set_orientation(s, 0.0f, 0.0f);
        return;
    }
    if (contains(name, "Sub")) {
        frame* g = group_frame(false, a, b);
        mesh* m = nullptr;
        if (!g || create_mesh(g, &m) != plat::ok)
            return;
        std::string p = model_path(name, ".x");
        m->load(p);
        m->set_scale(p5, p6, p7);
        m->set_orientation(s, 0.0f, 0.0f);
        // A submarine is not clamped to sea level, so it can sit below the water.
        place_on_ground(*this, m, x, z, height, false);
        return;
    }
    if (contains(name, "Smoke")) {
        // A smoke column in the light set: colour (p5, p6, p7), a puff every
        // s seconds, size 10, growth 1 and rise 200, on the ground unclamped.
        frame* g = group_frame(true, a, b);
        smoke* sk = nullptr;
        if (!g || create_smoke(g, &sk) != plat::ok || !sk)
            return;
        sk->set_color(std::trunc(p5), std::trunc(p6), std::trunc(p7));
        // A non-finite or non-positive s leaves the smoke's own interval unchanged.
        if (std::isfinite(s) && s > 0.0f)
            sk->interval = s;
        sk->size = 10.0f;
        sk->growth = 1.0f;
        sk->rise = 200.0f;
        sk->init("smoke.bmp");
        place_on_ground(*this, sk, x, z, height, false);
        return;
    }
    if (contains(name, "Array")) {
        frame* g = group_frame(false, a, b);
        array* arr = nullptr;
        if (!g || array::create(g, &arr) != plat::ok)
            return;
        // Below one instance, or NaN, the array just created is released again so the group holds
        // no empty array.
        if (!(s >= 1.0f)) {
            frame* f = arr;
            release_frame(&f);
            return;
        }
        arr->set_position(x, height, z);
        arr->count = instance_count(s);
        // world_scale is 1.0 while a group loads through loading_scale, so the quad is p5 by p6
        // then.
        arr->quad_width = world_scale * p5;
        arr->quad_height = world_scale * p6;
        arr->radius = p7;
        std::string tex;
        // At night "<name>_n.bmp" is used when it exists and marks the array as night; otherwise
        // the unresolved "<name>.bmp" is used.
        if (is_night && resolve(name, "_n.bmp", tex))
            arr->night = 1;
        else
            tex = std::string(name) + ".bmp";
        // "Fixed" wins over "Wet": a "Fixed" array has no bobbing, and any array without either
        // word is marked dry.
        if (contains(name, "Fixed"))
            arr->bobbing = 0;
        else if (!contains(name, "Wet"))
            arr->dry = 1;
        arr->create_buffers(tex.c_str());
        return;
    }
    if (contains(name, "Road") || contains(name, "Patch")) {
        const bool road = contains(name, "Road");
        frame* g = group_frame(false, a, b);
        visual* v = nullptr;
        if (!g || create_visual(g, &v) != plat::ok)
            return;
        v->set_position(x, 0.0f, z);
        if (road)
            build_road_mesh(v, name, p5, s, p7, height, p6, x, z);
        else
            build_patch_mesh(v, name, p5, s, p7, height, p6, x, z);
        if (!is_night)
            return;
        array* arr = nullptr;
        if (array::create(g, &arr) != plat::ok)
            return;
        // Road lights sit at the road's origin height; patch lights are lowered by 5, and the
        // builders add the ground height to each.
        arr->set_position(x, road ? 0.0f : -5.0f, z);
        arr->quad_width = arr->quad_height = road ? 25.0f : 10.0f;
        arr->additive = 1;
        arr->bobbing = 0;
        if (road) {
            arr->set_color(255.0f, 127.0f, 0.0f, 255.0f);
            build_road_lights(arr, p5, s, p7, height, p6, x, z);
        } else {
            build_patch_lights(arr, p5, s, p7, height, p6, x, z);
        }
        // The lights stay where the builders put them.
        const int32_t n = arr->count;
        vec3 keep[array::max_instances];
        std::copy(arr->offsets, arr->offsets + n, keep);
        arr->create_buffers("sun.bmp");
        arr->count = arr->placed_count = n;
        std::copy(keep, keep + n, arr->offsets);
        return;
    }
    if (contains(name, "Anim")) {
        frame* g = group_frame(false, a, b);
        SHierarchy* h = nullptr;
        if (!g || create_shierarchy(g, &h) != plat::ok)
            return;
        std::string p = model_path(name, ".x");
        h->load(p);
        h->set_scale(p5, p5, p5);
        h->set_orientation(s, 0.0f, 0.0f);
        h->playing = 1;
        // A random start within the period keeps copies of the same model out of step.
        h->time = static_cast<float>(crt::rand_unit()) * h->period;
        h->speed = p6;
        h->switch_mode = p7;
        place_on_ground(*this, h, x, z, height);
        h->update_radius();
        // The view range grows with scale and size: p5 = 2 with world radius 10 gives 3000.
        h->view_range = p5 * 150.0f * h->world_radius;
        return;
    }

    // "Group" and plain models.
    std::string p;
    // The night model "<name>_n.x" is used only at night and only when it exists; it then also
    // gets flags (1, 0) below.
    bool night_model = is_night && resolve(name, "_n.x", p);
    if (!night_model)
        p = model_path(name, ".x");
    frame* g = group_frame(false, a, b);
    if (!g)
        return;
    mesh* m = nullptr;
    if (contains(name, "Group")) {
        hierarchy* h = nullptr;
        if (create_hierarchy(g, &h) != plat::ok)
            return;
        h->load(p);
        h->set_orientation(s, 0.0f, 0.0f);
        // The assignment relies on hierarchy converting to mesh, so the scale, flags and placement
        // below serve both branches.
        m = h;
    } else {
        if (create_mesh(g, &m) != plat::ok)
            return;
        m->load(p);
        // s = 1 and any |s| of 7 or more leave the model's own orientation: s = 3.14 turns it, s =
        // 10 does not.
        if (s != 1.0f && std::fabs(s) < 7.0f)
            m->set_orientation(s, 0.0f, 0.0f);
        if (contains(name, "Spin"))
            m->set_axis_rotation(0.0f, 0.0f, 1.0f, 1.0f);
    }
    m->set_scale(p5, p6, p7);
    if (night_model || (is_night && contains(name, "Night")))
        m->set_flags(1, 0);
    place_on_ground(*this, m, x, z, height);
    // Only "Group" and plain models widen model_extent.
    raise_extent(*this, m);
}

// ---------------------------------------------------------------- roads and patches

namespace {

// Walks a strip: n stations spaced step apart, the heading turning by turn
// after each and once more after station n - 2.
template <class F>
void walk_strip(int n, float step, float heading, float turn, F station) {
    float px = 0.0f, pz = 0.0f, h = heading;
    for (int i = 0; i < n; ++i) {
        // Station 0 has the starting heading; station i, for 1 to n - 2, has i turns; the last
        // station has n turns. Road: n = 8 and turn p6 / 8 give heading + p6 at the end; patch: n
        // = 6 and turn p6 / 6 do the same.
        station(i, px, pz, h);
        h += turn;
        if (i == n - 2)
            h += turn;
        // Each step uses the heading after the turn, and n stations span n - 1 steps, so a length
        // L over 8 stations is 7 steps of L / 7.
        px += step * std::cos(h);
        pz += step * std::sin(h);
    }
}

void push_quads(std::vector<visual_vertex>& out, const std::vector<visual_vertex>& grid, int rows, int columns) {
    // Two triangles, six vertices, per grid cell: a road's 8 by 6 grid gives 7 x 5 x 6 = 210
    // vertices and a patch's 6 by 6 grid gives 150.
    out.reserve(static_cast<size_t>((rows - 1) * (columns - 1) * 6));
    // The grid is row-major with columns vertices per row and must hold rows x columns vertices.
    auto at = [&](int r, int c) { return grid[static_cast<size_t>(r * columns + c)]; };
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            out.push_back(at(r, c));
            out.push_back(at(r + 1, c));
            out.push_back(at(r, c + 1));
            out.push_back(at(r, c + 1));
            out.push_back(at(r + 1, c));
            out.push_back(at(r + 1, c + 1));
        }
}

void fill_visual(visual* v, const char* name, const std::vector<visual_vertex>& vertices) {
    if (!v)
        return;
    v->set_vertices(gfx::pt_trianglelist, static_cast<int32_t>(vertices.size()), vertices.data());
    // The texture is "<name>.bmp", resolved or taken as given.
    v->set_texture(model_path(name, ".bmp").c_str());
}

}  // namespace

std::vector<visual_vertex> land::road_vertices(float p5, float s, float p7, float length, float p6, float x,
                                               float z) const {
    // Six vertices across the road at these fractions of the width s, each raised by its lift
    // factor times p7: the outer edges sink 5 p7 and the inner ones rise p7.
    static constexpr float lateral[6] = {-0.75f, -0.5f, -0.25f, 0.25f, 0.5f, 0.75f};
    static constexpr float lift[6] = {-5.0f, 0.0f, 1.0f, 1.0f, 0.0f, -5.0f};
    // u runs from -0.25 to 1.25 across the road and v is 2 per station, so the texture repeats
    // twice along each step.
    static constexpr float u[6] = {-0.25f, 0.0f, 0.25f, 0.75f, 1.0f, 1.25f};
    std::vector<visual_vertex> grid;
    walk_strip(8, length / 7.0f, p5, p6 * 0.125f, [&](int i, float px, float pz, float h) {
        // The ground is sampled once, at the station's centre, so all six vertices across take
        // that height.
        const float ground = height_at(x + px, z + pz);
        // (sin h, -cos h) is perpendicular to the direction of travel (cos h, sin h), so the six
        // vertices lie across the strip.
        const float lx = std::sin(h), lz = -std::cos(h);
        for (int k = 0; k < 6; ++k)
            grid.push_back({px + lx * lateral[k] * s, ground + p7 * lift[k], pz + lz * lateral[k] * s, 0.0f, 1.0f, 0.0f,
                            u[k], 2.0f * static_cast<float>(i)});
    });
    std::vector<visual_vertex> out;
    push_quads(out, grid, 8, 6);
    return out;
}

std::vector<visual_vertex> land::patch_vertices_of(float p5, float s, float p7, float length, float p6, float x,
                                                   float z) const {
    std::vector<visual_vertex> grid;
    walk_strip(6, length / 5.0f, p5, p6 / 6.0f, [&](int i, float px, float pz, float h) {
        const float lx = std::sin(h), lz = -std::cos(h);
        for (int k = 0; k < 6; ++k) {
            // Six vertices from -0.5 to 0.5 of the width, each at its own ground height plus p7; u
            // and v both run 0 to 1 once over the patch.
            const float f = static_cast<float>(k) / 5.0f - 0.5f;
            const float qx = px + lx * f * s, qz = pz + lz * f * s;
            grid.push_back({qx, height_at(x + qx, z + qz) + p7, qz, 0.0f, 1.0f, 0.0f, static_cast<float>(k) / 5.0f,
                            static_cast<float>(i) / 5.0f});
        }
    });
    std::vector<visual_vertex> out;
    push_quads(out, grid, 6, 6);
    return out;
}

void land::build_road_mesh(visual* v, const char* name, float p5, float s, float p7, float length, float p6, float x,
                           float z) const {
    fill_visual(v, name, road_vertices(p5, s, p7, length, p6, x, z));
}

void land::build_patch_mesh(visual* v, const char* name, float p5, float s, float p7, float length, float p6, float x,
                            float z) const {
    fill_visual(v, name, patch_vertices_of(p5, s, p7, length, p6, x, z));
}

void land::build_road_lights(array* a, float p5, float s, float p7, float length, float p6, float x, float z) const {
    (void)p7;
    if (!a)
        return;
    walk_strip(8, length / 7.0f, p5, p6 * 0.125f, [&](int i, float px, float pz, float) {
        // One light per station, s / 2 above the ground at the station's centre, 8 in all.
        a->offsets[i] = {px, height_at(x + px, z + pz) + s * 0.5f, pz};
    });
    a->count = 8;
}

void land::build_patch_lights(array* a, float p5, float s, float p7, float length, float p6, float x, float z) const {
    (void)p7;
    if (!a)
        return;
    walk_strip(6, length / 5.0f, p5, p6 / 6.0f, [&](int i, float px, float pz, float h) {
        const float lx = std::sin(h), lz = -std::cos(h);
        for (int k = 0; k < 2; ++k) {
            const float f = k == 0 ? -0.5f : 0.5f;
            // Two lights per station at plus and minus s across, twice the patch's half-width, so
            // 6 stations give 12.
            const float qx = px + lx * f * 2.0f * s, qz = pz + lz * f * 2.0f * s;
            a->offsets[i * 2 + k] = {qx, height_at(x + qx, z + qz), qz};
        }
    });
    a->count = 12;
}
