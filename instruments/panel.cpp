// The cockpit panel: its value sources, loading and release of the panel and
// instrument models, and the needle motion of every frame. The file formats
// are in panel_files.cpp, the pointer input in panel_input.cpp.
#include "instruments/panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "state/weather_state.h"
#include "core/clock.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "graphics/release_frame.h"
#include "graphics/texture_cache.h"
#include "graphics/visual.h"
#include "gui/window.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/nav_map.h"
#include "instruments/radar.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// What an unbound slot points at: a zero of each type that nothing writes.
const float zero_float = 0.0f;
const int32_t zero_whole = 0;
const uint8_t zero_byte = 0;

// Each slot is first emptied, then only the member that matches the slot's declared type is
// pointed at its static zero. source() therefore reads 0 for it, and bind_sources can rebind a few
// slots over this baseline.
void bind_zeros(panel_value_slots& slots) {
    for (int32_t s = 0; s < panel_slot_count; ++s) {
        panel_value_slot& v = slots.slot[s];
        v = panel_value_slot{};
        switch (panel_slot_type(s)) {
        case panel_value_type::f32: v.f = &zero_float; break;
        case panel_value_type::i32: v.i = &zero_whole; break;
        case panel_value_type::u8: v.b = &zero_byte; break;
        }
    }
}

constexpr float pi = 3.14159265358979323846f;

// Kinds outside the listed values count as matte, and panel_item::load zeroes their specular
// highlights. Kind 12, for example, is matte and kind 13 is not.
bool matte_kind(int32_t kind) {
    const bool shiny = kind == 9 || kind == 10 || (kind >= 13 && kind <= 18) || (kind >= 32 && kind <= 35);
    return !shiny;
}

// Takes null because needle_mesh yields nullptr for a needle without a frame or without a mesh
// child.
void make_matte(mesh* m) {
    if (!m)
        return;
    for (gfx::material& mat : m->materials) {
        mat.specular = {0, 0, 0, 0};
        mat.power = 0.0f;
    }
}

// The mesh of a needle frame (its first child).
mesh* needle_mesh(const panel_needle& n) {
    // dynamic_cast on a pointer also yields nullptr when the first child is some other kind of
    // object, so callers must test the result.
    if (!n.needle_frame || n.needle_frame->child_count < 1)
        return nullptr;
    return dynamic_cast<mesh*>(n.needle_frame->children[0]);
}

// "instruments\<name>" when the name may become a folder, else empty (with
// a log line for a name that is not empty).
std::string instrument_folder(const char* name) {
    // strnlen stops at the array size, so a name filling all 64 bytes with no terminator is still
    // read safely within bounds.
    const std::string_view n(name, strnlen(name, panel_item_name_size));
    if (n.empty())
        return {};
    if (!plat::is_safe_name(n, panel_item_name_size - 1)) {
        log_printf("Panel instrument name \"%.*s\" is not a folder name: skipped", static_cast<int>(n.size()),
                   n.data());
        return {};
    }
    // A name "speed" gives "instruments\speed". The callers append "\instrument.cfg", "\dial.x" or
    // "\needle<k>.x".
    return "instruments\\" + std::string(n);
}

}  // namespace

// ---------------------------------------------------------------- the panel

panel::panel() { bind_zeros(sources); }

// Frames and screen windows go with the panel, since release() drops the root frame and deletes
// every screen.
panel::~panel() { release(); }

// Slot numbers outside 0..panel_slot_count-1 read 0. The pointers are tried float, then integer,
// then byte, so a byte slot holding 1 returns 1.0f.
float panel::source(int32_t s) const {
    if (s < 0 || s >= panel_slot_count)
        return 0.0f;
    const panel_value_slot& v = sources.slot[s];
    if (v.f)
        return *v.f;
    if (v.i)
        return static_cast<float>(*v.i);
    if (v.b)
        return static_cast<float>(*v.b);
    return 0.0f;
}

