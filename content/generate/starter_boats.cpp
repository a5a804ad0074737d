// The models of the starter boats (Demo, a 30 ft sloop; Launch, a twin-screw
// motor boat; Sub, a submarine; Seaplane, a small flying boat) and of the starter weapons (Gun, Torpedo,
// Flamer), with the textures they name. Each is sized from its boat.cfg:
// lengths in feet, x starboard, y up, z forward.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "generators.h"
#include "model_builder.h"

namespace {

constexpr float pi = 3.14159265f;

// A lofted hull from z0 (stern) to z1 (bow): half beam b(t) and keel depth
// below the sheer at t = 0..1 along the length; sheer height `sheer`. The
// deck and the transom close it, so that it is one closed surface with every
// face turned outward. Material `hull` for the sides, `deck` for the deck.
void lofted_hull(model_builder& mb, float z0, float z1, float sheer, float (*half_beam)(float),
                 float (*depth)(float), uint32_t hull, uint32_t deck) {
    constexpr int stations = 16, points = 10;
    std::vector<std::vector<vec3>> sec(stations + 1);
    for (int i = 0; i <= stations; ++i) {
        const float t = static_cast<float>(i) / stations;
        const float z = z0 + (z1 - z0) * t;
        // A half beam within rounding of none is none (a pointed bow).
        const float beam = half_beam(t), hb = beam > 1e-4f ? beam : 0.0f, d = depth(t);
        for (int j = 0; j <= points; ++j) {
            // The two sides of a section are mirror images, point for point.
            const int k = std::min(j, points - j);
            const float phi = pi * static_cast<float>(k) / points;
            const float x = hb * std::cos(phi);
            sec[i].push_back({j <= points / 2 ? x : -x, sheer - d * std::sin(phi), z});
        }
    }
    for (int i = 0; i < stations; ++i) {
        const float zc = (sec[i][0].z + sec[i + 1][0].z) * 0.5f;
        const vec3 inside{0, sheer - 0.5f * depth(static_cast<float>(i) / stations), zc};
        for (int j = 0; j < points; ++j)
            mb.quad(sec[i][j], sec[i + 1][j], sec[i + 1][j + 1], sec[i][j + 1], hull, inside);
        // Deck between the two sheer points of each station.
        mb.quad(sec[i][0], sec[i + 1][0], sec[i + 1][points], sec[i][points], deck, {0, sheer - 1.0f, zc});
    }
    // The transom and the bow: the section fanned from its starboard sheer
    // point, so that its edges are those of the sides and of the deck (a
    // pointed bow, of no width, adds nothing).
    const struct {
        int station;
        float inward;
    } ends[] = {{0, 1.0f}, {stations, -1.0f}};
    for (const auto& e : ends) {
        const std::vector<vec3>& p = sec[static_cast<size_t>(e.station)];
        const vec3 inside{0, sheer - 0.5f * depth(static_cast<float>(e.station) / stations), p[0].z + e.inward};
        for (int j = 1; j < points; ++j)
            mb.tri(p[0], p[j], p[j + 1], hull, inside);
    }
}

// Sloop hull: 30 ft, 10 ft beam, pointed bow, transom 6 ft wide.
float demo_beam(float t) { return 5.0f * std::min(1.0f, 1.25f * std::sin(pi * (0.17f + 0.83f * t))); }
float demo_depth(float t) { return 4.0f + 1.0f * std::sin(pi * t); }
// Motor launch: 36 ft, 12 ft beam, full stern.
float launch_beam(float t) { return 6.0f * std::min(1.0f, 1.15f * std::sin(pi * (0.32f + 0.68f * t))); }
float launch_depth(float t) { return 3.5f + 0.5f * t; }

bool save(const model_builder& mb, const std::string& path) { return mb.save(path); }

// A triangular sail in the frame's y-z plane: tack at the origin, head at
// (0, h, head_z), clew at (0, 0, clew_z).
model_builder sail(float h, float head_z, float clew_z) {
    model_builder mb;
    const uint32_t cloth = mb.material(0.95f, 0.95f, 0.92f);
    mb.two_sided_tri({0, 0, 0}, {0, h, head_z}, {0, 0, clew_z}, cloth);
    return mb;
}

model_builder furled(float len, bool vertical) {
    model_builder mb;
    const uint32_t cloth = mb.material(0.2f, 0.3f, 0.7f);
    if (vertical)
        mb.box({-0.25f, 0, -0.25f}, {0.25f, len, 0.25f}, cloth);
    else
        mb.box({-0.3f, 0, -len}, {0.3f, 0.6f, 0}, cloth);
    return mb;
}

model_builder wheel(float r) {
    model_builder mb;
    const uint32_t wood = mb.material(0.55f, 0.35f, 0.15f);
    constexpr int n = 12;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * pi * static_cast<float>(i) / n;
        const float cx = r * std::cos(a), cy = r * std::sin(a);
        mb.box({cx - 0.12f, cy - 0.12f, -0.08f}, {cx + 0.12f, cy + 0.12f, 0.08f}, wood);
        if (i % 3 == 0)
            mb.box({std::min(0.0f, cx) - 0.04f, std::min(0.0f, cy) - 0.04f, -0.04f},
                   {std::max(0.0f, cx) + 0.04f, std::max(0.0f, cy) + 0.04f, 0.04f}, wood);
    }
    mb.tube_z(0, 0, -0.6f, 0.1f, 0.15f, 6, wood);
    return mb;
}

