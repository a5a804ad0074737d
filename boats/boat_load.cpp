#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "scenery/land_access.h"
#include "boats/boat.h"
#include "boats/cfg_text.h"
#include "boats/weapon.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/light.h"
#include "graphics/mesh.h"
#include "graphics/release_frame.h"
#include "graphics/shierarchy.h"
#include "graphics/texture_cache.h"
#include "graphics/visual.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scenery/catalog.h"
#include "state/program_state.h"
#include "world/floater.h"
#include "world/smoke.h"
#include "world/sprinkle.h"
#include "world/wake.h"

// Loading a boat from its folder "boats\<name>\": configuration, hull,
// parts, sails, pilot figures, deck, side files, weapon stations, sounds and
// the far model.

const char* const boat_sound_files[boat_sound_count] = {
    "wind.wav",    "engine.wav", "wave.wav",   "capsize.wav", "bang.wav",     "anchor.wav", "horn.wav", "bwave.wav",
    "flutter.wav", "chuter.wav", "dive.wav",   "change.wav",  "thruster.wav", "drag.wav",   "winch.wav"};

namespace {

constexpr float pi = 3.14159265358979f;

// A part model "<file>" of the boat folder (or the models folder) loaded as
// a mesh under parent; null when the file exists nowhere or does not load.
mesh* load_part(const boat& b, const char* file, frame* parent) {
    if (!parent)
        return nullptr;
    std::string path = file;
    // find_model rewrites path to the full name it found, so the mesh below loads that file.
    if (!b.find_model(path))
        return nullptr;
    mesh* m = nullptr;
    // The mesh is created under parent before its file is read, so a failed read must take it off
    // again.
    if (create_mesh(parent, &m) != plat::ok)
        return nullptr;
    if (!m->load(path)) {
        // A model that is there but cannot be read (cut short, damaged) is
        // left out like a missing one, and the user hears of it.
        post_notice("Boat %s: the model %s could not be read - left out", b.name, file);
        // The mesh just created under parent is released, so null is returned without leaving an
        // empty mesh in the hierarchy.
        release_frame(&m);
        return nullptr;
    }
    return m;
}

void place(frame* f, const vec3& pos) {
    if (f)
        f->set_position(pos.x, pos.y, pos.z);
}

void orient(frame* f, const vec3& dir, const vec3& up) {
    if (f)
        f->set_direction(dir.x, dir.y, dir.z, up.x, up.y, up.z);
}

// Releases the models hanging under a part frame; the frame stays placed.
void clear_part(frame* f) {
    if (f)
        f->release();
}

}  // namespace

// ---------------------------------------------------------------- resolvers

bool boat::find_model(std::string& file) const {
    // A name that fails the check, or is longer than 120 characters, finds nothing and leaves file
    // unchanged.
    if (!plat::is_safe_name(file, 120))
        return false;
    // Candidates in order: the boat folder's file, the same name with an x appended, then the
    // models folder and its x variant. The boat-folder pair stays empty when the boat's own name
    // fails the check, and the loop skips empty entries.
    std::string candidates[4];
    if (plat::is_safe_name(name, boat_name_size - 1)) {
        candidates[0] = std::string("boats\\") + name + "\\" + file;
        candidates[1] = candidates[0] + "x";
    }
    candidates[2] = "models\\" + file;
    candidates[3] = candidates[2] + "x";
    for (const std::string& c : candidates) {
        if (!c.empty() && plat::file_exists(c)) {
            // The first existing candidate wins, and file becomes that path so the caller opens it
            // directly.
            file = c;
            return true;
        }
    }
    return false;
}