void panel::drop_frames() {
    // Releasing the root takes the item and needle frames under it, so below it their pointers are
    // only cleared and not released one by one.
    release_frame(&root);
    readout_visual = nullptr;
    for (panel_item& it : items) {
        it.item_frame = nullptr;
        for (panel_needle& n : it.needles)
            n.needle_frame = nullptr;
    }
}

void panel::release_screens() {
    bool echo = false;
    // The loop runs over every slot rather than only screen_count, so stale entries beyond the
    // count are cleared as well.
    for (int32_t s = 0; s < panel_max_screens; ++s) {
        // A mounted echo sounder never gets the closed message that frees
        // the chart: the panel frees it (an open sounder window makes it
        // again when it next draws).
        echo = echo || (screens[s] && screens[s]->handler == echo_sounder_dialog);
        delete screens[s];
        screens[s] = nullptr;
        screen_item[s] = 0;
    }
    // Counts return to zero so that load can rebuild the screens and readouts from the items.
    screen_count = 0;
    readout_count = 0;
    active_screen = 0;
    if (echo)
        release_echo_chart();
}

void panel::release() {
    // Frames go first, while the items still hold their frame pointers; then the items are reset
    // to their defaults.
    drop_frames();
    release_screens();
    item_count = 0;
    clicked_kind = 0;
    for (panel_item& it : items)
        it = panel_item{};
}

bool panel::read_config() {
    const std::string_view n(name, strnlen(name, panel_name_size));
    // The name is checked before it becomes part of a path. A failure returns false, so load
    // builds nothing under the root.
    if (!plat::is_safe_name(n, panel_name_size - 1)) {
        log_printf("Panel name \"%.*s\" is not a folder name: no panel loaded", static_cast<int>(n.size()),
                   n.data());
        return false;
    }
    const std::string path = "panels\\" + std::string(n) + "\\panel.cfg";
    std::string text;
    // The file is read with a limit of 1 MiB (1u << 20 bytes).
    if (!plat::read_file(path, text, 1u << 20)) {
        log_printf("Failed to load %s", path.c_str());
        return false;
    }
    panel_file_report r;
    // The report is used only for the log lines below; item_count comes from the parser's return
    // value.
    item_count = panel_parse_config(text, items, panel_max_items, &r);
    if (!r.count_read)
        log_printf("%s: the instrument count is no number: no instruments", path.c_str());
    else if (r.announced < 0 || r.announced > panel_max_items || r.read < item_count)
        log_printf("%s: %d instruments announced, %d named", path.c_str(), r.announced, r.read);
    for (int32_t i = 0; i < item_count; ++i) {
        panel_item& it = items[i];
        // The panel scale is applied here, before the item reads its own file. Needle values are
        // then multiplied by the combined scale: panel scale 2 and item scale 0.5 give an item
        // scale of 1, so a needle x of 0.3 stays 0.3.
        it.x *= scale;
        it.y *= scale;
        it.z *= scale;
        it.scale *= scale;
        it.read_config();
    }
    return true;
}

