#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "boats/boat.h"
#include "boats/cfg_text.h"
#include "core/log.h"
#include "core/options.h"
#include "platform/files.h"
#include "platform/text.h"

// boat.cfg: whitespace-separated pairs, a value then its key. Keys compare
// case-insensitively; an unknown key is skipped with its value; a key given
// twice keeps its last value.

namespace {

using setter = void (*)(boat&, float, const std::string&);

// The panel and weapon names become folder names: a name that is not a
// plain file name is logged and left out.
template <size_t N>
void set_file_name(char (&field)[N], const char* key, const std::string& tok) {
    if (!plat::is_safe_name(tok, tok.size())) {
        log_printf("boat.cfg: %s \"%.40s\" is not a plain file name", key, tok.c_str());
        field[0] = '\0';
        return;
    }
    plat::copy_bounded(field, tok);
}

// What a key holds now, as the log shows it.
using holder = std::string (*)(const boat&);

struct config_key {
    const char* key;
    setter set;
    // Null for a key whose value is its text (a name): it takes any word.
    holder held;
};

#define KF(k, field)                                                        \
    {k, [](boat& b, float v, const std::string&) { b.field = v; },         \
     [](const boat& b) { return boat_text::fmt(b.field); }}
#define KB(k, field)                                                        \
    {k, [](boat& b, float v, const std::string&) { b.field = v != 0.0f ? 1 : 0; }, \
     [](const boat& b) { return std::string(b.field ? "1" : "0"); }}
#define KI(k, field)                                                        \
    {k, [](boat& b, float v, const std::string&) { b.field = boat_text::float_to_int(v); }, \
     [](const boat& b) { return std::to_string(b.field); }}
#define KV(kx, ky, kz, vec) KF(kx, vec.x), KF(ky, vec.y), KF(kz, vec.z)

const config_key config_keys[] = {
    // kind and hull
    KB("has_sails", has_sails),
    KB("has_engine", has_engine),
    KB("has_hydrofoil", has_hydrofoil),
    KB("attach_props", attach_props),
    KF("boat_length", boat_length),
    KF("boat_lenght", boat_length),
    KF("has_reflection", has_reflection),
    KF("boat_alt", boat_alt),
    KF("mass", mass),
    KF("crew_mass", crew_mass),
    KF("cross_section_sur", cross_section_sur),
    KF("cross_section-sur", cross_section_sur),
    KF("cdf", cdf),
    KF("max_tilt", max_tilt),
    KF("keel_area", keel_area),
    KF("rudder_area", rudder_area),
    KF("induced_drag", induced_drag),
    KF("thrust_vectoring", thrust_vectoring),
    // sail areas and lift
    KF("sur_sailb", sur_sailb),
    KF("sur_sails", sur_sails),
    KF("sur_spin", sur_spin),
    KF("clmax_sailb", clmax_sailb),
    KF("clmax_sails", clmax_sails),
    // dampening and stability
    KF("pitch_dampening", pitch_dampening),
    KF("roll_dampening", roll_dampening),
    KF("yaw_dampening", yaw_dampening),
    KF("stability_sails", stability_sails),
    KF("stability_body", stability_body),
    // hydrofoil
    KF("hydro_rise", hydro_rise),
    KF("hydro_cruise", hydro_cruise),
    KF("hydro_alt", hydro_alt),
    KF("hydro_cdf", hydro_cdf),
    KF("hydro_angle", hydro_angle),
    // engine
    KF("motor_hp", motor_hp),
    KF("max_fuel_time", max_fuel_time),
    // part counts
    KI("has_prop", has_prop),
    KI("has_door", has_door),
    KI("has_rudder", has_rudder),
    KI("has_elevator", has_elevator),
    KI("has_sailb2", has_main2),
    KI("has_main2", has_main2),
    KI("has_sails2", has_jib2),
    KI("has_jib2", has_jib2),
    KI("has_sailb3", has_main3),
    KI("has_main3", has_main3),
    KI("has_sails3", has_jib3),
    KI("has_jib3", has_jib3),
    // sail orientation sharing
    KI("sailb_separate", main_separate),
    KI("sailb_seperate", main_separate),
    KI("sailb2_separate", main_separate),
    KI("sailb2_seperate", main_separate),
    KI("sails_separate", jib_separate),
    KI("sails_seperate", jib_separate),
    KI("sails2_separate", jib_separate),
    KI("sails2_seperate", jib_separate),
    // placements
    KV("bridge_x", "bridge_y", "bridge_z", bridge_pos),
    KV("sailb_x", "sailb_y", "sailb_z", main_pos[0]),
    KV("sailb_dx", "sailb_dy", "sailb_dz", main_dir[0]),
    KV("sailb_ux", "sailb_uy", "sailb_uz", main_up[0]),
    KV("sailb2_x", "sailb2_y", "sailb2_z", main_pos[1]),
    KV("sailb2_dx", "sailb2_dy", "sailb2_dz", main_dir[1]),
    KV("sailb2_ux", "sailb2_uy", "sailb2_uz", main_up[1]),
    KV("sailb3_x", "sailb3_y", "sailb3_z", main_pos[2]),
    KV("sailb3_dx", "sailb3_dy", "sailb3_dz", main_dir[2]),
    KV("sailb3_ux", "sailb3_uy", "sailb3_uz", main_up[2]),
    KV("sails_x", "sails_y", "sails_z", jib_pos[0]),
    KV("sails_dx", "sails_dy", "sails_dz", jib_dir[0]),
    KV("sails_ux", "sails_uy", "sails_uz", jib_up[0]),
    KV("sails2_x", "sails2_y", "sails2_z", jib_pos[1]),
    KV("sails2_dx", "sails2_dy", "sails2_dz", jib_dir[1]),
    KV("sails2_ux", "sails2_uy", "sails2_uz", jib_up[1]),
    KV("sails3_x", "sails3_y", "sails3_z", jib_pos[2]),
    KV("sails3_dx", "sails3_dy", "sails3_dz", jib_dir[2]),
    KV("sails3_ux", "sails3_uy", "sails3_uz", jib_up[2]),
    KV("spin_x", "spin_y", "spin_z", spin_pos),
    KV("helm_x", "helm_y", "helm_z", helm_pos[0]),
    KV("helm_dx", "helm_dy", "helm_dz", helm_dir),
    KV("helm_ux", "helm_uy", "helm_uz", helm_up),
    KV("helm2_x", "helm2_y", "helm2_z", helm_pos[1]),
    KV("helm3_x", "helm3_y", "helm3_z", helm_pos[2]),
    KV("prop_x", "prop_y", "prop_z", prop_pos[0]),
    KV("prop_dx", "prop_dy", "prop_dz", prop_dir[0]),
    KV("prop_ux", "prop_uy", "prop_uz", prop_up[0]),
    KV("prop2_x", "prop2_y", "prop2_z", prop_pos[1]),
    KV("prop2_dx", "prop2_dy", "prop2_dz", prop_dir[1]),
    KV("prop2_ux", "prop2_uy", "prop2_uz", prop_up[1]),
    KV("prop3_x", "prop3_y", "prop3_z", prop_pos[2]),
    KV("prop3_dx", "prop3_dy", "prop3_dz", prop_dir[2]),
    KV("prop3_ux", "prop3_uy", "prop3_uz", prop_up[2]),
    KV("prop4_x", "prop4_y", "prop4_z", prop_pos[3]),
    KV("prop4_dx", "prop4_dy", "prop4_dz", prop_dir[3]),
    KV("prop4_ux", "prop4_uy", "prop4_uz", prop_up[3]),
    KV("rudder_x", "rudder_y", "rudder_z", rudder_pos[0]),
    KV("rudder2_x", "rudder2_y", "rudder2_z", rudder_pos[1]),
    KV("rudder3_x", "rudder3_y", "rudder3_z", rudder_pos[2]),
    KV("rudder4_x", "rudder4_y", "rudder4_z", rudder_pos[3]),
    KV("elev_x", "elev_y", "elev_z", elev_pos[0]),
    KV("elev2_x", "elev2_y", "elev2_z", elev_pos[1]),
    KV("elev3_x", "elev3_y", "elev3_z", elev_pos[2]),
    KV("radar_x", "radar_y", "radar_z", radar_pos[0]),
    KV("radar2_x", "radar2_y", "radar2_z", radar_pos[1]),
    KV("radar3_x", "radar3_y", "radar3_z", radar_pos[2]),
    // cockpit panel
    {"panel_number",
     [](boat& b, float v, const std::string&) {
         char buf[32];
         std::snprintf(buf, sizeof buf, "panel_%d", static_cast<int>(boat_text::float_to_int(v)));
         plat::copy_bounded(b.panel_name, buf);
     },
     [](const boat& b) { return "the panel \"" + std::string(b.panel_name) + "\""; }},
    {"panel_name", [](boat& b, float, const std::string& tok) { set_file_name(b.panel_name, "panel_name", tok); },
     nullptr},
    KV("panel_x", "panel_y", "panel_z", panel_pos),
    KV("panel_dx", "panel_dy", "panel_dz", panel_dir),
    KV("panel_ux", "panel_uy", "panel_uz", panel_up),
    KF("panel_scale", panel_scale),
    // weapon station
    {"weapon_number",
     [](boat& b, float v, const std::string&) {
         char buf[32];
         std::snprintf(buf, sizeof buf, "weapon_%d", static_cast<int>(boat_text::float_to_int(v)));
         plat::copy_bounded(b.weapon_name, buf);
     },
     [](const boat& b) { return "the weapon station \"" + std::string(b.weapon_name) + "\""; }},
    {"weapon_name", [](boat& b, float, const std::string& tok) { set_file_name(b.weapon_name, "weapon_name", tok); },
     nullptr},
    KV("weapon_x", "weapon_y", "weapon_z", weapon_pos),
    // flying boats
    KB("can_fly", can_fly),
    KF("wing_sur", wing_sur),
    KF("wing_cd0", wing_cd0),
    KF("wing_cla", wing_cla),
    KF("wing_ki", wing_ki),
    KF("wing_al0", wing_al0),
    KF("wing_alm", wing_alm),
};

#undef KF
#undef KB
#undef KI
#undef KV

static_assert(sizeof(config_keys) / sizeof(config_keys[0]) == 220);

// Values the force model divides by, takes roots of or multiplies into an
// acceleration: one that is not a number, is 0 or below where the model
// divides by it, or lies beyond anything afloat keeps its default (one log
// line naming the key); 0 stays where it asks for a derived value. Each
// bound is in the key's own unit and far above the largest vessels (the
// largest tankers are some 1,500 ft long and weigh some 6.5e8 kg laden);
// every value inside is kept exactly as the file gives it. So are the
// stabilities, which AutoSave stores as the program holds them (a planing
// boat's derived body stability is negative) and whose 0 is replaced by a
// derived value before any division.
struct value_limit {
    const char* key;
    float boat::*field;
    bool zero_allowed;  // else the value must be above 0; never below 0
    float high;         // beyond what any vessel has
    const char* alias = nullptr;  // the key's other spelling
    // Where 0 asks for a value made from others: how it is made (from keys
    // earlier in the table, already checked) and, for the log, from what.
    // What it makes is held to the same bound.
    float (*made)(const boat&) = nullptr;
    const char* made_from = nullptr;
};

// The wings of a flying boat, not given, are 20 times its cross section.
float wing_area_from_cross_section(const boat& b) {
    return b.cross_section_sur * 20.0f;
}

// In the order they are checked: a value made from others comes after them.
const value_limit value_limits[] = {
    {"mass", &boat::mass, false, 1.0e9f},                  // kg
    {"boat_length", &boat::boat_length, false, 1500.0f, "boat_lenght"},  // ft
    {"crew_mass", &boat::crew_mass, true, 1.0e9f},         // kg
    {"cross_section_sur", &boat::cross_section_sur, true, 1.0e5f, "cross_section-sur"},  // m^2
    {"keel_area", &boat::keel_area, true, 1.0e5f},                  // m^2
    {"rudder_area", &boat::rudder_area, true, 1.0e5f},              // m^2
    {"sur_sailb", &boat::sur_sailb, true, 1.0e5f},                  // m^2
    {"sur_sails", &boat::sur_sails, true, 1.0e5f},                  // m^2
    {"sur_spin", &boat::sur_spin, true, 1.0e5f},                    // m^2
    {"wing_sur", &boat::wing_sur, true, 1.0e5f, nullptr,            // m^2
     wing_area_from_cross_section, "cross_section_sur x 20"},
    {"motor_hp", &boat::motor_hp, true, 1.0e6f},                    // hp
    {"cdf", &boat::cdf, true, 10.0f},
    {"hydro_cdf", &boat::hydro_cdf, true, 10.0f},
    {"induced_drag", &boat::induced_drag, true, 100.0f},
    {"clmax_sailb", &boat::clmax_sailb, true, 10.0f},
    {"clmax_sails", &boat::clmax_sails, true, 10.0f},
    {"pitch_dampening", &boat::pitch_dampening, true, 1000.0f},
    {"roll_dampening", &boat::roll_dampening, true, 1000.0f},
    {"yaw_dampening", &boat::yaw_dampening, true, 1000.0f},
    {"wing_cd0", &boat::wing_cd0, true, 10.0f},
    {"wing_cla", &boat::wing_cla, true, 100.0f},
};

// Whether a key is one of the bounded values, and which.
bool bounded_key(const std::string& key, size_t& index) {
    for (size_t i = 0; i < std::size(value_limits); ++i)
        if (plat::iequals(key, value_limits[i].key) ||
            (value_limits[i].alias && plat::iequals(key, value_limits[i].alias))) {
            index = i;
            return true;
        }
    return false;
}

// The keys that size, weigh and float the hull. A file without one of them
// gives the boat a made-up hull (the default ride height puts a tall hull's
// deck at the water), which is how a file cut short shows: each missing
// one is logged with the value used in its place.
struct hull_key {
    const char* key;
    float boat::*field;
    const char* what;
    const char* alias = nullptr;
};
const hull_key hull_keys[] = {
    {"boat_length", &boat::boat_length, "the hull's length", "boat_lenght"},
    {"boat_alt", &boat::boat_alt, "the hull's ride height"},
    {"mass", &boat::mass, "the boat's mass"},
};

// Whether a word is the start of a key but no key itself: what is left of
// a key that the end of the file cut off.
bool starts_a_key(const std::string& word) {
    if (word.empty())
        return false;
    for (const config_key& k : config_keys) {
        const std::string_view name(k.key);
        if (name.size() > word.size() && plat::iequals(name.substr(0, word.size()), word))
            return true;
    }
    return false;
}

}  // namespace