model_builder rudder_blade(float depth, float chord) {
    model_builder mb;
    const uint32_t paint = mb.material(0.1f, 0.1f, 0.1f);
    mb.box({-0.1f, -depth, -chord}, {0.1f, 0, 0}, paint);
    return mb;
}

model_builder propeller(float diameter) {
    model_builder mb;
    const uint32_t bronze = mb.material(0.8f, 0.6f, 0.3f, 1.0f, "", 20.0f);
    const float r = diameter * 0.5f;
    for (int i = 0; i < 3; ++i) {
        const float a = 2 * pi * static_cast<float>(i) / 3;
        const float ca = std::cos(a), sa = std::sin(a);
        const vec3 tip{r * ca, r * sa, 0};
        const vec3 side{-0.25f * r * sa, 0.25f * r * ca, 0.1f};
        mb.two_sided_tri({0, 0, 0}, tip + side, tip - side, bronze);
    }
    mb.tube_z(0, 0, -0.3f, 0.3f, 0.12f * diameter, 6, bronze);
    return mb;
}

model_builder radar_bar(float len) {
    model_builder mb;
    const uint32_t grey = mb.material(0.85f, 0.85f, 0.85f);
    mb.box({-len * 0.5f, 0, -0.2f}, {len * 0.5f, 0.35f, 0.2f}, grey);
    mb.box({-0.15f, -0.6f, -0.15f}, {0.15f, 0, 0.15f}, grey);
    return mb;
}

// The pilot: a figure of body, head and two arms whose arms swing.
bool pilot_figure_model(const std::string& path) {
    std::vector<figure_part> parts(4);
    parts[0].name = "Body";
    parts[0].offset = {0, 0, 0};
    parts[1].name = "Head";
    parts[1].parent = 0;
    parts[1].offset = {0, 5.2f, 0};
    parts[2].name = "ArmLeft";
    parts[2].parent = 0;
    parts[2].offset = {-0.9f, 4.8f, 0};
    parts[3].name = "ArmRight";
    parts[3].parent = 0;
    parts[3].offset = {0.9f, 4.8f, 0};
    const uint32_t jacket = parts[0].model.material(0.9f, 0.3f, 0.1f);
    parts[0].model.box({-0.7f, 2.6f, -0.35f}, {0.7f, 5.0f, 0.35f}, jacket);
    const uint32_t trousers = parts[0].model.material(0.15f, 0.2f, 0.4f);
    parts[0].model.box({-0.6f, 0, -0.3f}, {-0.1f, 2.6f, 0.3f}, trousers);
    parts[0].model.box({0.1f, 0, -0.3f}, {0.6f, 2.6f, 0.3f}, trousers);
    const uint32_t skin = parts[1].model.material(0.95f, 0.75f, 0.6f);
    parts[1].model.box({-0.35f, 0, -0.35f}, {0.35f, 0.8f, 0.35f}, skin);
    for (int k = 2; k < 4; ++k) {
        const uint32_t sleeve = parts[static_cast<size_t>(k)].model.material(0.9f, 0.3f, 0.1f);
        parts[static_cast<size_t>(k)].model.box({-0.2f, -2.2f, -0.2f}, {0.2f, 0, 0.2f}, sleeve);
    }
    return save_animated_figure(path, parts, {0, 0, 0.6f, -0.6f}, 4800);
}