void panel::load(frame* parent) {
    // 1. A new root frame; whatever hung under the old one goes with it, and
    // so do the screens of an earlier load.
    drop_frames();
    // Old screens are deleted before the new items are counted, so screen_count and readout_count
    // start at zero on each load.
    release_screens();
    // The root is created even for a null parent, which leaves an unattached frame as the header
    // describes.
    create_frame(parent, &root);
    // 2.
    if (!parent || !root || !read_config())
        return;
    // 3.
    root->set_position(position[0], position[1], position[2]);
    root->set_direction(direction[0], direction[1], direction[2], up[0], up[1], up[2]);
    root->view_range = 150.0f;
    // 4. Panel textures load with one level.
    const uint8_t mipmaps = texture_mipmaps;
    // The global setting is forced to 0 for the panel model, every dial and every needle loaded
    // below, and restored at step 7.
    texture_mipmaps = 0;
    // 5.
    mesh* model = nullptr;
    // The scale is set before the model loads, and a failed mesh creation skips the panel model
    // while the items still load.
    if (create_mesh(root, &model) == plat::ok && model) {
        model->scale(scale, scale, scale);
        std::string path = "panels\\" + std::string(name, strnlen(name, panel_name_size)) + "\\panel.x";
        model->load(path);
    }
    // 6.
    for (int32_t i = 0; i < item_count; ++i)
        items[i].load(root, this);
    // 7.
    texture_mipmaps = mipmaps;
    // 8. The readouts and mounted screens are drawn by the hook of a visual
    // just before the face (panel::draw_readouts with this panel).
    if (create_visual(root, &readout_visual) == plat::ok && readout_visual) {
        // With scale 2 the visual sits at z = -0.02.
        readout_visual->set_position(0.0f, 0.0f, -0.01f * scale);
        readout_visual->hook = panel::draw_readouts;
        // The visual carries the panel's address as an integer. drop_frames clears readout_visual
        // when the root goes, and the destructor runs release().
        readout_visual->hook_argument = reinterpret_cast<intptr_t>(this);
        readout_visual->never_cull = true;
    }
    // 9.
    root->update_radius();
    // 10.
    for (int32_t i = 0; i < item_count; ++i) {
        // Kinds 101-114 are digital readouts drawn by the hook. Kinds 201-204 each get one window,
        // up to panel_max_screens; others are neither.
        const int32_t kind = items[i].kind;
        if (kind >= 101 && kind <= 114) {
            ++readout_count;
        } else if (kind >= 201 && kind <= 204 && screen_count < panel_max_screens) {
            gui_window* w = new gui_window;
            switch (kind) {
            case 201: w->set_handler(map_dialog); break;
            case 202: w->set_handler(gps_dialog); break;
            case 203: w->set_handler(radar_dialog); break;
            case 204: w->set_handler(echo_sounder_dialog); break;
            default: break;
            }
            // Every screen starts inactive; active_screen stays 0 until pointer input picks one.
            w->set_inactive();
            screens[screen_count] = w;
            // screen_item maps each screen slot back to the index of its item, for example screen
            // 0 to item 5.
            screen_item[screen_count] = i;
            ++screen_count;
        }
    }
}

// ---------------------------------------------------------------- items

bool panel_item::read_config() {
    kind = panel_kind_from_name(name);
    // Kinds above 200 are mounted screens with no instrument.cfg, so reading succeeds with nothing
    // parsed.
    if (kind > 200)
        return true;
    const std::string folder = instrument_folder(name);
    if (folder.empty())
        return false;
    const std::string path = folder + "\\instrument.cfg";
    std::string text;
    if (!plat::read_file(path, text, 1u << 20)) {
        log_printf("Failed to load %s", path.c_str());
        return false;
    }
    panel_file_report r;
    // A parse failure is only logged; the item keeps whatever was read and the function still
    // returns true.
    if (!parse_instrument(text, &r))
        log_printf("%s: a number could not be read, the rest of the file is skipped", path.c_str());
    if (r.announced > panel_max_needles || r.announced < 0)
        log_printf("%s: %d needles announced, %d kept", path.c_str(), r.announced, needle_count);
    // Readouts and needle items scale different fields. A readout's text position and size follow
    // the item scale, while its needles are left unscaled.
    if (kind >= 101 && kind <= 114) {
        readout_x *= scale;
        readout_y *= scale;
        reserved *= scale;
        text_size *= scale;
    } else {
        for (int32_t k = 0; k < needle_count; ++k) {
            panel_needle& n = needles[k];
            n.x *= scale;
            n.y *= scale;
            n.z *= scale;
            n.scale *= scale;
        }
    }
    return true;
}

void panel_needle::load(frame* item_frame, const char* folder, int32_t index) {
    // Any earlier needle frame is released first, so loading twice leaves a single frame.
    release_frame(&needle_frame);
    if (create_frame(item_frame, &needle_frame) != plat::ok || !needle_frame)
        return;
    mesh* m = nullptr;
    if (create_mesh(needle_frame, &m) == plat::ok && m) {
        m->scale(scale, scale, scale);
        // An empty folder still gives a frame with an empty mesh, placed as usual.
        if (folder && folder[0]) {
            char file[32];
            // Index 2 gives "\needle2.x"; 32 bytes hold any int32 index.
            std::snprintf(file, sizeof file, "\\needle%d.x", index);
            std::string path = std::string(folder) + file;
            m->load(path);
        }
    }
    needle_frame->set_position(x, y, z);
}