void boat::set_config_defaults() {
    has_sails = 1;
    has_engine = 1;
    has_hydrofoil = 0;
    attach_props = 0;
    boat_length = 50;
    has_reflection = -1;
    boat_alt = 1;
    mass = 1000;
    crew_mass = 75;
    cross_section_sur = 1;
    cdf = 0.01f;
    max_tilt = 1;
    keel_area = 0;
    rudder_area = 0;
    induced_drag = 0.5f;
    thrust_vectoring = 0;
    sur_sailb = sur_sails = sur_spin = 0.1f;
    clmax_sailb = clmax_sails = 1;
    pitch_dampening = roll_dampening = yaw_dampening = 1;
    stability_sails = stability_body = 0;
    hydro_rise = 7.5f;
    hydro_cruise = 15;
    hydro_alt = 0.5f;
    hydro_cdf = 0.1f;
    hydro_angle = 0;
    motor_hp = 100;
    max_fuel_time = 10000;
    has_prop = has_door = has_rudder = has_elevator = 0;
    has_main2 = has_jib2 = has_main3 = has_jib3 = 0;
    main_separate = jib_separate = 0;
    const vec3 ahead{0, 0, 1}, up{0, 1, 0};
    bridge_pos = {};
    for (int i = 0; i < 3; ++i) {
        main_pos[i] = jib_pos[i] = helm_pos[i] = elev_pos[i] = radar_pos[i] = {};
        main_dir[i] = jib_dir[i] = ahead;
        main_up[i] = jib_up[i] = up;
    }
    spin_pos = {1000000.0f, 1000000.0f, 1000000.0f};
    helm_dir = ahead;
    helm_up = up;
    for (int i = 0; i < 4; ++i) {
        prop_pos[i] = rudder_pos[i] = {};
        prop_dir[i] = ahead;
        prop_up[i] = up;
    }
    std::memset(panel_name, 0, sizeof panel_name);
    panel_pos = {};
    panel_dir = ahead;
    panel_up = up;
    panel_scale = 1;
    std::memset(weapon_name, 0, sizeof weapon_name);
    weapon_pos = {};
    can_fly = 0;
    wing_sur = 0;
    wing_cd0 = 0.1f;
    wing_cla = 5.5f;
    wing_ki = 0.1f;
    wing_al0 = 0.1f;
    wing_alm = 0.25f;
}

