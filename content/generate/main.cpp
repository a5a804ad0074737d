// qx_contentgen <program folder>: writes the generated starter content.
#include <cstdio>
#include <string>

#include "generators.h"

// Takes exactly one argument, the program folder: a wrong count prints the usage and returns 2, a
// failing generator returns 1, and 0 means every generator succeeded.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qx_contentgen <program folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    struct kind {
        const char* name;
        bool (*generate)(const std::string&);
    };
    // Each entry pairs the name shown in the failure message with a generator taking the program
    // folder; they run in the order listed here.
    const kind kinds[] = {
        {"scenery Isle", generate_scenery_isle},
        {"picture of Isle", generate_isle_picture},
        {"sky textures", generate_sky_textures},
        {"sea textures", generate_sea_textures},
        {"effect textures", generate_effect_textures},
        {"scenery editor project of Isle", generate_landforge_isle},
        {"chart of Isle", generate_isle_chart},
        {"world picture", generate_earth_picture},
        {"starter boats and weapons", generate_starter_boats},
        {"animated propeller", generate_anim_prop},
        {"objects and beacons of Isle", generate_isle_objects},
        {"object groups and radio of Isle", generate_isle_tiles},
        {"standard sounds and the start tune", generate_standard_sounds},
        {"weather pictures and star map", generate_weather_content},
        {"the gull", generate_animal_gull},
        {"cockpit panels and instruments", generate_cockpit_panels},
    };
    // The first failure stops the run, so later generators never run while files that earlier ones
    // wrote stay on disk.
    for (const kind& k : kinds) {
        if (!k.generate(root)) {
            std::fprintf(stderr, "qx_contentgen: %s failed\n", k.name);
            return 1;
        }
    }
    return 0;
}