void panel_item::load(frame* panel_frame, panel* p) {
    // The owner is set even when the frame cannot be built, because animate() reads its sources
    // through it.
    owner = p;
    release_frame(&item_frame);
    if (create_frame(panel_frame, &item_frame) != plat::ok || !item_frame)
        return;
    item_frame->view_range = 25.0f;
    // Mounted screens get only the frame; the window itself is created by panel::load.
    if (kind > 200)
        return;
    const std::string folder = instrument_folder(name);
    mesh* face = nullptr;
    if (create_mesh(item_frame, &face) == plat::ok && face) {
        face->scale(scale, scale, scale);
        if (!folder.empty()) {
            std::string path = folder + "\\dial.x";
            face->load(path);
        }
    }
    item_frame->set_position(x, y, z);
    // Arguments go in the order yaw, pitch, roll, the same order that turn() uses for needles.
    item_frame->set_orientation(beta, alfa, gama);
    // The clamp bounds the loops below by the needle array even if the file gave a count outside
    // 0..8.
    const int32_t count = std::clamp(needle_count, 0, panel_max_needles);
    for (int32_t k = 0; k < count; ++k)
        needles[k].load(item_frame, folder.c_str(), k);
    switch (kind) {
    // Needle 0 keeps lighting; needles 1 and up are self-lit.
    case 2: case 13: case 14: case 15: case 19: case 20: case 27: case 28: case 35:
        // Lamps: drawn without lighting.
        for (int32_t k = 1; k < count; ++k)
            if (mesh* m = needle_mesh(needles[k]))
                m->self_lit = 1;
        break;
    case 7:
        // Needle 1 becomes a child of needle 0, so it moves with needle 0's turn while slide()
        // offsets it within that frame.
        if (count >= 2 && needles[0].needle_frame)
            needles[0].needle_frame->add_child(needles[1].needle_frame);
        break;
    case 10:
        if (count >= 1 && needles[0].needle_frame) {
            // Needle 0 is axis-aligned, and every later needle hangs under it.
            needles[0].needle_frame->axis_aligned = true;
            for (int32_t k = 1; k < count; ++k)
                needles[0].needle_frame->add_child(needles[k].needle_frame);
        }
        break;
    case 34:
        if (count >= 1 && needles[0].needle_frame) {
            // The needles form a chain 0 → 1 → 2, each added only when it exists.
            needles[0].needle_frame->axis_aligned = true;
            if (count >= 2)
                needles[0].needle_frame->add_child(needles[1].needle_frame);
            if (count >= 3 && needles[1].needle_frame)
                needles[1].needle_frame->add_child(needles[2].needle_frame);
        }
        break;
    default: break;
    }
    // Matte kinds lose the specular highlight on both the face and every needle.
    if (matte_kind(kind)) {
        if (face)
            make_matte(face);
        for (int32_t k = 0; k < count; ++k)
            make_matte(needle_mesh(needles[k]));
    }
}

// ---------------------------------------------------------------- sources

void panel::bind_sources(panel* p) {
    if (!p)
        return;
    // Unassigned slots read 0, which covers every slot not listed below.
    bind_zeros(p->sources);
    panel_value_slot* s = p->sources.slot;
    s[0].f = &gps_state.speed;
    s[10].f = &gps_state.y;
    s[11].f = &gps_state.heading;
    s[15].i = &gps_state.next_waypoint;
    s[16].f = &gps_state.bearing;
    s[17].f = &wind_direction;
    s[20].f = &wind_speed;
    // A byte slot: source() converts it, so light_on reads 0.0f or 1.0f.
    s[34].b = &main_camera.light_on;
}

// ---------------------------------------------------------------- needles