// ---- Demo: the 30 ft sloop of content/boats/Demo/boat.cfg.
bool demo_models(const std::string& dir) {
    model_builder hull;
    const uint32_t white = hull.material(0.95f, 0.95f, 0.95f, 1.0f, "", 10.0f);
    const uint32_t teak = hull.material(0.75f, 0.6f, 0.4f);
    const uint32_t glass = hull.material(0.3f, 0.45f, 0.6f, 0.4f, "", 40.0f);
    const uint32_t lead = hull.material(0.2f, 0.2f, 0.2f);
    lofted_hull(hull, -15, 15, 3, demo_beam, demo_depth, white, teak);
    hull.box({-3, 3, -6}, {3, 5.5f, 4}, white);                    // cabin
    hull.quad({3.02f, 4, -4}, {3.02f, 5, -4}, {3.02f, 5, 2}, {3.02f, 4, 2}, glass, {0, 4.5f, -1});
    hull.quad({-3.02f, 4, -4}, {-3.02f, 5, -4}, {-3.02f, 5, 2}, {-3.02f, 4, 2}, glass, {0, 4.5f, -1});
    hull.box({-0.3f, -5.5f, -3}, {0.3f, -1.5f, 3}, lead);           // fin keel
    hull.box({-0.25f, 3, 0.75f}, {0.25f, 40, 1.25f}, white);         // mast
    if (!save(hull, dir + "/boat.x"))
        return false;
    // Sails: the main from the mast (sailb at z 1) aft to the boom end, the
    // jib from the stem (sails at z 12) to the masthead.
    if (!save(sail(34, 0, -11), dir + "/sailb.x") || !save(sail(34, -11, -9), dir + "/sails.x") ||
        !save(furled(11, false), dir + "/sailbf.x") || !save(furled(34, true), dir + "/sailsf.x"))
        return false;
    model_builder spin;
    const uint32_t red = spin.material(0.9f, 0.15f, 0.15f, 0.9f);
    spin.two_sided_tri({-6, 0, 2}, {0, 32, -13}, {0, 6, 6}, red);
    spin.two_sided_tri({6, 0, 2}, {0, 32, -13}, {0, 6, 6}, red);
    if (!save(spin, dir + "/spin.x") || !save(wheel(1.2f), dir + "/wheel.x") ||
        !save(rudder_blade(4, 1.5f), dir + "/rudder.x") || !save(propeller(1.4f), dir + "/prop.x") ||
        !save(radar_bar(3), dir + "/radar.x"))
        return false;
    // The deck surface of deck.cfg: height, then 11 rows of position and
    // width factor (the rounded sine plan).
    std::string deck = "3\t[deck_height]\n";
    for (int i = 0; i <= 10; ++i) {
        const float t = static_cast<float>(i) / 10.0f;
        char line[64];
        std::snprintf(line, sizeof line, "%.2f %.4f\t[deck_row]\n", static_cast<double>(t),
                      static_cast<double>(std::sin(2.75f * t + pi - 2.75f)));
        deck += line;
    }
    return write_text(dir + "/deck.cfg", deck) && pilot_figure_model(dir + "/pilot.x");
}