bool boat::find_sound(std::string& file) const {
    // Same search as find_model, but only the boat folder and then the sounds folder, with no x
    // variant.
    if (!plat::is_safe_name(file, 120))
        return false;
    std::string candidates[2];
    if (plat::is_safe_name(name, boat_name_size - 1))
        candidates[0] = std::string("boats\\") + name + "\\" + file;
    candidates[1] = "sounds\\" + file;
    for (const std::string& c : candidates) {
        if (!c.empty() && plat::file_exists(c)) {
            file = c;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- pilot figures

bool pilot_figure::load_model(const std::string& path, frame* parent) {
    // A missing file or a null parent fails before anything is created.
    if (!parent || !plat::file_exists(path))
        return false;
    // model_file is recorded before the load, so a failed load still keeps the path it tried.
    model_file = path;
    SHierarchy* h = nullptr;
    if (create_shierarchy(parent, &h) != plat::ok)
        return false;
    std::string file = path;
    // On a failed read, the hierarchy is taken off the parent and deleted, leaving the parent as
    // it was.
    if (h->load(file) != plat::ok) {
        parent->remove_child(h);
        delete h;
        return false;
    }
    model = h;
    // The position is in the boat file's units, like every other placement
    // of the boat's parts.
    const float s = options.realistic_boat_scale ? world_scale : 1.0f;
    h->set_position(x_pos * s, y_pos * s, z_pos * s);
    // Only the heading angle alfa turns the figure; the other two angles stay zero.
    h->set_orientation(alfa, 0, 0);
    // The frame's scale reaches its world radius.
    if (options.realistic_boat_scale) {
        h->scale(world_scale, world_scale, world_scale);
        h->update_radius();
    }
    // With auto_hide, the figure is seen out to 150 world radii and hidden closer than 1.5 radii.
    // For example, a radius of 1.2 m is seen to 180 m and hidden within 1.8 m.
    if (auto_hide) {
        h->view_range = 150.0f * h->world_radius;
        h->hide_distance = 1.5f * h->world_radius;
    }
    return true;
}

// ---------------------------------------------------------------- sounds

bool boat::load_sound(const char* file, int slot, float min_distance) {
    // A bad slot returns false without touching any slot.
    if (!file || slot < 0 || slot >= boat_sound_count)
        return false;
    // The old buffer is released and the slot cleared before the search, so a file that is not
    // found leaves the slot empty rather than holding the previous sound.
    sound_release(&sounds[slot].buffer);
    sounds[slot] = boat_sound{};
    std::string path = file;
    if (!find_sound(path)) {
        log_printf("Failed to load %s", file);
        return false;
    }
    // Without a sound device the slot keeps its file and stays silent.
    if (sound_ready && !sound_load_wav(path.c_str(), &sounds[slot].buffer))
        log_printf("Failed to load %s", path.c_str());
    sound_set_min_distance(sounds[slot].buffer, min_distance);
    sounds[slot].file = path;
    sounds[slot].min_distance = min_distance;
    return true;
}

void boat::load_sounds() {
    for (boat_sound& s : sounds) {
        sound_release(&s.buffer);
        s = boat_sound{};
    }
    const float size = std::max(hull_size, 0.0f);
    // The minimum distance grows with hull size and is never below 25 m. For example, hull_size 16
    // gives 10·4 + 8 = 48 m, while hull_size 4 gives 22, raised to 25.
    const float d = std::max(25.0f, 10.0f * std::sqrt(size) + 0.5f * size);
    for (int i = 0; i < boat_sound_count; ++i)
        load_sound(boat_sound_files[i], i, i == ::sound_horn ? 2.0f * d : d);
    // Volumes are set only once every slot has been loaded.
    set_sound_volume();
}

// ---------------------------------------------------------------- panel

bool (*open_panel_load)(const char* path) = nullptr;

// Case 1 picks the boat's own panel.cfg if present. Otherwise: an elevator boat gets the sub
// panel, a sailboat the sail panel, fewer than two propeller frames holding a model the default
// panel, and the rest the power panel. Cases 2 to 4 are fixed panels. Any other value leaves the
// path empty.
void boat::load_panel(int32_t open_panel) {
    std::string path;
    switch (open_panel) {
    case 1: {
        const std::string own = folder_file("panel.cfg");
        int prop_models = 0;
        // Counts propeller frames that hold at least one child model, not the frames themselves.
        for (frame* f : prop_frame)
            if (f && f->child_count > 0)
                ++prop_models;
        if (!own.empty() && plat::file_exists(own))
            path = own;
        else if (has_elevator)
            path = "panels\\sub.cfg";
        else if (is_sailboat)
            path = "panels\\sail.cfg";
        else if (prop_models < 2)
            path = "panels\\default.cfg";
        else
            path = "panels\\power.cfg";
        break;
    }
    case 2: path = "panels\\compass.cfg"; break;
    case 3: path = "panels\\sails.cfg"; break;
    case 4: path = "panels\\dive.cfg"; break;
    default: break;
    }
    // panel_file is overwritten even with an empty path, and an empty path loads nothing.
    panel_file = path;
    if (path.empty())
        return;
    // The open panel set is released and loaded from the chosen file; its
    // loader logs a file that cannot be read and leaves the set empty.
    if (open_panel_load)
        open_panel_load(path.c_str());
    else if (!plat::file_exists(path))
        log_printf("Failed to load %s", path.c_str());
}

// ---------------------------------------------------------------- deck

bool boat::load_deck() {
    // The previous deck is released first, so a failed load leaves the boat with no deck and the
    // default height.
    release_frame(&deck);
    deck_height = boat_alt * 2.5f;  // boat_alt is scaled already
    if (!pilots_frame)
        return false;
    // A deck.x model takes precedence, and the top of its box becomes the deck height.
    if (mesh* m = load_part(*this, "deck.x", pilots_frame)) {
        deck = m;
        deck_height = m->local_box_max.y;
        return true;
    }
    const std::string path = folder_file("deck.cfg");
    std::string text;
    // deck.cfg is read only up to 1 MiB. A missing or unreadable file keeps the default height and
    // no deck.
    if (path.empty() || !boat_text::read_text(path, text, 1u << 20))
        return false;

    // The file scale applies to the height only; the stations and widths are fractions.
    const float s = boat_file_scale();
    float h = boat_alt * 2.5f;  // boat_alt is scaled already
    float t[11], w[11];
    // Default stations run from t = 0 (stern, hull_min.z) to t = 1 (bow) in tenths. The width
    // factor sin(2.75t + π − 2.75) is about 0.38 at the stern, peaks at 1 near t ≈ 0.43 and
    // reaches 0 at the bow, where the sine argument is π.
    for (int i = 0; i < 11; ++i) {
        t[i] = static_cast<float>(i) / 10.0f;
        w[i] = std::sin(2.75f * t[i] + pi - 2.75f);
    }
    boat_text::tokens in(text);
    std::string tok;
    // Reads one number and skips the label after it. A bad number is logged and the current value
    // kept. It returns false only when the text has run out.
    auto read_value = [&](float& v, bool scaled) {
        if (!in.next(tok))
            return false;
        in.skip();  // the label
        double d = 0;
        if (plat::parse_f64(tok, d) && std::isfinite(d) && std::fabs(d) < 1e30)
            v = static_cast<float>(d) * (scaled ? s : 1.0f);
        else
            log_printf("%s: \"%s\" is not a number, default kept", path.c_str(), tok.c_str());
        return true;
    };
    // Layout: the height and its label, then up to 11 rows of a station t, a width factor and a
    // label. A row whose width is missing ends the reading, and the remaining stations keep their
    // defaults.
    if (read_value(h, true)) {
        for (int i = 0; i < 11; ++i) {
            if (!in.next(tok))
                break;
            double d = 0;
            if (plat::parse_f64(tok, d) && std::isfinite(d) && std::fabs(d) < 1e30)
                t[i] = static_cast<float>(d);
            else
                log_printf("%s: \"%s\" is not a number, default kept", path.c_str(), tok.c_str());
            if (!read_value(w[i], false))
                break;
        }
    }

    deck_height = h;
    visual_vertex v[22];
    for (int i = 0; i < 11; ++i) {
        // Each station maps t onto the hull box length.
        const float z = hull_min.z + (hull_max.z - hull_min.z) * t[i];
        // Two vertices per station, on the left and right box sides scaled by the width factor and
        // all at the deck height. Alternating sides lets the 22 vertices form a single triangle
        // strip.
        v[2 * i] = {hull_min.x * w[i], h, z, 0, 1, 0, 0, t[i]};
        v[2 * i + 1] = {hull_max.x * w[i], h, z, 0, 1, 0, 1, t[i]};
    }
    visual* strip = nullptr;
    if (create_visual(pilots_frame, &strip) != plat::ok)
        return false;
    // The strip hangs under pilots_frame, the same frame as the pilot figures.
    strip->set_vertices(gfx::pt_trianglestrip, 22, v);
    // White and practically invisible: the deck is there to be stood on and
    // picked, not seen.
    strip->set_color(1.0f, 1.0f, 1.0f, 0.01f);
    deck = strip;
    return true;
}

// ---------------------------------------------------------------- sails

void boat::load_main_models() {
    static const char* const right[3] = {"sailbr.x", "sailb2r.x", "sailb3r.x"};
    static const char* const left[3] = {"sailbl.x", "sailb2l.x", "sailb3l.x"};
    static const char* const furled[3] = {"sailbf.x", "sailb2f.x", "sailb3f.x"};
    static const char* const single[3] = {"sailb.x", "sailb2.x", "sailb3.x"};
    // The first set always exists; the second and third only when their flags are set.
    const bool has_set[3] = {true, has_main2 != 0, has_main3 != 0};
    for (int i = 0; i < 3; ++i) {
        // Each frame is emptied before the check, so a set that no longer applies shows nothing.
        clear_part(main_frame[i]);
        if (!has_set[i] || !main_frame[i])
            continue;
        // A furled sail uses the f model. A set separate sail uses the right model for a side of
        // zero or more and the left otherwise. A set sail that is not separate uses its single
        // model.
        const char* file = !main_set ? furled[i] : (main_separate ? (main_side >= 0 ? right[i] : left[i]) : single[i]);
        load_part(*this, file, main_frame[i]);
    }
}

void boat::load_jib_models() {
    static const char* const right[3] = {"sailsr.x", "sails2r.x", "sails3r.x"};
    static const char* const left[3] = {"sailsl.x", "sails2l.x", "sails3l.x"};
    static const char* const furled[3] = {"sailsf.x", "sails2f.x", "sails3f.x"};
    static const char* const single[3] = {"sails.x", "sails2.x", "sails3.x"};
    const bool has_set[3] = {true, has_jib2 != 0, has_jib3 != 0};
    for (int i = 0; i < 3; ++i) {
        clear_part(jib_frame[i]);
        if (!has_set[i] || !jib_frame[i])
            continue;
        const char* file = !jib_set ? furled[i] : (jib_separate ? (jib_side >= 0 ? right[i] : left[i]) : single[i]);
        load_part(*this, file, jib_frame[i]);
    }
}

void boat::load_spinnaker() {
    clear_part(spinnaker_frame);
    if (spinnaker_set && spinnaker_frame)
        load_part(*this, "spin.x", spinnaker_frame);
    // Whenever this runs while the jib is set and its area exceeds 1, the jib is taken down, its
    // scale reset to 1 and its models reloaded as furled.
    if (jib_set && sur_sails > 1.0f) {
        jib_set = 0;
        jib_scale = 1.0f;
        load_jib_models();
    }
}

// ---------------------------------------------------------------- light

void boat::update_light() {
    // The light is rebuilt on every call. It is released first and recreated only when it is on
    // and an eye frame exists.
    release_frame(&boat_light);
    if (!light_on || !eye_frame)
        return;
    if (create_light(eye_frame, &boat_light) != plat::ok)
        return;
    // A point light under the eye frame, so it moves with the viewpoint.
    boat_light->record.type = gfx::light_point;
    boat_light->set_color(0.75f, 0.5f, 0.25f);
    boat_light->set_range(100.0f, 2.0f);
    boat_light->update_transform();
}

// ---------------------------------------------------------------- physics

void boat::compute_hull_profile() {
    // Each layer starts empty: bow at −FLT_MAX and stern at FLT_MAX, so the first sample sets
    // both.
    for (int i = 0; i < boat_profile_layers; ++i) {
        profile_bow[i] = -FLT_MAX;
        profile_stern[i] = FLT_MAX;
        profile_beam[i] = 0;
    }
    const float bottom = hull_min.y;
    const float height = hull_max.y - hull_min.y;
    const plat::xfile::mesh_data* m = hull_mesh ? hull_mesh->model.get() : nullptr;
    if (m && height > 0.0f && std::isfinite(height)) {
        const size_t n_vertices = m->vertices.size();
        // Walks every triangle edge of the hull mesh. Index triples that run past the index list
        // end the walk, and edges naming a vertex beyond the list are skipped.
        for (size_t f = 0; f + 2 < m->indices.size(); f += 3) {
            for (int e = 0; e < 3; ++e) {
                const size_t ia = m->indices[f + static_cast<size_t>(e)];
                const size_t ib = m->indices[f + static_cast<size_t>((e + 1) % 3)];
                if (ia >= n_vertices || ib >= n_vertices)
                    continue;
                const vec3 a = m->vertices[ia].pos;
                const vec3 b = m->vertices[ib].pos;
                // An edge is sampled in proportion to its vertical extent, 100 steps for the full
                // hull height and at least 1. For example, on a 2 m hull an edge rising 0.5 m
                // takes 25 steps, or 26 samples.
                int steps = static_cast<int>(std::fabs(a.y - b.y) * 100.0f / height);
                steps = std::clamp(steps, 1, 100);
                for (int k = 0; k <= steps; ++k) {
                    const float t = static_cast<float>(k) / static_cast<float>(steps);
                    const vec3 p = a + (b - a) * t;
                    // A sample at the very top would index one past the last layer; the clamp puts
                    // it in the top layer.
                    int layer = static_cast<int>((p.y - bottom) / height * boat_profile_layers);
                    layer = std::clamp(layer, 0, boat_profile_layers - 1);
                    // Per layer: the bow is the largest z, the stern the smallest z, and the beam
                    // twice the largest |x|, which takes the hull as symmetric about x = 0.
                    profile_bow[layer] = std::max(profile_bow[layer], p.z);
                    profile_stern[layer] = std::min(profile_stern[layer], p.z);
                    profile_beam[layer] = std::max(profile_beam[layer], 2.0f * std::fabs(p.x));
                }
            }
        }
    }
    // Layers no sample reached get 0 for bow and stern rather than the infinite starting values.
    for (int i = 0; i < boat_profile_layers; ++i) {
        if (profile_bow[i] == -FLT_MAX)
            profile_bow[i] = 0;
        if (profile_stern[i] == FLT_MAX)
            profile_stern[i] = 0;
    }
}

void boat::derive_physics() {
    boat_length = std::max(boat_length, 5.0f);
    // Crew mass is added into mass here, with a floor of 25 kg.
    mass = std::max(25.0f, mass + crew_mass);
    // boat_length is divided by 3.28084 to turn feet into metres, and the result is the speed of a
    // deep-water wave that long. For example, 32.8 ft is 10 m, giving sqrt(98.1 / 6.283) ≈ 3.95
    // m/s.
    hull_speed = std::sqrt((boat_length / 3.28084f) * 9.81f / (2.0f * pi));
    is_sailboat = (has_sails && (sur_sailb > 1.0f || sur_sails > 1.0f)) ? 1 : 0;
    // Power in watts (745 per hp) divided by a speed of at least 5 m/s. For example, 10 hp at a
    // hull speed of 3.95 m/s uses 5, giving 1490 N.
    engine_forward_force = motor_hp * 745.0f / std::max(5.0f, hull_speed);
    planing = 0;
    if (!is_sailboat && has_engine) {
        // A powered boat planes when its drag at hull speed is below the engine force.
        const float drag = hull_speed * hull_speed * 6000.0f * cross_section_sur * cdf;
        planing = drag < engine_forward_force ? 1 : 0;
    }

    const float w = std::max(hull_max.x - hull_min.x, 1.0f);
    const float h = std::max(hull_max.y - hull_min.y, 1.0f);
    const float l = std::max(hull_max.z - hull_min.z, 1.0f);
    engine_lever = w;
    rudder_lever = l * 0.5f;
    sail_heel_lever = h * 0.5f;
    // A sailboat heels about half its beam, other boats about half their height.
    centripetal_heel_lever = is_sailboat ? w * 0.5f : h * 0.5f;
    righting_weight = 9.81f * mass;
    crew_weight = 9.81f * crew_mass;

    // Zero means not configured. Planing boats get a negative default body stability.
    if (stability_body == 0.0f)
        stability_body = planing ? -2.5f : 2.5f;
    if (thrust_vectoring == 0.0f && attach_props)
        thrust_vectoring = 0.5f;
    // For example, 2000 kg on a 2.5 m beam gives 0.8, so the keel defaults to 1.6 and the rudder
    // to 0.08.
    base_area = mass / (w * 1000.0f);
    if (keel_area == 0.0f)
        keel_area = 2.0f * base_area;
    if (rudder_area == 0.0f)
        rudder_area = 0.1f * base_area;
    // The floor of 0.5 usually wins. For example, a 2.5 m beam on 10 m gives 5·0.0625 = 0.3125,
    // raised to 0.5.
    if (stability_sails == 0.0f)
        stability_sails = std::max(0.5f, 5.0f * (w / l) * (w / l));
    // The hull value behind the default trim angle is the hull size.
    if (hydro_angle == 0.0f)
        hydro_angle = 0.5f / std::max(2.0f, std::sqrt(std::max(hull_size, 0.0f)));

    // The floater's bounds, radius and hull are recomputed from the frames loaded so far, and its
    // mass is set to the derived mass.
    if (body_frame) {
        body_frame->clearance = boat_alt;
        body_frame->pitch_damping = pitch_dampening * 10.0f;
        body_frame->roll_damping = roll_dampening * 10.0f;
        body_frame->update_bbox(false);
        body_frame->update_radius();
        body_frame->compute_hull();
        body_frame->hull_computed = 1;
        body_frame->mass = mass;
    }
}

// ---------------------------------------------------------------- load

bool boat::load(const char* boat_name, bool keep_eye) {
    // The eye is set aside after the release, and eye_frame is cleared so that each failure path
    // below can hand it back before releasing again.
    release(keep_eye);
    frame* kept_eye = keep_eye ? eye_frame : nullptr;
    eye_frame = nullptr;

    // Without a name the boat reloads its own folder (the reload of every
    // model when the world scale changes); a stand-in stays the stand-in
    // of the boat it was asked for.
    char requested[boat_name_size] = {};
    // Without a name, the boat reloads its current name.
    plat::copy_bounded(requested, boat_name ? boat_name : name);
    const bool reload_of_stand_in = !boat_name && stand_in;
    if (!reload_of_stand_in)
        plat::copy_bounded(asked_name, requested);
    plat::copy_bounded(name, requested);
    stand_in = 0;
    std::string cfg = folder_file("boat.cfg");
    // The reason reported when folder_file refuses the name. read_config may replace it with its
    // own reason.
    std::string problem = "its name is not a folder name";
    if (cfg.empty() || !read_config(cfg, &problem)) {
        // What the user is told: the boat, what was wrong, what sails
        // instead.
        if (boat_catalogue_count == 0)
            problem = "the boats folder holds no boat";
        else if (!cfg.empty() && !plat::directory_exists(std::string("boats\\") + requested))
            problem = "its folder is missing";
        else if (!cfg.empty())
            problem = "boat.cfg " + problem;
        // The stand-in: the first boat of the catalogue that loads.
        bool found = false;
        // Tries catalogue entries in order, up to the smaller of the count and the capacity. It
        // skips empty names and the requested one, compared without case. Each candidate is
        // written into name before folder_file, which builds the path from it.
        for (int32_t i = 0; !found && i < std::min(boat_catalogue_count, catalogue_capacity); ++i) {
            const char* candidate = boat_catalogue[i].name;
            if (candidate[0] == '\0' || plat::iequals(candidate, requested))
                continue;
            plat::copy_bounded(name, candidate);
            cfg = folder_file("boat.cfg");
            found = !cfg.empty() && read_config(cfg);
        }
        if (!found) {
            log_printf("Boat %s not found - no boat to load instead", requested);
            post_notice("Boat %s could not be loaded: %s - no boat to use instead", requested, problem.c_str());
            // Nothing to sail: leave the record released so that the scene
            // does not list it.
            eye_frame = kept_eye;
            release(false);
            name[0] = '\0';
            return false;
        }
        stand_in = 1;
        log_printf("Boat %s not found - Loading %s instead", requested, name);
        post_notice("Boat %s could not be loaded: %s - %s used instead", requested, problem.c_str(), name);
    }
    if (reload_of_stand_in)
        stand_in = 1;

    // 2. The motion state starts at rest.
    speed = 0;
    capsized = 0;
    submerged = 0;
    airborne = 0;
    // A boat without sails never starts with any set.
    if (!has_sails) {
        main_set = 0;
        jib_set = 0;
        spinnaker_set = 0;
    }

    // 3. The body: a floater in the world, registered with the land.
    if (create_floater(nullptr, &body_frame) != plat::ok) {
        log_printf("Boat %s: out of memory", name);
        eye_frame = kept_eye;
        release(false);
        return false;
    }
    // Only the heading is applied; pitch and roll start at zero.
    body_frame->set_orientation(heading, 0, 0);
    body_frame->always_active = 1;
    register_land_object(body_frame);

    // 4. The model frame and the hull.
    create_frame(body_frame, &model_frame);
    // The hull box and profile change only when boat.x loads.
    hull_mesh = load_part(*this, "boat.x", model_frame);
    if (hull_mesh) {
        hull_min = hull_mesh->local_box_min;
        hull_max = hull_mesh->local_box_max;
        compute_hull_profile();
    }

    // 5. The embedded panel's model, always at the file's own scale.
    {
        // The scale option is switched off while the cockpit loads and restored afterwards, so the
        // panel model always uses the file's own scale.
        const uint8_t realistic = options.realistic_boat_scale;
        options.realistic_boat_scale = 0;
        if (cockpit) {
            cockpit->release();
            cockpit_placement place;
            place.name = panel_name;
            place.position = panel_pos;
            place.direction = panel_dir;
            place.up = panel_up;
            place.scale = panel_scale;
            cockpit->place(place);
            // A boat without panel keys has no panel of its own.
            if (panel_name[0] != '\0')
                cockpit->load(model_frame);
        }
        options.realistic_boat_scale = realistic;
    }

    // 6. Weapon stations.
    read_stores([this](const weapon_station& st, int slot) {
        // Returning false for a slot out of range, a failed allocation or a failed weapon load
        // leaves that station empty.
        if (slot < 0 || slot >= boat_max_stations)
            return false;
        weapon* w = new (std::nothrow) weapon;
        if (!w)
            return false;
        // The weapon keeps a pointer to this boat's slot index, not a copy of it.
        w->owner_index = &slot_index;
        plat::copy_bounded(w->name, st.name);
        w->mount_position = st.pos;
        if (!w->load(model_frame)) {
            delete w;
            return false;
        }
        stations[slot] = w;
        return true;
    });

    // 7. The part frames, in the record's order, and the pilot figures' frame.
    for (frame*& f : main_frame)
        create_frame(model_frame, &f);
    for (frame*& f : jib_frame)
        create_frame(model_frame, &f);
    for (frame*& f : helm_frame)
        create_frame(model_frame, &f);
    for (frame*& f : prop_frame)
        create_frame(model_frame, &f);
    create_frame(model_frame, &spinnaker_frame);
    for (frame*& f : rudder_frame)
        create_frame(model_frame, &f);
    for (frame*& f : radar_frame)
        create_frame(model_frame, &f);
    for (frame*& f : elevator_frame)
        create_frame(model_frame, &f);
    create_frame(model_frame, &pilots_frame);

    // 8. The eye.
    if (kept_eye) {
        eye_frame = kept_eye;
        model_frame->add_child(eye_frame);
        eye_frame->owned = true;
    } else {
        create_frame(model_frame, &eye_frame);
    }
    place(eye_frame, bridge_pos);

    // 9. The parts' boxes do not widen the model's.
    for (int32_t i = 0; i < model_frame->child_count; ++i)
        if (model_frame->children[i])
            model_frame->children[i]->has_box = false;

    // 10. Hull measures.
    const vec3 ext = hull_max - hull_min;
    // hull_size is the largest box extent, at least 1.
    hull_size = std::max({ext.x, ext.y, ext.z, 1.0f});
    hull_centre_x = (hull_min.x + hull_max.x) * 0.5f;
    hull_centre_z = (hull_min.z + hull_max.z) * 0.5f;
    // Shifts the model so the hull box centre sits over the body origin in x and z. For example, z
    // from −4 to 6 gives a centre of 1, so the model moves to z −1.
    model_frame->set_position(-hull_centre_x, 0, -hull_centre_z);
    derive_physics();
    // Both wakes lay a cross-section every sqrt(hull_size) x pi metres and
    // are seen from 100 times that; the narrow one spreads sideways by a
    // quarter of the hull's beam.
    {
        // For example, hull_size 16 gives 4π ≈ 12.6 m spacing, seen from about 1257 m.
        const float spacing = std::sqrt(hull_size) * pi;
        for (wake* w : wakes)
            if (w) {
                w->spacing = spacing;
                w->view_range = 100.0f * spacing;
            }
        if (wakes[1])
            wakes[1]->lateral_factor = 0.25f * ext.x;
    }

    // 11. Hull probes at the waterline.
    {
        const float a = boat_alt;
        const float d = 0.70710678f;
        // Eight waterline probes at height boat_alt: bow, both sides, stern, and the four quarter
        // points at 0.75 of the box corners. Each normal points outward horizontally; the diagonal
        // normals are unit length.
        const vec3 pts[8] = {{0, a, hull_max.z},
                             {hull_max.x, a, 0},
                             {hull_min.x, a, 0},
                             {0, a, hull_min.z},
                             {0.75f * hull_min.x, a, 0.75f * hull_max.z},
                             {0.75f * hull_max.x, a, 0.75f * hull_max.z},
                             {0.75f * hull_min.x, a, 0.75f * hull_min.z},
                             {0.75f * hull_max.x, a, 0.75f * hull_min.z}};
        const vec3 nrm[8] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1},
                             {-d, 0, d}, {d, 0, d}, {-d, 0, -d}, {d, 0, -d}};
        // Slots past the eight are zeroed. Every clearance starts at 1e6 m, so no probe counts as
        // in contact before its first ray.
        probe_count = 8;
        for (int i = 0; i < boat_max_probes; ++i) {
            probe_depth[i] = 1000000.0f;
            probe_point[i] = i < 8 ? pts[i] : vec3{};
            probe_normal[i] = i < 8 ? nrm[i] : vec3{};
            contact_depth[i] = 0.0f;
            contact_now[i] = contact_before[i] = 0;
        }
        next_probe = 0;
        next_object_test_ms = 0;
        // last_body_valid at zero makes the first collision step treat the boat as not having
        // moved.
        last_body_valid = 0;
    }
    // The values the load factor scales, then the boat's load.
    base_mass = mass;
    base_alt = boat_alt;
    base_righting_weight = righting_weight;
    if (load_factor != 1.0f)
        set_load_factor(load_factor);

    // 12. Pilot figures, until the first missing pilot file.
    pilot_count = 0;
    // Reads pilot0.cfg, pilot1.cfg and so on, stopping at the first missing file. A pilot whose
    // model fails is deleted and the loop goes on, so pilots[i] can stay empty below pilot_count's
    // highest index.
    for (int i = 0; i < boat_max_pilots; ++i) {
        const std::string file = folder_file("pilot" + std::to_string(i) + ".cfg");
        if (file.empty() || !plat::file_exists(file))
            break;
        auto* p = new (std::nothrow) pilot_figure;
        if (!p)
            break;
        p->read_config(file);
        std::string model = std::string(p->model_name) + ".x";
        if (p->model_name[0] && find_model(model) && p->load_model(model, pilots_frame)) {
            // The figure holds pointers to this boat's controls, so it reads their live values.
            p->steer_value = &steer;
            p->throttle_value = &throttle;
            p->main_sheet_value = &main_sheet;
            p->jib_sheet_value = &jib_sheet;
            p->main_scale_value = &main_scale;
            p->jib_scale_value = &jib_scale;
            pilots[i] = p;
            ++pilot_count;
        } else {
            log_printf("Failed to load %s", model.c_str());
            delete p;
        }
    }

    // 13. Deck, viewpoints, smokes, lights, the eye's upright rule, the light.
    load_deck();
    read_views();
    read_smokes();
    // The smoke emitters under the model frame: sizes s, 0.4 s and 8 s^2
    // (size, growth, rise), a puff every 0.1 s, the listed colour.
    for (int32_t i = 0; i < smoke_count && i < boat_smoke_slots; ++i) {
        const smoke_source& sm = smoke_setup[i];
        smoke* sk = nullptr;
        if (create_smoke(model_frame, &sk) != plat::ok || !sk)
            break;
        sk->set_color(static_cast<float>(sm.r), static_cast<float>(sm.g), static_cast<float>(sm.b));
        sk->size = sm.size;
        sk->growth = sm.growth;
        sk->rise = sm.spread;
        sk->interval = sm.rate;
        sk->init("smoke.bmp");
        sk->set_position(sm.pos.x, sm.pos.y, sm.pos.z);
        smokes[i] = sk;
    }
    // Whether lights.cfg was read decides, in step 21, whether lights are taken from lights.x.
    const bool lights_read = read_lights();
    eye_frame->upright = options.realistic_pilot_view != 0;
    update_light();

    // 14. The sails.
    if (has_sails) {
        // Sails start hoisted at full scale.
        main_scale = 1.0f;
        main_set = 1;
        load_main_models();
        jib_scale = 1.0f;
        jib_set = 1;
        load_jib_models();
    }

    // 15. Sail frames.
    for (int i = 0; i < 3; ++i) {
        place(main_frame[i], main_pos[i]);
        orient(main_frame[i], main_dir[i], main_up[i]);
        place(jib_frame[i], jib_pos[i]);
        orient(jib_frame[i], jib_dir[i], jib_up[i]);
    }
    place(spinnaker_frame, spin_pos);

    // 16. Helms: wheel.x, else helm.x modelled in boat axes and shifted so
    // that it turns about the helm position.
    if (!load_part(*this, "wheel.x", helm_frame[0])) {
        if (mesh* helm = load_part(*this, "helm.x", helm_frame[0]))
            helm->offset_vertices(-helm_pos[0].x, -helm_pos[0].y, -helm_pos[0].z);
    }
    place(helm_frame[0], helm_pos[0]);
    orient(helm_frame[0], helm_dir, helm_up);
    load_part(*this, "wheel2.x", helm_frame[1]);
    load_part(*this, "wheel3.x", helm_frame[2]);
    for (int i = 1; i < 3; ++i) {
        place(helm_frame[i], helm_pos[i]);
        orient(helm_frame[i], helm_dir, helm_up);
    }

    // 17. Rudders: placed, then each z becomes the rudder's side sign.
    static const char* const rudder_files[4] = {"rudder.x", "rudder2.x", "rudder3.x", "rudder4.x"};
    for (int i = 0; i < 4; ++i) {
        place(rudder_frame[i], rudder_pos[i]);
        // The frame is placed before z is overwritten. A z below −0.1 becomes −1 and anything else
        // +1: −0.05 gives +1 and −0.2 gives −1.
        rudder_pos[i].z = rudder_pos[i].z + 0.1f < 0.0f ? -1.0f : 1.0f;
        // A loaded rudder model with a radius under 0.2 forces the sign to −1.
        if (mesh* r = load_part(*this, rudder_files[i], rudder_frame[i]))
            if (r->local_radius < 0.2f)
                rudder_pos[i].z = -1.0f;
    }

    // 18. Elevators of diving boats (and boats with a door).
    if (has_elevator || has_door) {
        static const char* const elevator_files[3] = {"elevator.x", "elevator2.x", "elevator3.x"};
        for (int i = 0; i < 3; ++i) {
            place(elevator_frame[i], elev_pos[i]);
            // The threshold is the opposite of the rudders': z must exceed 0.1 to give +1, so 0.05
            // gives −1.
            elev_pos[i].z = elev_pos[i].z - 0.1f < 0.0f ? -1.0f : 1.0f;
            load_part(*this, elevator_files[i], elevator_frame[i]);
        }
    }

    // 19. Propellers.
    prop_pitch = 1.0f;
    if (has_prop) {
        static const char* const prop_files[4] = {"prop.x", "prop2.x", "prop3.x", "prop4.x"};
        bool pitch_set = false;
        for (int i = 0; i < 4; ++i) {
            mesh* p = load_part(*this, prop_files[i], prop_frame[i]);
            if (!p)
                continue;
            const vec3 e = p->local_box_max - p->local_box_min;
            const float s = std::max(e.x, e.y);
            if (!pitch_set) {
                prop_pitch = std::max(0.1f, std::isfinite(s) ? s : 0.0f);
                pitch_set = true;
            }
            // The propeller's bubbles: a trail of particles from
            // "bubble.bmp", registered with the land.
            sprinkle* bubbles = nullptr;
            // For the 0.4 m propeller: spread 0.4, particle size 0.08 and a view range of max(40,
            // 150) = 150 m.
            if (std::isfinite(s) && s > 0.0f && create_sprinkle(&bubbles) == plat::ok && bubbles) {
                bubbles->trail = 1;
                bubbles->spread = s;
                bubbles->size = 0.2f * s;
                bubbles->view_range = std::max(100.0f * s, 150.0f);
                bubbles->load("bubble.bmp");
                prop_bubbles[i] = bubbles;
                register_land_object(bubbles);
            }
        }
        // Each propeller frame is hung under the rudder frame of the same index before being
        // placed.
        if (attach_props)
            for (int i = 0; i < 4; ++i)
                if (prop_frame[i] && rudder_frame[i])
                    rudder_frame[i]->add_child(prop_frame[i]);
        for (int i = 0; i < 4; ++i) {
            place(prop_frame[i], prop_pos[i]);
            orient(prop_frame[i], prop_dir[i], prop_up[i]);
        }
    }

    // 20. Radars turn about the vertical at 1 rad/s.
    static const char* const radar_files[3] = {"radar.x", "radar2.x", "radar3.x"};
    for (int i = 0; i < 3; ++i) {
        // A radar frame is placed and turned only when its model loads.
        if (!load_part(*this, radar_files[i], radar_frame[i]))
            continue;
        place(radar_frame[i], radar_pos[i]);
        radar_frame[i]->set_axis_rotation(0, 1, 0, 1.0f);
    }

    // 21. The lights model: self-lit; the lights come from it when
    // lights.cfg was not there.
    if (mesh* lm = load_part(*this, "lights.x", model_frame)) {
        lm->set_flags(1, 0);
        lm->has_box = false;
        // Each attribute range of lights.x becomes a light part with its material's diffuse
        // colour, a textured flag and its vertex positions. A range naming no material keeps the
        // part's defaults, and vertex indices are clipped to the vertex list.
        if (!lights_read && lm->model) {
            const auto& md = *lm->model;
            std::vector<std::vector<vec3>> positions;
            std::vector<light_model_part> parts;
            positions.reserve(md.attribute_table.size());
            for (const auto& r : md.attribute_table) {
                light_model_part part;
                if (r.attrib < md.materials.size()) {
                    const auto& mat = md.materials[r.attrib];
                    part.diffuse[0] = mat.diffuse.r;
                    part.diffuse[1] = mat.diffuse.g;
                    part.diffuse[2] = mat.diffuse.b;
                    part.diffuse[3] = mat.diffuse.a;
                    part.textured = !mat.texture.empty();
                }
                positions.emplace_back();
                for (uint32_t v = r.vertex_start; v < r.vertex_start + r.vertex_count && v < md.vertices.size(); ++v)
                    positions.back().push_back(md.vertices[v].pos);
                parts.push_back(part);
            }
            // Vertex pointers are taken only after every list is filled. They point into local
            // vectors, so they stay valid only for the derive_lights call in this block.
            for (size_t i = 0; i < parts.size(); ++i) {
                parts[i].vertices = positions[i].data();
                parts[i].vertex_count = positions[i].size();
            }
            derive_lights(parts.data(), parts.size());
        }
    }

    // 22. Bounds and the view range.
    body_frame->update_bbox(false);
    body_frame->update_radius();
    hull_height = std::max(hull_max.y - hull_min.y, 1.0f);
    // For example, a hull 4 m high is seen from 7000 m.
    model_frame->view_range = 3500.0f * std::sqrt(hull_height);

    // 23. Both wakes load their textures (the wide kind first) and are
    // registered with the land.
    for (int i = 0; i < 2; ++i)
        if (wakes[i]) {
            // The second wake loads the narrow kind. A failure is logged only when a graphics
            // device exists.
            if (!wakes[i]->load(name, i == 1) && d3d_device)
                log_printf("Boat %s: wake %d has no buffers", name, i);
            register_land_object(wakes[i]);
        }
    // 24. The bow spray.
    {
        sprinkle* spray = nullptr;
        if (create_sprinkle(&spray) == plat::ok && spray) {
            spray->spray = 1;
            // For example, hull_size 16 gives a spray size of 2 and a view range of max(200, 250)
            // = 250 m.
            spray->size = 0.5f * std::sqrt(hull_size);
            spray->view_range = std::max(100.0f * spray->size, 250.0f);
            spray->load("bsplash.dds");
            bow_spray = spray;
            register_land_object(spray);
        }
    }

    // 25. Sounds, the glow and tow-line textures, the far model.
    load_sounds();
    std::string tex = "sun.bmp";
    // A missing texture is logged only when a device exists.
    if (!load_texture(tex, &glow_texture, 0, true) && d3d_device != nullptr)
        log_printf("Failed to load %s", tex.c_str());
    tex = "rope.bmp";
    if (!load_texture(tex, &rope_texture, 3, true) && d3d_device != nullptr)
        log_printf("Failed to load %s", tex.c_str());
    reload_far_model();
    // Once a configuration has been read, the load succeeds even if parts, sounds or textures were
    // missing.
    return true;
}
