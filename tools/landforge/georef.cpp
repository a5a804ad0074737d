/*
 * Finds a picture's calibration file, gives the two reference pairs a picture starts with, and
 * writes or reads those pairs as eight numbers, each pair in the order image x, image y, map x,
 * map y.
 */
#include "tools/landforge/georef.h"

#include "tools/common/text_file.h"

namespace landforge {

std::filesystem::path georef_file_for(const std::filesystem::path& picture) {
    std::filesystem::path p = picture;
    p.replace_extension(".txt");
    return p;
}

void default_georef(georef_pair (&g)[2], float pic_width, float pic_height) {
    g[0] = georef_pair{};
    g[1] = georef_pair{pic_width, pic_height, pic_width, pic_height};
}

std::string format_georef(const georef_pair (&g)[2]) {
    tooltext::printer p;
    for (const georef_pair& pair : g)
        for (float v : {pair.image_x, pair.image_y, pair.map_x, pair.map_y})
            p.number(v).end_line();
    return p.str();
}

bool parse_georef(std::string_view text, georef_pair (&g)[2], std::string& error) {
    tooltext::field_reader in(text);
    // All eight values land in this array before `g` is touched, so a failure part-way leaves `g`
    // as it was.
    float v[8];
    static const char* const what[4] = {"image x", "image y", "map x", "map y"};
    for (int i = 0; i < 8; ++i)
        if (!in.number(v[i], what[i % 4], error))
            return false;
    for (int k = 0; k < 2; ++k)
        g[k] = georef_pair{v[4 * k], v[4 * k + 1], v[4 * k + 2], v[4 * k + 3]};
    return true;
}

}  // namespace landforge