// ---- Launch: a 36 ft twin-screw motor boat with a gun on the foredeck.
bool launch_models(const std::string& dir) {
    model_builder hull;
    const uint32_t grey = hull.material(0.55f, 0.6f, 0.62f, 1.0f, "", 10.0f);
    const uint32_t deck = hull.material(0.4f, 0.42f, 0.42f);
    const uint32_t glass = hull.material(0.2f, 0.3f, 0.4f, 0.45f, "", 40.0f);
    lofted_hull(hull, -18, 18, 4, launch_beam, launch_depth, grey, deck);
    // The wheelhouse amidships, z -8 to 3 on the deck (y 4), 7 ft high: walls
    // of 0.25 ft with windows all round between 7.6 and 10.6 ft, a door
    // aft, the roof on top. The helmsman stands inside behind the console.
    const uint32_t paint = hull.material(0.92f, 0.92f, 0.9f, 1.0f, "", 10.0f);
    const uint32_t dark = hull.material(0.22f, 0.24f, 0.26f);
    constexpr float floor_y = 4, sill = 7.6f, head = 10.6f, top = 11.2f, front = 3, back = -8, side = 4, wall = 0.25f;
    // Front wall: below and above the windows, and the window posts.
    hull.box({-side, floor_y, front - wall}, {side, sill, front}, paint);
    hull.box({-side, head, front - wall}, {side, top, front}, paint);
    for (const float x : {-side, -1.5f, 1.25f, side - wall})
        hull.box({x, sill, front - wall}, {x + wall, head, front}, paint);
    // Side walls: the windows from z -5.5 to 2.5.
    for (const float x : {-side, side - wall}) {
        hull.box({x, floor_y, back}, {x + wall, sill, front - wall}, paint);
        hull.box({x, head, back}, {x + wall, top, front - wall}, paint);
        hull.box({x, sill, back}, {x + wall, head, -5.5f}, paint);
        hull.box({x, sill, 2.5f}, {x + wall, head, front - wall}, paint);
    }
    // Back wall with its door.
    hull.box({-side + wall, floor_y, back}, {-1, top, back + wall}, paint);
    hull.box({1, floor_y, back}, {side - wall, top, back + wall}, paint);
    hull.box({-1, head, back}, {1, top, back + wall}, paint);
    hull.box({-side - wall, top, back - wall}, {side + wall, top + 0.35f, front + wall}, paint);  // roof
    // The console under the front windows, where the panel stands.
    hull.box({-3.5f, floor_y, 2.0f}, {3.5f, 7.0f, front - wall}, dark);
    // Glass in the windows, seen from outside.
    const vec3 in{0, 8.9f, -2.5f};
    const float pane_z = front + 0.01f;
    for (const auto& [x0, x1] : {std::pair{-side + wall, -1.5f}, std::pair{-1.25f, 1.25f}, std::pair{1.5f, side - wall}})
        hull.quad({x0, sill, pane_z}, {x1, sill, pane_z}, {x1, head, pane_z}, {x0, head, pane_z}, glass, in);
    for (const float x : {-side - 0.01f, side + 0.01f})
        hull.quad({x, sill, -5.5f}, {x, sill, 2.5f}, {x, head, 2.5f}, {x, head, -5.5f}, glass, in);
    // The signal mast at the back of the roof, clear of the helmsman's view.
    hull.box({-0.2f, top + 0.35f, -7.4f}, {0.2f, 16, -7.0f}, grey);
    if (!save(hull, dir + "/boat.x"))
        return false;
    if (!save(propeller(1.8f), dir + "/prop.x") || !save(propeller(1.8f), dir + "/prop2.x") ||
        !save(rudder_blade(2.5f, 1.5f), dir + "/rudder.x") || !save(rudder_blade(2.5f, 1.5f), dir + "/rudder2.x") ||
        !save(wheel(0.9f), dir + "/wheel.x") || !save(radar_bar(4), dir + "/radar.x"))
        return false;
    // Navigation lights as a model: lights.cfg is derived from it at the
    // first load. White masthead and stern lights, red to port, green to
    // starboard.
    model_builder lights;
    const uint32_t white = lights.material(1, 1, 1);
    const uint32_t red = lights.material(1, 0, 0);
    const uint32_t green = lights.material(0, 1, 0);
    lights.box({-0.2f, 16, -7.4f}, {0.2f, 16.4f, -7.0f}, white);
    lights.box({-0.2f, 4.2f, -17.9f}, {0.2f, 4.6f, -17.5f}, white);
    lights.box({-4.45f, 10.4f, 2.4f}, {-4.05f, 10.8f, 2.8f}, red);
    lights.box({4.05f, 10.4f, 2.4f}, {4.45f, 10.8f, 2.8f}, green);
    return save(lights, dir + "/lights.x");
}