bool boat::read_config(std::string_view path, std::string* problem) {
    std::string text;
    std::string p(path);
    if (!boat_text::read_text(path, text, 64u << 20, problem)) {
        log_printf("Failed to load %s", p.c_str());
        return false;
    }

    set_config_defaults();
    fuel = 100.0f;
    float defaults[std::size(value_limits)];
    for (size_t i = 0; i < std::size(value_limits); ++i)
        defaults[i] = this->*value_limits[i].field;

    // The bounded values as the file wrote them, for the log: a value just
    // past a bound (1.0000001e9) must not read as the bound itself.
    std::string as_read[std::size(value_limits)];
    // A bounded key's last value that no float holds, logged with the
    // value used in its place once that is known.
    std::string unreadable[std::size(value_limits)];
    size_t limit_index = 0;
    bool given[std::size(hull_keys)] = {};
    boat_text::tokens in(text);
    std::string value, key;
    bool ended_early = false;
    bool last_known = true;
    std::string last_value;
    while (in.next(value)) {
        if (!in.next(key)) {
            log_printf("%s ends early: the value %s has no key and is not used", p.c_str(), value.c_str());
            ended_early = true;
            break;
        }
        float v = 0.0f;
        const bool in_range = boat_text::read_float(value, v) != boat_text::number_kind::out_of_range;
        last_known = false;
        last_value = value;
        for (const config_key& k : config_keys) {
            if (!plat::iequals(key, k.key))
                continue;
            last_known = true;
            // A number no float holds is no value: the key keeps what it had.
            // A bounded key's is known only once the whole file is read and
            // checked: its line waits for the checks below.
            if (!in_range && k.held && bounded_key(key, limit_index)) {
                unreadable[limit_index] = value;
                continue;
            }
            if (!in_range && k.held) {
                log_printf("%s: %s %s is out of range, %s is used", p.c_str(), k.key, value.c_str(),
                           k.held(*this).c_str());
                continue;
            }
            k.set(*this, v, value);
        }
        if (in_range && bounded_key(key, limit_index)) {
            as_read[limit_index] = value;
            unreadable[limit_index].clear();  // a later value replaces it
        }
        for (size_t i = 0; i < std::size(hull_keys); ++i)
            if (plat::iequals(key, hull_keys[i].key) || (hull_keys[i].alias && plat::iequals(key, hull_keys[i].alias)))
                given[i] = true;
    }
    // A file cut off inside its last key: that key is the start of a key
    // and no key, and no line end follows it.
    if (!ended_early && !last_known && !text.empty() &&
        !std::isspace(static_cast<unsigned char>(text.back())) && starts_a_key(key)) {
        log_printf("%s ends early: its last key \"%s\" is cut off and its value %s is not used", p.c_str(),
                   key.c_str(), last_value.c_str());
        ended_early = true;
    }
    if (in.cut_count() > 0)
        log_printf("%s: %d words longer than %d characters were cut", p.c_str(), in.cut_count(),
                   static_cast<int>(boat_text::max_token));
    // Each line names the value the boat sails with: the default, or what a
    // 0 asks for, which stays inside the same bound.
    for (size_t i = 0; i < std::size(value_limits); ++i) {
        const value_limit& limit = value_limits[i];
        float& v = this->*limit.field;
        std::string refused;
        if (!((v > 0.0f || (v == 0.0f && limit.zero_allowed)) && v <= limit.high)) {
            refused = as_read[i].empty() ? boat_text::fmt(v) : as_read[i];
            v = defaults[i];
        }
        bool made_too_large = false;
        float made = 0.0f;
        if (v == 0.0f && limit.made) {
            made = limit.made(*this);
            made_too_large = !(made <= limit.high);
            v = made_too_large ? limit.high : std::max(made, 0.0f);
        }
        const std::string used = boat_text::fmt(v);
        if (!unreadable[i].empty())
            log_printf("%s: %s %s is out of range, %s is used", p.c_str(), limit.key, unreadable[i].c_str(),
                       used.c_str());
        if (!refused.empty())
            log_printf("%s: %s %s is out of range, %s is used", p.c_str(), limit.key, refused.c_str(), used.c_str());
        else if (made_too_large)
            log_printf("%s: %s as %s is %s, which is out of range, %s is used", p.c_str(), limit.key,
                       limit.made_from, boat_text::fmt(made).c_str(), used.c_str());
    }
    // hydro_rise and hydro_cruise stay as read: the foil blend takes a
    // span of zero as a step at the rise speed.

    for (size_t i = 0; i < std::size(hull_keys); ++i) {
        if (given[i])
            continue;
        const std::string used = boat_text::fmt(this->*hull_keys[i].field);
        if (ended_early)
            log_printf("%s ends before its %s (%s): %s is used", p.c_str(), hull_keys[i].key, hull_keys[i].what,
                       used.c_str());
        else
            log_printf("%s gives no %s (%s), the file may end early: %s is used", p.c_str(), hull_keys[i].key,
                       hull_keys[i].what, used.c_str());
    }

    if (options.realistic_boat_scale) {
        const float s = world_scale;
        boat_alt *= s;
        hydro_alt *= s;
        bridge_pos *= s;
        for (int i = 0; i < 3; ++i) {
            main_pos[i] *= s;
            jib_pos[i] *= s;
            helm_pos[i] *= s;
            elev_pos[i] *= s;
            radar_pos[i] *= s;
        }
        spin_pos *= s;
        for (int i = 0; i < 4; ++i) {
            prop_pos[i] *= s;
            rudder_pos[i] *= s;
        }
        panel_scale *= s;
        panel_pos *= s;
    }

    if (main_separate == 0)
        for (int i = 1; i < 3; ++i) {
            main_dir[i] = main_dir[0];
            main_up[i] = main_up[0];
        }
    if (jib_separate == 0)
        for (int i = 1; i < 3; ++i) {
            jib_dir[i] = jib_dir[0];
            jib_up[i] = jib_up[0];
        }

    if (spin_pos.x > 1000.0f)
        spin_pos.x = main_pos[0].x;
    if (spin_pos.y > 1000.0f)
        spin_pos.y = 0.0f;
    if (spin_pos.z > 1000.0f)
        spin_pos.z = main_pos[0].z;

    if (has_reflection >= 0.0f)
        reflective = has_reflection > 0.0f ? 1 : 0;
    else if (has_elevator != 0)
        reflective = 1;
    else
        reflective = boat_length < ((has_sails && has_engine) ? 165.0f : 65.0f) ? 1 : 0;
    return true;
}