namespace {

// The input range maps linearly to the output range without clamping. in 0..100 to out 0..pi at
// v=50 gives pi/2, and v=200 gives 2*pi.
float map_value(const panel_needle& n, float v) {
    // Equal bounds give no range to map: the needle rests at out_min.
    if (n.in_max == n.in_min)
        return n.out_min;
    return (n.out_max - n.out_min) * (v - n.in_min) / (n.in_max - n.in_min) + n.out_min;
}

float clamp_value(const panel_needle& n, float v) {
    // Reversed bounds work too: in_min 10, in_max 0 and v=12 give 10.
    const float lo = std::min(n.in_min, n.in_max), hi = std::max(n.in_min, n.in_max);
    return std::min(std::max(v, lo), hi);
}

// value and angle are stored even without a frame, so they always hold the last input and output.
void turn(panel_needle& n, float v, float out, float yaw, float pitch, float roll) {
    n.value = v;
    n.angle = out;
    if (n.needle_frame)
        n.needle_frame->set_orientation(yaw, pitch, roll);
}
// roll and pitch map the value before turning; yaw_by takes a finished angle so callers can add pi
// or negate it.
void roll(panel_needle& n, float v) { const float a = map_value(n, v); turn(n, v, a, 0, 0, a); }
void pitch(panel_needle& n, float v) { const float a = map_value(n, v); turn(n, v, a, 0, a, 0); }
void yaw_by(panel_needle& n, float v, float a) { turn(n, v, a, a, 0, 0); }

void slide(panel_needle& n, float v, float item_scale, bool identity) {
    const float lo = std::min(n.out_min, n.out_max), hi = std::max(n.out_min, n.out_max);
    const float offset = std::min(std::max(map_value(n, v), lo), hi) * item_scale;
    n.value = v;
    n.angle = offset;
    if (!n.needle_frame)
        return;
    // Only kind 7's slide resets the orientation; kinds 11 and 12 leave it.
    if (identity)
        n.needle_frame->set_orientation(0, 0, 0);
    n.needle_frame->set_position(n.x, n.y + offset, n.z);
}

void lamp(panel_needle& n, bool on) {
    // The transform is updated only on a change of state, not on every frame.
    if (!n.needle_frame || n.needle_frame->enabled == on)
        return;
    n.needle_frame->enabled = on;
    n.needle_frame->update_transform();
}

}  // namespace

void panel::update_needles() {
    // The whole panel is skipped when the root is out of range or no items were read.
    if (!root || !root->in_range || item_count < 1)
        return;
    const int32_t n = std::min(item_count, panel_max_items);
    for (int32_t i = 0; i < n; ++i) {
        panel_item& it = items[i];
        // Items are animated only when their own frame is in range; others keep their last pose.
        if (it.item_frame && it.item_frame->in_range)
            it.animate();
    }
}