// ---- Sub: a 64 ft submarine with a torpedo tube in the bow.
bool sub_models(const std::string& dir) {
    model_builder hull;
    const uint32_t black = hull.material(0.12f, 0.12f, 0.14f, 1.0f, "", 5.0f);
    const uint32_t red = hull.material(0.5f, 0.1f, 0.1f);
    const uint32_t glass = hull.material(0.2f, 0.3f, 0.35f, 0.5f, "", 40.0f);
    // A body of revolution along z: radius 4 ft amidships, tapering to both ends.
    constexpr int rings = 16, sides = 12;
    auto radius = [](float t) { return 4.0f * std::pow(std::sin(pi * (0.04f + 0.92f * t)), 0.6f); };
    for (int i = 0; i < rings; ++i) {
        const float t0 = static_cast<float>(i) / rings, t1 = static_cast<float>(i + 1) / rings;
        const float z0 = -32 + 64 * t0, z1 = -32 + 64 * t1;
        const float r0 = radius(t0), r1 = radius(t1);
        for (int j = 0; j < sides; ++j) {
            const float a0 = 2 * pi * static_cast<float>(j) / sides, a1 = 2 * pi * static_cast<float>(j + 1) / sides;
            const uint32_t mat = std::sin(a0) < -0.5f ? red : black;
            hull.quad({r0 * std::cos(a0), r0 * std::sin(a0), z0}, {r1 * std::cos(a0), r1 * std::sin(a0), z1},
                      {r1 * std::cos(a1), r1 * std::sin(a1), z1}, {r0 * std::cos(a1), r0 * std::sin(a1), z0}, mat,
                      {0, 0, (z0 + z1) * 0.5f});
        }
    }
    for (int j = 0; j < sides; ++j) {
        const float a0 = 2 * pi * static_cast<float>(j) / sides, a1 = 2 * pi * static_cast<float>(j + 1) / sides;
        for (int end = 0; end < 2; ++end) {
            const float z = end ? 32.0f : -32.0f, r = radius(end ? 1.0f : 0.0f);
            hull.tri({0, 0, z}, {r * std::cos(a0), r * std::sin(a0), z}, {r * std::cos(a1), r * std::sin(a1), z}, black,
                     {0, 0, end ? 0.0f : 0.0f});
        }
    }
    hull.box({-1.5f, 3, -2}, {1.5f, 10, 8}, black);  // sail (conning tower)
    hull.quad({-1.52f, 8, 6}, {-1.52f, 9, 6}, {-1.52f, 9, 7.5f}, {-1.52f, 8, 7.5f}, glass, {0, 8.5f, 6.5f});
    hull.quad({1.52f, 8, 6}, {1.52f, 9, 6}, {1.52f, 9, 7.5f}, {1.52f, 8, 7.5f}, glass, {0, 8.5f, 6.5f});
    if (!save(hull, dir + "/boat.x"))
        return false;
    model_builder plane;
    const uint32_t fin = plane.material(0.12f, 0.12f, 0.14f);
    plane.box({-5, -0.15f, -1.5f}, {5, 0.15f, 0.5f}, fin);
    model_builder tower_plane;
    const uint32_t fin2 = tower_plane.material(0.12f, 0.12f, 0.14f);
    tower_plane.box({-4, -0.15f, -1}, {4, 0.15f, 0.5f}, fin2);
    return save(plane, dir + "/elevator.x") && save(tower_plane, dir + "/elevator2.x") &&
           save(rudder_blade(4, 2), dir + "/rudder.x") && save(propeller(3.0f), dir + "/prop.x");
}

