/*
 * Loads and saves the small per-boat tables kept beside the model: lights, smoke sources, weapon
 * stations and viewpoints. Each reader resets its table, finds the file through folder_file, reads
 * the whole text and then takes tokens in a fixed order, clamping the listed count to the table
 * size. If the file runs short, the reader logs how many entries it found and keeps only those,
 * since each count field advances only after a whole entry has been read. Positions are multiplied
 * by boat_file_scale when read and divided by it when written, so a read followed by a write keeps
 * the file's units.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "boats/boat.h"
#include "boats/cfg_text.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/release_frame.h"
#include "platform/files.h"
#include "platform/text.h"

// The small side files of a boat folder: lights.cfg, smokes.cfg,
// stores.cfg and views.cfg. Each value is followed by a bracketed label;
// readers take the tokens in a fixed order and do not check the labels.

namespace {

// Reads the next value and skips its label; false at the end of the file.
bool value_with_label(boat_text::tokens& in, std::string& value) {
    // The value is kept in value even when skipping its label then fails; the caller still treats
    // the entry as incomplete.
    if (!in.next(value))
        return false;
    return in.skip();
}

// Plain Euclidean length of a - b.
float distance(const vec3& a, const vec3& b) {
    vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Strobe is tested first, so any strobe light is named "Strobe" whatever its colour; a colour
// other than the three listed is named "White".
const char* light_name(uint32_t colour, uint8_t strobe) {
    if (strobe)
        return "Strobe";
    switch (colour) {
    case light_red: return "Red";
    case light_green: return "Green";
    case light_blue: return "Blue";
    default: return "White";
    }
}

}  // namespace

// ---------------------------------------------------------------- lights

bool boat::read_lights() {
    // Clear the whole tables: a reloaded slot must not keep the strobe flag
    // or any other value of a light read before.
    light_count = 0;
    for (int i = 0; i < boat_max_lights; ++i) {
        light_pos[i] = {};
        light_colour[i] = 0;
        light_strobe[i] = 0;
        light_size[i] = 0;
        light_dir[i] = 0;
        light_arc[i] = 0;
    }
    // The tables are already cleared here, so a missing or unreadable file returns false with
    // light_count at 0.
    std::string path = folder_file("lights.cfg");
    if (path.empty())
        return false;
    std::string text;
    if (!boat_text::read_text(path, text))
        return false;

    boat_text::tokens in(text);
    std::string tok;
    // An empty file is not an error: it gives true with no lights.
    if (!value_with_label(in, tok))
        return true;
    // The count is clamped into 0..boat_max_lights, so a listed -3 becomes 0 and extra entries
    // past the table are never read.
    int32_t count = boat_text::to_int(tok);
    if (count < 0)
        count = 0;
    if (count > boat_max_lights)
        count = boat_max_lights;

    const float s = boat_file_scale();
    for (int i = 0; i < count; ++i) {
        // Each light is seven labelled values: the name, then size, x, y, z, direction and arc.
        std::string name_tok, v[6];
        bool ok = value_with_label(in, name_tok);
        for (int k = 0; ok && k < 6; ++k)
            ok = value_with_label(in, v[k]);
        if (!ok) {
            log_printf("%s: %d of %d lights listed", path.c_str(), i, count);
            break;
        }
        // The colour comes from the first of "Red", "Green" or "Blue" found in the name, so
        // "RedGreen" gives red and a name with none gives white; the strobe flag is tested on its
        // own.
        uint32_t colour = light_white;
        if (boat_text::contains(name_tok, "Red"))
            colour = light_red;
        else if (boat_text::contains(name_tok, "Green"))
            colour = light_green;
        else if (boat_text::contains(name_tok, "Blue"))
            colour = light_blue;
        light_colour[i] = colour;
        light_strobe[i] = boat_text::contains(name_tok, "Strobe") ? 1 : 0;
        float size = boat_text::to_float(v[0]);
        // Sizes below 0.1, including zero and negatives, are raised to 0.1.
        light_size[i] = size > 0.1f ? size : 0.1f;
        light_pos[i] = vec3(boat_text::to_float(v[1]), boat_text::to_float(v[2]), boat_text::to_float(v[3])) * s;
        light_dir[i] = boat_text::to_float(v[4]);
        light_arc[i] = boat_text::to_float(v[5]);
        light_count = i + 1;
    }
    return true;
}

bool boat::write_lights() {
    std::string path = folder_file("lights.cfg");
    if (path.empty())
        return false;
    const float s = boat_file_scale();
    // Clamping keeps an out-of-range light_count from reading past the tables.
    int count = light_count < 0 ? 0 : (light_count > boat_max_lights ? boat_max_lights : light_count);
    // The output layout is the one read_lights expects: the count, then seven "value<TAB>[label]"
    // lines per light.
    std::string out = std::to_string(count) + "\t[lights_num]\n";
    for (int i = 0; i < count; ++i) {
        out += light_name(light_colour[i], light_strobe[i]);
        out += "\t[light_name]\n";
        out += boat_text::fmt(light_size[i]) + "\t[light_scale]\n";
        out += boat_text::fmt(light_pos[i].x / s) + "\t[light_x]\n";
        out += boat_text::fmt(light_pos[i].y / s) + "\t[light_y]\n";
        out += boat_text::fmt(light_pos[i].z / s) + "\t[light_z]\n";
        out += boat_text::fmt(light_dir[i]) + "\t[light_an]\n";
        out += boat_text::fmt(light_arc[i]) + "\t[light_da]\n";
    }
    if (!plat::write_file_atomic(path, out)) {
        log_printf("Failed to write %s", path.c_str());
        return false;
    }
    return true;
}

// Only the strobe flags are cleared, and slots past the new light_count keep older values;
// write_lights saves only the first light_count slots.
bool boat::derive_lights(const light_model_part* parts, size_t part_count) {
    light_count = 0;
    for (int i = 0; i < boat_max_lights; ++i)
        light_strobe[i] = 0;
    // The glow texture "sun.bmp" is loaded here through the texture cache.

    constexpr size_t max_clusters = 100;
    for (size_t p = 0; p < part_count && parts != nullptr; ++p) {
        const light_model_part& part = parts[p];
        if (part.textured || part.vertices == nullptr || part.vertex_count == 0)
            continue;
        uint32_t colour = 0;
        // Each diffuse channel above 0.5 sets its whole ARGB byte, so (0.9, 0.1, 0.2, 1.0) gives
        // 0xFFFF0000. Only parts whose colour equals light_white, light_red or light_green go on.
        const int shift[4] = {16, 8, 0, 24};  // r, g, b, a into ARGB
        for (int k = 0; k < 4; ++k)
            if (part.diffuse[k] > 0.5f)
                colour |= 0xFFu << shift[k];
        if (colour != light_white && colour != light_red && colour != light_green)
            continue;

        // Cut the vertex run into clusters: a jump of more than 1.0 from
        // the previous vertex starts a new one.
        std::vector<vec3> sum;
        std::vector<int> n;
        for (size_t v = 0; v < part.vertex_count; ++v) {
            const vec3& pt = part.vertices[v];
            // v - 1 is valid here because sum is empty only at v = 0. Once max_clusters clusters
            // exist, later jumps join the last one. For example, vertices at z = 0, 0.5 and 3 make
            // two clusters, since the step of 2.5 exceeds 1.0.
            if (sum.empty() || (distance(pt, part.vertices[v - 1]) > 1.0f && sum.size() < max_clusters)) {
                sum.push_back({});
                n.push_back(0);
            }
            sum.back() += pt;
            n.back() += 1;
        }
        std::vector<vec3> centre(sum.size());
        for (size_t c = 0; c < sum.size(); ++c)
            centre[c] = sum[c] / static_cast<float>(n[c]);

        for (size_t c = 0; c < centre.size(); ++c) {
            bool near_earlier = false;
            // A centre within 1.0 of an earlier centre of the same part is dropped; centres from
            // different parts are not compared.
            for (size_t e = 0; e < c && !near_earlier; ++e)
                near_earlier = distance(centre[c], centre[e]) < 1.0f;
            // Once the table is full, later lights are skipped without a log line.
            if (near_earlier || light_count >= boat_max_lights)
                continue;
            int i = light_count++;
            const vec3& at = centre[c];
            light_pos[i] = at;
            light_colour[i] = colour;
            light_strobe[i] = 0;
            light_size[i] = 0.25f;
            if (colour == light_white) {
                // With light_arc_visible treating the arc as a half-width, the stern light shows
                // over 2 x 1.178 = 2.356 rad facing aft, and the masthead light over 3.927 rad
                // facing forward. Red and green are set at +0.98 and -0.98 rad.
                if (at.z <= 0.2f * hull_min.z && at.y <= 0.5f * hull_max.y) {
                    light_dir[i] = 3.14159265f;  // stern light
                    light_arc[i] = 1.178f;
                } else {
                    light_dir[i] = 0.0f;  // masthead light
                    light_arc[i] = 1.9635f;
                }
            } else if (colour == light_red) {
                light_dir[i] = 0.98f;
                light_arc[i] = 1.0f;
            } else {
                light_dir[i] = -0.98f;
                light_arc[i] = 1.0f;
            }
        }
    }
    // The derived lights replace lights.cfg, and the result is whether that write succeeded.
    return write_lights();
}

// ---------------------------------------------------------------- smokes

bool boat::read_smokes() {
    // The emitter frames are released and the setups reset before the file is looked at, so a
    // missing file leaves no smokes.
    smoke_count = 0;
    for (int i = 0; i < boat_smoke_slots; ++i) {
        release_frame(&smokes[i]);
        smoke_setup[i] = smoke_source{};
    }
    std::string path = folder_file("smokes.cfg");
    if (path.empty())
        return false;
    std::string text;
    if (!boat_text::read_text(path, text))
        return false;

    const float s = boat_file_scale();
    boat_text::tokens in(text);
    std::string tok, word;
    if (!in.next(tok))
        return true;
    int32_t count = boat_text::to_int(tok);
    count = count < 0 ? 0 : (count > boat_max_smokes ? boat_max_smokes : count);
    // The token after the count picks the layout: "[smokes_num]", compared without regard to case,
    // means the labelled layout. For that reason the count is read with next rather than
    // value_with_label.
    in.next(word);

    // The emitters themselves (create_smoke under the model frame,
    // smoke::init with "smoke.bmp", placed at the position) are made from
    // smoke_setup by the loader (boat_load.cpp, step 13).
    if (plat::iequals(word, "[smokes_num]")) {
        for (int i = 0; i < count; ++i) {
            // Each smoke is seven labelled values: x, y, z, r, g, b and size. The colour integers
            // are not range-checked here.
            std::string v[7];
            bool ok = true;
            for (int k = 0; ok && k < 7; ++k)
                ok = value_with_label(in, v[k]);
            if (!ok) {
                log_printf("%s: %d of %d smokes listed", path.c_str(), i, count);
                break;
            }
            smoke_source& sm = smoke_setup[i];
            sm.pos = vec3(boat_text::to_float(v[0]), boat_text::to_float(v[1]), boat_text::to_float(v[2])) * s;
            sm.r = boat_text::to_int(v[3]);
            sm.g = boat_text::to_int(v[4]);
            sm.b = boat_text::to_int(v[5]);
            float size = boat_text::to_float(v[6]);
            sm.size = size;
            // Growth and spread follow from the size: a size of 2 gives growth 0.8 and spread 32.
            sm.growth = 0.4f * size;
            sm.spread = 8.0f * size * size;
            sm.rate = 0.1f;
            smoke_count = i + 1;
        }
        return true;
    }

    // The older layout: the count, then only x, y, z per smoke. Rewrite it
    // with labels and the grey colour and hull-sized smokes it stands for.
    boat_text::tokens old(text);
    // The older text is tokenised again from its start, and skip passes over the count. With
    // hull_size 16, r is 4, giving size 1, growth 0.4 and spread 8.
    old.skip();
    const float r = std::sqrt(hull_size > 0 ? hull_size : 0.0f);
    std::string body;
    for (int i = 0; i < count; ++i) {
        std::string x, y, z;
        if (!old.next(x) || !old.next(y) || !old.next(z)) {
            log_printf("%s: %d of %d smokes listed", path.c_str(), i, count);
            break;
        }
        vec3 pos(boat_text::to_float(x), boat_text::to_float(y), boat_text::to_float(z));
        // The rewritten file gets the unscaled file positions, while sm.pos is scaled.
        body += boat_text::fmt(pos.x) + "\t[smoke_x]\n";
        body += boat_text::fmt(pos.y) + "\t[smoke_y]\n";
        body += boat_text::fmt(pos.z) + "\t[smoke_z]\n";
        body += "127\t[smoke_r]\n127\t[smoke_g]\n127\t[smoke_b]\n";
        body += boat_text::fmt(0.25f * r) + "\t[smoke_s]\n";
        smoke_source& sm = smoke_setup[i];
        sm.pos = pos * s;
        sm.r = sm.g = sm.b = 127;
        sm.size = 0.25f * r;
        sm.growth = 0.1f * r;
        sm.spread = 0.5f * hull_size;
        sm.rate = 0.1f;
        smoke_count = i + 1;
    }
    // The count written is the number of entries actually read, not the count listed. A failed
    // write only logs, because the setups are already filled.
    std::string out = std::to_string(smoke_count) + "\t[smokes_num]\n" + body;
    if (!plat::write_file_atomic(path, out))
        log_printf("Failed to write %s", path.c_str());
    return true;
}

// ---------------------------------------------------------------- stores

bool boat::read_stores(const station_loader& load_station) {
    store_count = 0;
    for (weapon_station& st : station_setup)
        st = weapon_station{};
    std::string path = folder_file("stores.cfg");
    if (path.empty())
        return false;
    // With a weapon named and no stores.cfg, a one-station file is written from weapon_name and
    // weapon_pos as they stand; the values are scaled by s when read back below.
    if (weapon_name[0] != '\0' && !plat::file_exists(path)) {
        std::string out = "1\t[weapons_num]\n";
        out += std::string(weapon_name) + "\t[weapon_name]\n";
        out += boat_text::fmt(weapon_pos.x) + "\t[weapon_x]\n";
        out += boat_text::fmt(weapon_pos.y) + "\t[weapon_y]\n";
        out += boat_text::fmt(weapon_pos.z) + "\t[weapon_z]\n";
        if (!plat::write_file_atomic(path, out))
            log_printf("Failed to write %s", path.c_str());
    }
    std::string text;
    if (!boat_text::read_text(path, text))
        return false;

    boat_text::tokens in(text);
    std::string tok;
    if (!value_with_label(in, tok))
        return true;
    int32_t listed = boat_text::to_int(tok);
    listed = listed < 0 ? 0 : (listed > boat_max_stations ? boat_max_stations : listed);

    const float s = boat_file_scale();
    for (int i = 0; i < listed; ++i) {
        std::string v[4];
        bool ok = true;
        for (int k = 0; ok && k < 4; ++k)
            ok = value_with_label(in, v[k]);
        if (!ok) {
            log_printf("%s: %d of %d weapon stations listed", path.c_str(), i, listed);
            break;
        }
        // The name must pass is_safe_name within the name buffer less its terminator. A name that
        // fails is skipped and uses no slot.
        if (!plat::is_safe_name(v[0], sizeof(weapon_station::name) - 1)) {
            log_printf("%s: weapon name \"%s\" is not a folder name", path.c_str(), v[0].c_str());
            continue;
        }
        weapon_station st;
        plat::copy_bounded(st.name, v[0]);
        st.pos = vec3(boat_text::to_float(v[1]), boat_text::to_float(v[2]), boat_text::to_float(v[3])) * s;
        // The station's weapon is created, given the address of slot_index
        // and loaded under the model frame by load_station; a station that
        // does not load is left out and the next one takes its slot.
        if (load_station && !load_station(st, store_count)) {
            log_printf("Weapon station %d (%s) of %s not loaded", i + 1, st.name, name);
            continue;
        }
        station_setup[store_count++] = st;
    }
    return true;
}

// ---------------------------------------------------------------- views

bool boat::read_views() {
    std::string path = folder_file("views.cfg");
    if (path.empty())
        return false;
    std::string text;
    if (!boat_text::read_text(path, text))
        return false;
    boat_text::tokens in(text);
    std::string tok;
    // Views have no labels: a count, then one x y z triple per view. An empty file gives 0 views
    // and returns true.
    int32_t count = in.next(tok) ? boat_text::to_int(tok) : 0;
    if (count < 0)
        count = 0;
    if (count > boat_max_views) {
        log_printf("%s: %d viewpoints listed, the first %d kept", path.c_str(), count, boat_max_views);
        count = boat_max_views;
    }
    const float s = boat_file_scale();
    view_count = 0;
    for (int i = 0; i < count; ++i) {
        std::string x, y, z;
        if (!in.next(x) || !in.next(y) || !in.next(z)) {
            log_printf("%s: %d of %d viewpoints listed", path.c_str(), i, count);
            break;
        }
        views[i] = vec3(boat_text::to_float(x), boat_text::to_float(y), boat_text::to_float(z)) * s;
        view_count = i + 1;
    }
    return true;
}

bool boat::save_views() {
    std::string path = folder_file("views.cfg");
    if (path.empty())
        return false;
    const float s = boat_file_scale();
    int count = view_count < 0 ? 0 : (view_count > boat_max_views ? boat_max_views : view_count);
    // The output mirrors read_views: the count on one line, then one space-separated triple per
    // line.
    std::string out = std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
        out += boat_text::fmt(views[i].x / s) + " " + boat_text::fmt(views[i].y / s) + " " +
               boat_text::fmt(views[i].z / s) + "\n";
    if (!plat::write_file_atomic(path, out)) {
        log_printf("Failed to write %s", path.c_str());
        return false;
    }
    return true;
}

// Later views shift down one place. For example, with 3 views, removing 0 leaves old 1 and 2 in
// slots 0 and 1 and a count of 2; slot 2 keeps its value but lies past the count.
void boat::remove_viewpoint(int i) {
    if (view_count <= 0 || i < 0 || i >= view_count || view_count > boat_max_views)
        return;
    for (int k = i; k + 1 < view_count; ++k)
        views[k] = views[k + 1];
    --view_count;
}