bool boat::autosave_dampening() {
    std::string path = folder_file("boat.cfg");
    if (path.empty())
        return false;
    std::string text;
    if (!boat_text::read_text(path, text))
        return false;

    std::string out;
    boat_text::tokens in(text);
    std::string a, b;
    while (in.next(a)) {
        // A value left without a key at the end means nothing: dropping it
        // keeps the AutoSave block's pairs in step.
        if (!in.next(b))
            break;
        if (a == ">>" && b == "AutoSave")
            break;
        out += a;
        out += '\t';
        out += b;
        out += '\n';
    }
    out += "\n>> AutoSave \n\n";
    out += boat_text::fmt(yaw_dampening) + "\tyaw_dampening \n";
    out += boat_text::fmt(pitch_dampening) + "\tpitch_dampening \n";
    out += boat_text::fmt(roll_dampening) + "\troll_dampening \n";
    out += boat_text::fmt(stability_sails) + "\tstability_sails \n";
    out += boat_text::fmt(stability_body) + "\tstability_body \n";
    if (!plat::write_file_atomic(path, out)) {
        log_printf("Failed to write %s", path.c_str());
        return false;
    }
    return true;
}

namespace {

// "%3.1f" in the "C" form whatever the locale.
std::string fixed1(float v) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    std::string s(buf, n > 0 ? static_cast<size_t>(n) : 0);
    for (char& c : s)
        if (c == ',')
            c = '.';
    while (s.size() < 3)
        s.insert(s.begin(), ' ');
    return s;
}

}  // namespace

