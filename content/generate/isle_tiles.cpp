// Isle's object groups, their models and pictures, and its radio triggers:
//   scenery/Isle/obj.bmp     group 1 on the harbour cell (row 452, column
//                            512), group 2 on the hill's top cell (row 548,
//                            column 506)
//   scenery/Isle/p001.def    the harbour: one object of each kind (the
//                            "BlinkRG" buoy reads Isle's beacon file) and the
//                            events Fuel, Sound and AddAnimal Gull
//   scenery/Isle/p002.def    the hill: the animated propeller and the
//                            lighthouse, a turning Beam and its sector light
//                            "BlinkL" on the tower of blinkL.def
//   scenery/Isle/radio.txt   at the harbour's mouth: two nested zones (the
//                            larger first) with messages, and a bell at the
//                            buoy
//   scenery/Isle/bell.wav, Shed.x, GroupShed.x, SubRock.x, Road.bmp,
//   Patch.bmp, ReedArray.bmp; models/cone.x (the smoke picture is the effects')
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "generators.h"
#include "model_builder.h"

namespace {

constexpr int harbour_row = 452, harbour_column = 512;
constexpr int hill_row = 548, hill_column = 506;

// Isle's geometry (scenery.cfg): 100 m cells, column 0 at 5 degrees east,
// row 1023 at 43.5 degrees north, degree scales in single precision as the
// simulator derives them.
constexpr float land_size = 100.0f;
constexpr float east_coord = 5.0f;
constexpr float south_coord = -43.5f;

void at_cell(double row, double column, double& east, double& north) {
    const float deg_per_row = land_size / 111120.0f;
    const float mid = (deg_per_row * 512.0f + south_coord) / 57.29578f;
    const float deg_per_column = deg_per_row / std::cos(mid);
    east = east_coord + column * deg_per_column;
    north = (row - 1023.0) * deg_per_row - south_coord;
}

std::string radio_record(double row, double column, const char* windows, float radius, float repeat,
                         const char* text) {
    double east = 0, north = 0;
    at_cell(row, column, east, north);
    char line[512];
    std::snprintf(line, sizeof line, "%.7f %.7f %s %g %g\r\n%s\r\n", east, north, windows,
                  static_cast<double>(radius), static_cast<double>(repeat), text);
    return line;
}

bool write_models(const std::string& root) {
    const std::string isle = root + "/scenery/Isle/";
    // A light cone: apex at the origin, opening along +z to radius 0.15 at
    // z = 1, both faces (the beam is drawn mirrored along z).
    model_builder cone;
    const uint32_t white = cone.material(1.0f, 1.0f, 1.0f, 0.35f);
    const int sides = 16;
    for (int k = 0; k < sides; ++k) {
        const float a0 = 6.2831853f * static_cast<float>(k) / sides, a1 = 6.2831853f * static_cast<float>(k + 1) / sides;
        cone.two_sided_tri({0, 0, 0}, {0.15f * std::cos(a0), 0.15f * std::sin(a0), 1.0f},
                           {0.15f * std::cos(a1), 0.15f * std::sin(a1), 1.0f}, white);
    }
    // A shed (plain model) and a shed with a roof (a "Group" model).
    model_builder shed;
    const uint32_t wall = shed.material(0.75f, 0.65f, 0.5f);
    shed.box({-3, 0, -4}, {3, 3, 4}, wall);
    model_builder house = shed;
    const uint32_t roof = house.material(0.6f, 0.15f, 0.1f);
    house.box({-3.5f, 3, -4.5f}, {3.5f, 4, 4.5f}, roof);
    // A rock under water.
    model_builder rock;
    const uint32_t stone = rock.material(0.35f, 0.35f, 0.3f);
    rock.box({-2, 0, -2}, {2, 1.5f, 2}, stone);
    return cone.save(root + "/models/cone.x") && shed.save(isle + "Shed.x") && house.save(isle + "GroupShed.x") &&
           rock.save(isle + "SubRock.x");
}

bool write_pictures(const std::string& root) {
    const std::string isle = root + "/scenery/Isle/";
    const int side = 64;
    std::vector<uint32_t> road(side * side), patch(side * side), reed(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const size_t i = static_cast<size_t>(y) * side + static_cast<size_t>(x);
            // Asphalt with a dashed white centre line along v.
            const bool line = std::abs(x - side / 2) < 2 && (y / 8) % 2 == 0;
            road[i] = line ? 0xFFF0F0F0u : 0xFF505050u + static_cast<uint32_t>((x * 7 + y * 13) % 16) * 0x010101u;
            // Grass.
            patch[i] = 0xFF306020u + static_cast<uint32_t>((x * 5 + y * 3) % 24) * 0x000100u;
            // Reeds: thin green stalks on black (transparent).
            const bool stalk = (x % 9 == 2 || x % 13 == 6) && y > (x * 17) % 24;
            reed[i] = stalk ? 0xFF3C8C28u : 0xFF000000u;
        }
    return write_bmp24(isle + "Road.bmp", side, side, road) && write_bmp24(isle + "Patch.bmp", side, side, patch) &&
           write_bmp24(isle + "ReedArray.bmp", side, side, reed);
}

bool write_bell(const std::string& root) {
    const int rate = 22050;
    std::vector<float> s(static_cast<size_t>(rate * 3 / 2));
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        s[i] = 0.5f * std::exp(-2.5f * t) *
               (std::sin(6.2831853f * 660.0f * t) + 0.5f * std::sin(6.2831853f * 1584.0f * t));
    }
    return write_wav16(root + "/scenery/Isle/bell.wav", s, rate);
}

}  // namespace