// ---- Seaplane: a 26 ft high-wing flying boat on twin floats, the propeller
// in the nose.
bool seaplane_models(const std::string& dir) {
    model_builder hull;
    const uint32_t white = hull.material(0.92f, 0.92f, 0.9f, 1.0f, "", 20.0f);
    const uint32_t red = hull.material(0.75f, 0.12f, 0.1f);
    const uint32_t glass = hull.material(0.2f, 0.3f, 0.4f, 0.45f, "", 40.0f);
    for (const float side : {-1.0f, 1.0f}) {
        hull.box({side * 4 - 0.75f, -0.4f, -9}, {side * 4 + 0.75f, 1, 9}, red);         // float
        hull.box({side * 4 - 0.1f, 1, 1.8f}, {side * 4 + 0.1f, 3.2f, 2.2f}, white);      // front strut
        hull.box({side * 4 - 0.1f, 1, -3.2f}, {side * 4 + 0.1f, 3.2f, -2.8f}, white);    // rear strut
        hull.box({side * 1.4f - 0.1f, 6.5f, 0.8f}, {side * 1.4f + 0.1f, 7, 1.2f}, white);  // wing root
    }
    hull.box({-4, 3, 1.6f}, {4, 3.3f, 2.4f}, white);     // front cross tube
    hull.box({-4, 3, -3.4f}, {4, 3.3f, -2.6f}, white);   // rear cross tube
    hull.box({-1.5f, 3.2f, -12}, {1.5f, 6.5f, 8}, white);  // fuselage
    hull.quad({-1.2f, 5, 8.02f}, {1.2f, 5, 8.02f}, {1.2f, 6.3f, 8.02f}, {-1.2f, 6.3f, 8.02f}, glass, {0, 5.5f, 0});
    hull.box({-18, 7, -1}, {18, 7.5f, 4}, white);        // wing
    hull.box({-5, 6.2f, -12}, {5, 6.5f, -9.5f}, white);  // tailplane
    hull.box({-0.2f, 6.5f, -12}, {0.2f, 10, -9.5f}, red);  // fin
    if (!save(hull, dir + "/boat.x"))
        return false;
    return save(propeller(6.0f), dir + "/prop.x") && save(rudder_blade(3, 2), dir + "/rudder.x");
}

// ---- Weapons: base, turret, barrel and shell of each.
bool gun_models(const std::string& dir) {
    model_builder base, turret, barrel, shell;
    const uint32_t a = base.material(0.45f, 0.5f, 0.45f);
    base.tube_z(0, 0.25f, -1, 1, 1.2f, 8, a);
    const uint32_t b = turret.material(0.5f, 0.55f, 0.5f);
    turret.box({-1, 0.5f, -1.2f}, {1, 2, 1.2f}, b);
    const uint32_t c = barrel.material(0.3f, 0.3f, 0.3f);
    barrel.tube_z(0, 1.3f, 0, 5, 0.2f, 8, c);
    const uint32_t d = shell.material(0.8f, 0.7f, 0.2f);
    shell.tube_z(0, 0, -0.3f, 0.3f, 0.12f, 6, d);
    return base.save(dir + "/base.x") && turret.save(dir + "/turret.x") && barrel.save(dir + "/barrel.x") &&
           shell.save(dir + "/shell.x");
}

bool torpedo_models(const std::string& dir) {
    model_builder base, turret, barrel, shell;
    const uint32_t a = base.material(0.15f, 0.15f, 0.15f);
    base.box({-1, -1, -2}, {1, 1, 0}, a);
    const uint32_t b = turret.material(0.15f, 0.15f, 0.15f);
    turret.tube_z(0, 0, -1, 0, 0.9f, 10, b);
    const uint32_t c = barrel.material(0.2f, 0.2f, 0.2f);
    barrel.tube_z(0, 0, 0, 2, 0.85f, 10, c);
    const uint32_t d = shell.material(0.6f, 0.6f, 0.55f);
    shell.tube_z(0, 0, -3, 3, 0.7f, 10, d);
    return base.save(dir + "/base.x") && turret.save(dir + "/turret.x") && barrel.save(dir + "/barrel.x") &&
           shell.save(dir + "/shell.x");
}

