#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The starter content generators. Each writes its files under the program's
// folder `root` and returns false (with a message on stderr) on failure.

// A 1024 x 1024 grid of bytes, row 0 first (the southern edge of a scenery).
struct byte_map {
    static constexpr int size = 1024;
    std::vector<uint8_t> cells = std::vector<uint8_t>(size * size, 0);
    uint8_t& at(int row, int column) { return cells[static_cast<size_t>(row) * size + column]; }
};

// Writes an 8-bit bottom-up BMP with a grey palette: grid row 0 is the first
// stored row, so the picture shows north up.
bool write_bmp8(const std::string& path, const byte_map& map);
// Writes a file whole (to a temporary name, then renamed).
bool write_text(const std::string& path, const std::string& text);

// Isle's ground at grid row r, column c (fractions allowed): the height of
// the land in metres (above 0), or minus the depth of the sea bed.
double isle_height(double r, double c);

// Kinds of content.
bool generate_scenery_isle(const std::string& root);
// Isle's preview picture for the cruise windows, "scenery/Isle/scenery.bmp"
// (isle_picture.cpp).
bool generate_isle_picture(const std::string& root);
// Isle's land textures into its folder (ending in a separator).
bool generate_isle_textures(const std::string& folder);
bool generate_sky_textures(const std::string& root);
// The effects' pictures in models/: wakes, smoke, bubbles, the underwater
// particles and the bow spray (effect_textures.cpp).
bool generate_effect_textures(const std::string& root);
// The sea's pictures in models/ (sea_textures.cpp).
bool generate_sea_textures(const std::string& root);
// The scenery editor's starter project for Isle (after the scenery).
bool generate_landforge_isle(const std::string& root);
// A chart of Isle for the scenery editor's geo-referenced picture
// (scenery/Isle/chart.jpg) and its calibration (chart.txt).
bool generate_isle_chart(const std::string& root);
// The map windows' world picture "models/earth.jpg" (earth_picture.cpp).
bool generate_earth_picture(const std::string& root);
// The models of the starter boats and weapons, their textures and sounds.
bool generate_starter_boats(const std::string& root);
// Their sounds (boat_sounds.cpp): the boat sounds in sounds\ (wind.wav and
// wave.wav come from the standard sounds), the three sounds of each starter
// weapon in its folder.
bool generate_boat_sounds(const std::string& root);
bool generate_weapon_sounds(const std::string& root);
// The animated propeller "models\\AnimProp.x".
bool generate_anim_prop(const std::string& root);
// Isle's object map "obj.bmp", its group files "p001.def" (the harbour) and
// "p002.def" (the hill), their models and pictures, and "radio.txt"
// (isle_tiles.cpp).
bool generate_isle_tiles(const std::string& root);
// Isle's object list, its beacon files and mount models, and the pictures of
// the underwater plant and rock fields (isle_objects.cpp).
bool generate_isle_objects(const std::string& root);
// Writes 16-bit mono PCM (samples in -1..1) at a rate.
bool write_wav16(const std::string& path, const std::vector<float>& samples, int rate);
// The program's standard sounds (sounds\thunder.wav ... click.wav, wind and
// wave) and the start screen's tune "start.mid" (standard_sounds.cpp).
bool generate_standard_sounds(const std::string& root);
// The weather's pictures and star map (weather_content.cpp): the cloud
// layer's nine covers "models/clouds0.dds" .. "clouds8.dds", the cloud
// sprites "clouds.dds" and "cloud.dds", the streaks "drop.dds", "hail.dds",
// "snow.dds", the bolts "thund00.dds" .. "thund03.dds", "models/moon.bmp"
// and "models/star_map.txt".
bool generate_weather_content(const std::string& root);
// The starter animal Gull: animal.cfg, its two poses, picture and call
// (animal_gull.cpp).
bool generate_animal_gull(const std::string& root);
// The shared cockpit panel sets "panels/power.cfg" ... "dive.cfg" (and the
// P key's "sub.cfg", "sail.cfg", "default.cfg"), their panels and
// instruments (cockpit_panels.cpp).
bool generate_cockpit_panels(const std::string& root);