bool generate_isle_tiles(const std::string& root) {
    const std::string folder = root + "/scenery/Isle/";
    if (!(isle_height(hill_row + 0.5, hill_column + 0.5) > 100.0)) {
        std::fprintf(stderr, "isle tiles: the hill's group must stand on the hilltop\n");
        return false;
    }
    byte_map groups;
    groups.at(harbour_row, harbour_column) = 1;
    groups.at(hill_row, hill_column) = 2;

    // name a b c s p5 p6 p7 (a, b, c in cells of 100 m).
    const std::string harbour =
        "13\r\n"
        "Sphere 0.10 0.90 0.03 1.5 255 200 40\r\n"            // a lamp globe on a post
        "BlinkRG 0.50 0.05 0 3 1 1 1\r\n"                      // the harbour buoy, Isle's beacon file
        "Beam 0.95 0.95 0.06 2 255 255 200\r\n"                // a searchlight at the quay's end (lit)
        "QuayLightArray 0.50 0.70 0.05 6 0 0 30\r\n"           // a row of quay lights (night)
        "QuayLight 0.30 0.70 0.05 0 255 220 160\r\n"           // a light over the quay (night)
        "FloatBuoy 0.70 0.10 0 0 1 1 1\r\n"                    // a floating buoy
        "SubRock 0.80 0.20 -0.04 0.5 1 1 1\r\n"                // a rock below sea level
        "Smoke 0.20 0.60 0 4 140 140 150\r\n"                  // a chimney's smoke
        "ReedArray 0.15 0.30 0 24 3 4 12\r\n"                  // reeds at the shore
        "Road 0.05 0.80 0.9 8 0 0.4 0.2\r\n"                   // a road along the quay, bending north
        "Patch 0.40 0.85 0.3 20 0 0.1 0.2\r\n"                 // a lawn
        "GroupShed 0.85 0.75 0 0.5 1 1 1\r\n"                  // the harbour office
        "Shed 0.65 0.80 0 1 1 1 1\r\n"                         // a boat shed
        "3\r\n"
        "Fuel\r\n"
        "Sound bell.wav\r\n"
        "AddAnimal Gull\r\n";
    const std::string hill =
        "3\r\n"
        "AnimProp 0.5 0.5 0 0 1 30 0\r\n"
        "BlinkL 0.25 0.25 0 6 1 1 1\r\n"
        "Beam 0.25 0.25 0.35 6 255 255 220\r\n"
        "0\r\n";

    // The harbour's radio, read as its zones are read: the distance counts
    // degrees of longitude and latitude alike, so a zone reaches 0.73 of
    // its radius east and west on the ground at Isle's latitude. The start
    // point (row 440, column 512) lies 700 m south of the cove's mouth,
    // outside every zone: the approach message comes once when a boat
    // closes the harbour, not while it lies at the start.
    //   approach    450 m round the cove's mouth, any heading and speed,
    //               once in ten minutes
    //   mouth       200 m round it, only faster than 5 knots, every 2 min
    //   bell        100 m round the buoy, every minute
    constexpr double mouth_row = 447.0, mouth_column = 512.5;
    constexpr double buoy_row = 444.5, buoy_column = 516.5;
    const char* any = "-1 361 -1 100";
    const std::string radio =
        radio_record(mouth_row, mouth_column, any, 450, 600,
                     "Approaching Isle harbour: keep the red light to port, the green to starboard.") +
        radio_record(mouth_row, mouth_column, "-1 361 5 100", 200, 120, "Isle harbour mouth: slow down to 5 knots.") +
        radio_record(buoy_row, buoy_column, any, 100, 60, "bell.wav");

    return write_bmp8(folder + "obj.bmp", groups) && write_text(folder + "p001.def", harbour) &&
           write_text(folder + "p002.def", hill) && write_text(folder + "radio.txt", radio) &&
           write_models(root) && write_pictures(root) && write_bell(root);
}
