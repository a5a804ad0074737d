// The cockpit panel's pointer input: a press picks a mounted screen or an
// item under the pointer, a drag moves the active screen's controls, the
// release makes a pressed screen button act; and the names under which
// the controls are shown as tool tips.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "gui/window.h"
#include "instruments/panel.h"

// Fails when the camera gives no ray, or when the direction's length is zero or not a number (NaN
// also fails the > 0 test); otherwise the direction is scaled to unit length.
bool panel::pick(int32_t x, int32_t y, vec3* direction, vec3* origin) {
    if (!main_camera.pick_ray(direction, origin, x, y))
        return false;
    const float len = vec3_length(*direction);
    if (!(len > 0.0f) || !std::isfinite(len))
        return false;
    *direction = *direction * (1.0f / len);
    return true;
}

// Every press first clears the active screen and clicked kind through reset, so a press that hits
// nothing leaves both at 0. Only bit 0 of buttons (the first button) counts.
bool panel::click(int32_t x, int32_t y, uint32_t buttons) {
    reset();
    if (!(buttons & 1u))
        return false;
    vec3 dir, origin;
    if (!pick(x, y, &dir, &origin))
        return false;
    // Screens first: a screen in front of a lever takes the press.
    for (int32_t s = 0; s < screen_count && s < panel_max_screens; ++s) {
        // The first screen whose on_mouse_release accepts the ray becomes active. It is stored
        // one-based, so 0 means no screen is active.
        if (screens[s] && screens[s]->on_mouse_release(dir, origin)) {
            active_screen = s + 1;
            return true;
        }
    }
    const int32_t n = item_count < panel_max_items ? item_count : panel_max_items;
    // Items are tested in table order, not by distance, so the first item whose frame the ray hits
    // gives clicked_kind. The hit mesh and distance are not used.
    for (int32_t i = 0; i < n; ++i) {
        frame* f = items[i].item_frame;
        if (!f)
            continue;
        mesh* m = nullptr;
        float t = 0.0f;
        if (f->hit_ray(&dir, &origin, &m, &t)) {
            clicked_kind = items[i].kind;
            return true;
        }
    }
    return false;
}

void panel::hover(int32_t x, int32_t y, uint32_t buttons) {
    // Moves reach only the active screen, so a drag does nothing until a press has picked a
    // screen; the one-based index is checked against both the screen count and the array size.
    if (screen_count < 1 || active_screen < 1 || active_screen > screen_count || active_screen > panel_max_screens)
        return;
    gui_window* w = screens[active_screen - 1];
    vec3 dir, origin;
    if (!w || !pick(x, y, &dir, &origin))
        return;
    w->on_mouse_move(dir, origin);
}

// Each mounted screen gets on_mouse_up, and the press state goes back to none.
void panel::reset() {
    active_screen = 0;
    clicked_kind = 0;
    for (int32_t s = 0; s < screen_count && s < panel_max_screens; ++s)
        if (screens[s])
            screens[s]->on_mouse_up();
}

// A name found by kind replaces the part's name. For example, part 1 with kind 0 gives "Helm", and
// part 2 with kind 20 gives "Dock". When neither matches, out is left as it was. The text is cut
// to panel_control_name_size bytes, terminator included.
void panel::control_name(int32_t part, int32_t kind, char* out) {
    if (!out)
        return;
    static const char* const parts[5] = {nullptr, "Helm", "Main", "Jib", "Rudder"};
    const char* name = part >= 1 && part <= 4 ? parts[part] : nullptr;
    const char* by_kind = nullptr;
    switch (kind) {
    case 1: case 102: by_kind = "Speed"; break;
    case 2: case 105: by_kind = "RPM"; break;
    case 3: case 106: by_kind = "Fuel"; break;
    case 4: case 107: by_kind = "Depth"; break;
    case 5: case 10: case 26: case 34: case 101: case 114: by_kind = "Compass"; break;
    case 6: case 108: by_kind = "Clock"; break;
    case 7: case 109: by_kind = "Horiz"; break;
    case 8: case 110: by_kind = "Wind"; break;
    case 9: by_kind = "Throt"; break;
    case 11: by_kind = "Main"; break;
    case 12: by_kind = "Jib"; break;
    case 13: by_kind = "Air Valve"; break;
    case 14: by_kind = "Auto Pilot"; break;
    case 15: by_kind = "Auto Sail"; break;
    case 16: by_kind = "Main Reef"; break;
    case 17: by_kind = "Jib Reef"; break;
    case 18: by_kind = "Helm"; break;
    case 19: by_kind = "Anchor"; break;
    case 20: by_kind = "Dock"; break;
    case 27: case 103: by_kind = "RPM 1"; break;
    case 28: case 104: by_kind = "RPM 2"; break;
    case 29: by_kind = "Throt 1"; break;
    case 30: by_kind = "Throt 2"; break;
    case 31: by_kind = "Rudder"; break;
    case 32: by_kind = "Bow Thrust"; break;
    case 33: by_kind = "Stern Thrust"; break;
    case 35: by_kind = "Lights"; break;
    case 36: by_kind = "Spinnaker"; break;
    case 37: by_kind = "Main Trim"; break;
    case 38: by_kind = "Jib Trim"; break;
    case 39: case 111: by_kind = "Sink"; break;
    case 40: case 112: by_kind = "Ballast"; break;
    case 41: by_kind = "Flow"; break;
    case 113: by_kind = "Flow Rate"; break;
    default: break;
    }
    if (by_kind)
        name = by_kind;
    if (name)
        std::snprintf(out, panel_control_name_size, "%s", name);
}