void panel_item::animate() {
    if (!owner)
        return;
    const panel& p = *owner;
    const auto src = [&p](int32_t s) { return p.source(s); };
    const int32_t count = std::clamp(needle_count, 0, panel_max_needles);
    // Each needle is handled by the item's kind; the switch picks the source and motion for needle
    // k.
    for (int32_t k = 0; k < count; ++k) {
        panel_needle& n = needles[k];
        switch (kind) {
        case 1: roll(n, clamp_value(n, src(0))); break;
        case 2: case 27: case 28: {
            // Kind 2 reads slot 1, kind 27 slot 2 and kind 28 slot 3.
            const int32_t s = kind == 2 ? 1 : kind == 27 ? 2 : 3;
            if (k == 0)
                roll(n, clamp_value(n, std::fabs(src(s))));
            else if (k == 1)
                lamp(n, src(s) < 0.0f);
            break;
        }
        case 3: roll(n, clamp_value(n, src(9))); break;
        case 4: roll(n, std::fabs(src(10))); break;
        case 5: case 26: {
            float v;
            if (k == 0)
                v = src(11);
            else if (k == 1)
                v = src(15) != 0.0f ? src(11) - src(16) : 0.0f;
            else if (k == 2)
                v = src(11) - src(17);
            else
                break;
            if (kind == 5)
                roll(n, v);
            else
                yaw_by(n, v, -map_value(n, v));
            break;
        }
        case 6: roll(n, time_of_day); break;
        case 7:
            if (k == 0)
                roll(n, src(19));
            else if (k == 1)
                slide(n, -std::sin(src(18)), scale, true);
            break;
        case 8:
            if (k == 0)
                roll(n, clamp_value(n, src(20)));
            else if (k == 1)
                roll(n, src(11) - src(17));
            break;
        case 9: pitch(n, clamp_value(n, src(4))); break;
        case 29: pitch(n, clamp_value(n, src(5))); break;
        case 30: pitch(n, clamp_value(n, src(6))); break;
        case 10:
            if (k == 1) {
                const float v = src(15) == 0.0f ? src(11) : src(16);
                // Without slot 15 the heading (slot 11) is shown, else slot 16; the angle is
                // offset by half a turn.
                yaw_by(n, v, map_value(n, v) + pi);
            }
            break;
        case 11: case 12: {
            const bool main = kind == 11;
            if (k == 0)
                roll(n, pi - src(main ? 22 : 21));
            else if (k == 1)
                roll(n, src(11) - src(17));
            else if (k == 2)
                slide(n, clamp_value(n, src(main ? 23 : 24)), scale, false);
            else if (k == 3)
                slide(n, clamp_value(n, src(main ? 29 : 30) * src(main ? 25 : 26)), scale, false);
            break;
        }
        case 13:
            if (k == 0)
                pitch(n, src(14));
            else if (k == 1)
                lamp(n, src(14) < -0.001f);
            else if (k == 2)
                lamp(n, src(14) > 0.001f);
            break;
        case 14: case 15: case 19: case 20: case 35: {
            // Kind 14 reads 28, 15 reads 27, 19 reads 32, 20 reads 33 and 35 reads 34.
            const int32_t s = kind == 14 ? 28 : kind == 15 ? 27 : kind == 19 ? 32 : kind == 20 ? 33 : 34;
            if (k == 0)
                pitch(n, src(s));
            else if (k == 1)
                lamp(n, src(s) != 0.0f);
            break;
        }
        case 16: { const float v = src(25); yaw_by(n, v, map_value(n, v)); break; }
        case 17: { const float v = src(26); yaw_by(n, v, map_value(n, v)); break; }
        case 36: { const float v = src(31); yaw_by(n, v, map_value(n, v)); break; }
        case 37: { const float v = src(22); yaw_by(n, v, map_value(n, v)); break; }
        case 38: { const float v = src(21); yaw_by(n, v, map_value(n, v)); break; }
        case 18: case 31: roll(n, clamp_value(n, src(36))); break;
        case 32: case 33: {
            const float v = clamp_value(n, src(kind == 32 ? 7 : 8));
            yaw_by(n, v, map_value(n, v));
            break;
        }
        case 34:
            if (k == 1) {
                const float v = src(17);
                yaw_by(n, v, map_value(n, v));
            } else if (k == 2) {
                // At most one turn of a radian a frame.
                float rate = 2.0f * src(20);
                // With slot 20 at 3 the rate is 6, capped to 4 when smoothed_step is 0.25.
                if (smoothed_step > 0.0f)
                    rate = std::min(rate, 1.0f / smoothed_step);
                n.value = rate;
                if (n.needle_frame)
                    n.needle_frame->set_axis_rotation(0.0f, 0.0f, 1.0f, rate);
            }
            break;
        case 39: roll(n, clamp_value(n, src(12))); break;
        // The value is shifted by 0.5 before clamping: a slot at -0.5 maps like in_min 0.
        case 40: roll(n, clamp_value(n, src(13) + 0.5f)); break;
        case 41: roll(n, clamp_value(n, src(14))); break;
        // return rather than break leaves the needle loop at the first needle, since these kinds
        // move none.
        default: return;  // 0, 21-25 and the digital and screen kinds move nothing
        }
    }
}
