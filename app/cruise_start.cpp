// The start of a cruise: the start screen asks for it, the first sailing
// frame serves it.
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/world_links.h"
#include "app/world_state.h"
#include "core/log.h"
#include "gui/gui.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "scene/cruise_file.h"
#include "scene/scene.h"
#include "state/program_state.h"

namespace {

// The starter choice: the Demo on the Isle, in open water off the
// island's southern coast (the harbour side).
constexpr const char* starter_scenery = "Isle";
constexpr const char* starter_boat = "Demo";
constexpr int32_t starter_column = 512;
constexpr int32_t starter_row = 440;

bool is_unset(const char* name) {
    return name[0] == '\0' || std::strcmp(name, "[NULL]") == 0;
}

}  // namespace

bool program_scene::save_cruise(const char* name, const char* description) {
    return scene.save_cruise(name, description);
}

bool serve_cruise_load() {
    if (!cruise_load_requested)
        return false;
    cruise_load_requested = false;
    if (requested_cruise[0] != '\0') {
        std::string problem;
        if (scene.load_cruise(requested_cruise, &problem))
            return true;
        // Nothing to read (at the first start there is no last cruise yet):
        // a scene that holds boats stays as it was; an empty one sails the
        // start selection. A file that is there but cannot be read is news.
        const bool keep = scene.boat_count > 0;
        if (!problem.empty())
            post_notice("Cruise %s could not be loaded: %s - %s", cruise_shown_name(requested_cruise).c_str(),
                        problem.c_str(), keep ? "the cruise goes on as it was" : "the start selection sails instead");
        if (keep)
            return false;
    }
    // No scenery is the open sea where a position was chosen on the map;
    // with nothing chosen the start sails the starter place.
    if (is_unset(start_scenery_name) && !start_position_chosen) {
        plat::copy_bounded(start_scenery_name, starter_scenery);
        start_map_column = starter_column;
        start_map_row = starter_row;
    }
    if (is_unset(start_boat_name))
        plat::copy_bounded(start_boat_name, starter_boat);
    if (scene.load_cruise(""))
        return true;
    log_printf("Cannot start sailing %s on %s", start_boat_name, start_scenery_name);
    // No boat could be loaded (its notice says why): the scenery is there,
    // and the camera sails it alone rather than the start screen coming
    // back without a word.
    if (scene.initialized && !start_screen_up) {
        scene.place_view(true);
        return true;
    }
    // Back to the start screen.
    start_screen_up = true;
    dialog_requests.menu_bar_screen = 0;
    dialog_requests.start_screen = 1;
    dialog_requests.pending = 1;
    return false;
}