void write_boat_spec(const char* boat_name, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0)
        return;
    std::memset(out, 0, capacity);
    if (boat_name == nullptr || !plat::is_safe_name(boat_name, boat_name_size - 1))
        return;
    std::string folder = std::string("boats\\") + boat_name + "\\";
    std::string text;
    if (!boat_text::read_text(folder + "boat.cfg", text))
        return;

    std::string sheet = std::string(boat_name) + " specifications:\n" + std::string(49, '-') + "\n";
    boat_text::tokens in(text);
    std::string value, key;
    while (in.next(value)) {
        if (!in.next(key))
            key.clear();
        float v = boat_text::to_float(value);
        if (boat_text::contains(key, "boat_leng"))
            sheet += "boat length " + fixed1(v) + " ft\n";
        else if (boat_text::contains(key, "mass") && !boat_text::contains(key, "crew_mass"))
            sheet += "boat mass " + fixed1(v) + " kg\n";
        else if (boat_text::contains(key, "motor_hp") && v > 1.0f)
            sheet += "engine power " + fixed1(v) + " hp\n";
    }

    auto descriptions = plat::list_directory(folder + "*.txt");
    std::string desc;
    for (const auto& e : descriptions) {
        if (e.is_directory)
            continue;
        std::string raw;
        if (plat::read_file(folder + e.name, raw, 1u << 20)) {
            desc = std::move(raw);
            sheet += "\n\n";
            break;
        }
    }

    // Copy into the output: at most capacity - 2 characters. A TAB pads with
    // spaces to the next column that is a multiple of 16.
    const size_t limit = capacity >= 2 ? capacity - 2 : 0;
    size_t n = 0;
    for (size_t i = 0; i < sheet.size() && n < limit; ++i)
        out[n++] = sheet[i];
    int column = 0;
    for (size_t i = 0; i < desc.size() && n < limit; ++i) {
        char c = desc[i];
        if (c == '\n' || c == '\r') {
            column = 0;
            out[n++] = c;
        } else if (c == '\t') {
            while (column % 16 != 0 && n < limit) {
                out[n++] = ' ';
                ++column;
            }
        } else {
            out[n++] = c;
            ++column;
        }
    }
    out[n] = '\0';
}