bool flamer_models(const std::string& dir) {
    model_builder base, turret, barrel, shell;
    const uint32_t a = base.material(0.4f, 0.35f, 0.3f);
    base.box({-0.8f, 0, -0.8f}, {0.8f, 0.6f, 0.8f}, a);
    const uint32_t b = turret.material(0.6f, 0.2f, 0.1f);
    turret.tube_z(0, 1.2f, -0.8f, 0.8f, 0.6f, 8, b);
    const uint32_t c = barrel.material(0.25f, 0.25f, 0.25f);
    barrel.tube_z(0, 1.2f, 0.8f, 3.5f, 0.15f, 6, c);
    const uint32_t d = shell.material(1, 0.6f, 0.1f);
    shell.box({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, d);
    if (!(base.save(dir + "/base.x") && turret.save(dir + "/turret.x") && barrel.save(dir + "/barrel.x") &&
          shell.save(dir + "/shell.x")))
        return false;
    // The flame: a soft orange blob, brightest in the middle.
    std::vector<uint32_t> px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = (static_cast<float>(x) - 31.5f) / 32, dy = (static_cast<float>(y) - 31.5f) / 32;
            const float k = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            const auto ch = [](float v) { return static_cast<uint32_t>(std::min(255.0f, v * 255.0f)); };
            px[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)] =
                0xFF000000u | (ch(k * 1.2f) << 16) | (ch(k * k * 0.9f) << 8) | ch(k * k * k * 0.3f);
        }
    if (!write_bmp24(dir + "/flame.bmp", 64, 64, px))
        return false;
    // The sprites of a flame particle that came down: sixteen frames in a
    // 4 x 4 sheet, left to right and top to bottom, of a puff that grows
    // and fades; on the water a pale splash, on land or a hit a fire that
    // cools to smoke.
    auto sheet = [](bool fire) {
        constexpr int cell = 32, side = 4 * cell;
        std::vector<uint32_t> out(static_cast<size_t>(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int k = (y / cell) * 4 + x / cell;  // the frame
                const float t = static_cast<float>(k) / 15.0f;
                const float dx = (static_cast<float>(x % cell) - 15.5f) / 16.0f;
                const float dy = (static_cast<float>(y % cell) - 15.5f) / 16.0f;
                const float r = std::sqrt(dx * dx + dy * dy) / (0.35f + 0.65f * t);
                const float v = std::max(0.0f, 1.0f - r) * (1.0f - 0.85f * t);
                const auto ch = [](float c) { return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
                const float red = fire ? v * (1.3f - 0.6f * t) : v * 0.85f;
                const float green = fire ? v * (0.9f - 0.5f * t) : v * 0.95f;
                const float blue = fire ? v * (0.2f + 0.4f * t) : v;
                out[static_cast<size_t>(y) * side + static_cast<size_t>(x)] =
                    0xFF000000u | ch(red) << 16 | ch(green) << 8 | ch(blue);
            }
        return out;
    };
    return write_bmp24(dir + "/splash.bmp", 128, 128, sheet(false)) &&
           write_bmp24(dir + "/blast.bmp", 128, 128, sheet(true));
}

// The tow line's rope (the light glow, "sun.bmp", is the sky's picture).
bool shared_textures(const std::string& models) {
    std::vector<uint32_t> rope(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Twisted strands: diagonal bands.
            const float s = 0.5f + 0.5f * std::sin(static_cast<float>(x + y) * pi / 4);
            const uint32_t r = static_cast<uint32_t>(150 + 80 * s), g = static_cast<uint32_t>(120 + 70 * s),
                           b = static_cast<uint32_t>(70 + 40 * s);
            rope[static_cast<size_t>(y) * 32 + static_cast<size_t>(x)] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return write_bmp24(models + "/rope.bmp", 32, 32, rope);
}

// The picture the boat windows show beside the list: the sloop under sail
// on a blue sea, seen from abeam, 128 x 96.
// The boat selection's pictures: a 128 x 96 side view of each starter boat
// on sky and sea, bow to the right.
enum class picture_kind { sailboat, launch, seaplane, submarine };

// What of the boat covers pixel (x, y), as a colour; 0 for nothing.
uint32_t boat_pixel(picture_kind kind, int x, int y) {
    constexpr uint32_t white = 245u << 16 | 245u << 8 | 245u, sail = 250u << 16 | 248u << 8 | 235u;
    constexpr uint32_t wood = 120u << 16 | 90u << 8 | 60u, glass = 60u << 16 | 90u << 8 | 120u;
    constexpr uint32_t red = 200u << 16 | 40u << 8 | 30u, grey = 70u << 16 | 75u << 8 | 85u;
    switch (kind) {
    case picture_kind::sailboat: {
        // Hull: a band between x 24 and 104 above the waterline, its bow
        // raked; mainsail and jib behind and before the mast at 60.
        if (y >= 56 && y < 66 && x >= 24 + (y - 56) && x < 104 - (y - 56) * 2)
            return white;
        const bool main = y >= 10 && y < 54 && x >= 32 + (54 - y) * 26 / 44 && x < 59;
        const bool jib = y >= 14 && y < 54 && x > 61 && x < 61 + (y - 14) * 36 / 40;
        if (main || jib)
            return sail;
        if (x >= 59 && x <= 61 && y >= 6 && y < 56)
            return wood;
        return 0;
    }
    case picture_kind::launch: {
        // A red-bottomed hull with a raked bow, a cabin with windows and a
        // mast with the radar.
        if (y >= 52 && y < 66 && x >= 20 + (y - 52) / 2 && x < 108 - (y - 52) * 2)
            return y >= 61 ? red : white;
        if (y >= 38 && y < 52 && x >= 40 && x < 80 - (52 - y) / 2)
            return y >= 42 && y < 47 && (x - 42) % 9 < 6 && x < 74 ? glass : white;
        if (x >= 56 && x <= 57 && y >= 24 && y < 38)
            return grey;
        if (y >= 24 && y < 27 && x >= 50 && x < 64)
            return grey;
        return 0;
    }
    case picture_kind::seaplane: {
        // Two floats on the water, struts, the fuselage with a tail fin and
        // the wing seen edge on, and the propeller at the nose.
        if (y >= 60 && y < 66 && x >= 30 && x < 96 - (y - 60))
            return white;
        if ((x == 44 || x == 45 || x == 78 || x == 79) && y >= 46 && y < 60)
            return grey;
        if (y >= 36 && y < 46 && x >= 26 + (46 - y) && x < 100)
            return red;
        if (y >= 20 && y < 36 && x >= 22 && x < 34 - (36 - y) / 3)
            return red;
        if (y >= 32 && y < 35 && x >= 44 && x < 92)
            return white;
        if (x >= 100 && x <= 101 && y >= 30 && y < 52)
            return grey;
        return 0;
    }
    case picture_kind::submarine: {
        // A long dark hull awash at the waterline and its tower with the
        // periscope.
        const int cx = 64, cy = 63;
        const int dx = x - cx, dy = (y - cy) * 5;
        if (dx * dx + dy * dy < 50 * 50 && y < 70)
            return grey;
        if (y >= 46 && y < 60 && x >= 52 && x < 70 - (60 - y) / 4)
            return grey;
        if (x >= 58 && x <= 59 && y >= 36 && y < 46)
            return grey;
        return 0;
    }
    }
    return 0;
}

bool boat_picture(const std::string& path, picture_kind kind) {
    constexpr int w = 128, h = 96;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c;
            if (y < 62) {  // sky, lighter towards the horizon
                const uint32_t t = static_cast<uint32_t>(y * 2);
                c = (90 + t) << 16 | (150 + t / 2) << 8 | 230u;
            } else {  // sea
                c = 20u << 16 | 70u << 8 | 130u;
            }
            if (const uint32_t b = boat_pixel(kind, x, y))
                c = b;
            px[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = 0xFF000000u | c;
        }
    return write_bmp24(path, w, h, px);
}

}  // namespace

bool generate_starter_boats(const std::string& root) {
    return demo_models(root + "/boats/Demo") && boat_picture(root + "/boats/Demo/boat.bmp", picture_kind::sailboat) &&
           launch_models(root + "/boats/Launch") &&
           boat_picture(root + "/boats/Launch/boat.bmp", picture_kind::launch) && sub_models(root + "/boats/Sub") &&
           boat_picture(root + "/boats/Sub/boat.bmp", picture_kind::submarine) &&
           seaplane_models(root + "/boats/Seaplane") &&
           boat_picture(root + "/boats/Seaplane/boat.bmp", picture_kind::seaplane) && gun_models(root + "/weapons/Gun") &&
           torpedo_models(root + "/weapons/Torpedo") && flamer_models(root + "/weapons/Flamer") &&
           shared_textures(root + "/models") && generate_boat_sounds(root) && generate_weapon_sounds(root);
}
