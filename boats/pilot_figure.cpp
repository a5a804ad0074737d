/*
 * Reads a pilot figure's config into its fields: the first token is the model name, and the tokens
 * after it are taken as value and key pairs. Each key is compared case-insensitively with the
 * table's entries. A match calls that entry's setter with the value parsed as a float. Unknown
 * keys are skipped, and a repeated key sets its field again, so the last one wins. The setters
 * store most values as read, turn [delay] seconds into whole milliseconds, turn the two auto flags
 * into 0 or 1 and turn [scale_throt] from a percent into a fraction.
 */
#include <string>

#include "boats/boat.h"
#include "boats/cfg_text.h"
#include "core/log.h"
#include "platform/files.h"
#include "platform/text.h"

// pilot%d.cfg: the model name, then pairs of a number and a bracketed key.

namespace {

using pilot_setter = void (*)(pilot_figure&, float);

struct pilot_key {
    const char* key;
    pilot_setter set;
};

// A captureless lambda converts to the plain function pointer pilot_setter, so each entry needs no
// state.
#define PF(k, field) {k, [](pilot_figure& p, float v) { p.field = v; }}

const pilot_key pilot_keys[] = {
    PF("[x_pos]", x_pos),   PF("[y_pos]", y_pos),   PF("[z_pos]", z_pos),   PF("[alfa]", alfa),
    PF("[fps]", fps),       PF("[fps_rpm]", fps_rpm), PF("[loop0]", loop0), PF("[loop1]", loop1),
    PF("[steer0]", steer0), PF("[steer1]", steer1), PF("[throt0]", throt0), PF("[throt1]", throt1),
    PF("[sailb0]", sailb0), PF("[sailb1]", sailb1), PF("[sails0]", sails0), PF("[sails1]", sails1),
    PF("[reefb0]", reefb0), PF("[reefb1]", reefb1), PF("[reefs0]", reefs0), PF("[reefs1]", reefs1),
    {"[delay]", [](pilot_figure& p, float v) { p.delay = boat_text::float_to_int(v * 1000.0f); }},
    {"[auto_loop]", [](pilot_figure& p, float v) { p.auto_loop = v != 0.0f ? 1 : 0; }},
    {"[auto_hide]", [](pilot_figure& p, float v) { p.auto_hide = v != 0.0f ? 1 : 0; }},
    PF("[scale_steer]", scale_steer),
    {"[scale_throt]", [](pilot_figure& p, float v) { p.scale_throt = v * 0.01f; }},
    PF("[scale_sailb]", scale_sailb),
    PF("[scale_sails]", scale_sails),
};

#undef PF

// Pins the table at 27 entries, so adding or removing a key must update this count.
static_assert(sizeof(pilot_keys) / sizeof(pilot_keys[0]) == 27);

}  // namespace

bool pilot_figure::read_config(std::string_view path) {
    std::string text;
    if (!boat_text::read_text(path, text))
        return false;
    boat_text::tokens in(text);
    std::string model, value, key;
    // A file with no tokens is still a success, and model_name and every field keep their previous
    // values.
    if (!in.next(model))
        return true;
    // The model name becomes part of a path ("<name>.x" in the boat or
    // models folder).
    if (plat::is_safe_name(model, sizeof model_name - 1)) {
        plat::copy_bounded(model_name, model);
    } else {
        std::string p(path);
        log_printf("%s: model name \"%s\" is not a file name", p.c_str(), model.c_str());
        // A rejected name leaves an empty model name, but the key pairs after it are still
        // applied.
        model_name[0] = '\0';
    }
    // A trailing value with no key after it is dropped.
    while (in.next(value) && in.next(key)) {
        float v = boat_text::to_float(value);
        for (const pilot_key& k : pilot_keys)
            if (plat::iequals(key, k.key))
                k.set(*this, v);
    }
    return true;
}
