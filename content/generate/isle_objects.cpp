// Isle's listed objects and beacons:
//   scenery/Isle/objects.txt  objects by the harbour on the southern shore
//                             (isle_harbour.cpp): the harbour buoy
//                             "BlinkRG", the lighthouse "BlinkL" east of the
//                             harbour, marker lights, a light north of the
//                             harbour, and "pier.txt" placed turned -90
//                             degrees and scaled
//   scenery/Isle/pier.txt     the pier's lights, offsets before turn and scale
//   scenery/Isle/blinkRG.def  red and green sectors, a three-step pattern, a
//                             floating buoy mount ("FloatBuoy")
//   scenery/Isle/blinkL.def   white and red sectors, two flashes every 6 s, a
//                             tower mount ("Tower")
//   scenery/Isle/FloatBuoy.x, scenery/Isle/Tower.x, models/Blink.x
//   models/plant.bmp, models/rock.bmp  the underwater fields' pictures on
//                             black, which becomes transparent
// Beacon files are written in the beacon editor's layout: CR LF, numbers in
// its print form, an empty line after the steps, the mount in the lines kept
// after the sectors.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "generators.h"
#include "isle_harbour.h"
#include "model_builder.h"

namespace {

// Isle's scenery.cfg: 100 m cells, column 0 at 5 degrees east, row 1023 at
// 43.5 degrees north. The simulator's land derives its degree scales in
// single precision; the same arithmetic here puts each record in its cell.
constexpr float land_size = 100.0f;
constexpr float east_coord = 5.0f;
constexpr float south_coord = -43.5f;

struct geo {
    double east, north;
};

geo at_cell(double row, double column) {
    const float deg_per_row = land_size / 111120.0f;
    const float mid = (deg_per_row * 512.0f + south_coord) / 57.29578f;
    const float deg_per_column = deg_per_row / std::cos(mid);
    return {east_coord + column * deg_per_column, (row - 1023.0) * deg_per_row - south_coord};
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A number in the beacon editor's print form: a blank or a minus sign, the
// shortest form with at most 7 significant digits without a zero before the
// decimal point, and a blank.
std::string print(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(std::fabs(v)));
    std::string s = buf;
    if (s.size() > 1 && s[0] == '0' && s[1] == '.')
        s.erase(0, 1);
    return (v < 0 ? "-" : " ") + s + " ";
}

struct step {
    float end;
    int on;
};
struct sector {
    float bearing;
    int r, g, b;
};

std::string beacon_text(const std::vector<step>& steps, const std::vector<sector>& sectors, const std::string& mount) {
    std::string s = print(static_cast<float>(steps.size())) + "\r\n";
    for (const step& t : steps)
        s += print(t.end) + print(static_cast<float>(t.on)) + "\r\n";
    s += "\r\n" + print(static_cast<float>(sectors.size())) + "\r\n";
    for (const sector& c : sectors)
        s += print(c.bearing) + print(static_cast<float>(c.r)) + print(static_cast<float>(c.g)) +
             print(static_cast<float>(c.b)) + "\r\n";
    return s + mount;
}

bool write_models(const std::string& root) {
    // The buoy: a red and green can of 1.2 ft radius, its base under water.
    model_builder buoy;
    const uint32_t red = buoy.material(0.8f, 0.1f, 0.1f), green = buoy.material(0.1f, 0.7f, 0.2f);
    buoy.box({-1.2f, -1.0f, -1.2f}, {0.0f, 3.0f, 1.2f}, red);
    buoy.box({0.0f, -1.0f, -1.2f}, {1.2f, 3.0f, 1.2f}, green);
    // The tower: a white column of 30 ft with a red top.
    model_builder tower;
    const uint32_t white = tower.material(0.9f, 0.9f, 0.88f), top = tower.material(0.7f, 0.1f, 0.1f);
    tower.box({-3.0f, 0.0f, -3.0f}, {3.0f, 30.0f, 3.0f}, white);
    tower.box({-3.5f, 30.0f, -3.5f}, {3.5f, 34.0f, 3.5f}, top);
    // The light: a small white lantern that the beacon colours.
    model_builder lantern;
    const uint32_t glass = lantern.material(1.0f, 1.0f, 1.0f);
    lantern.box({-0.6f, 0.0f, -0.6f}, {0.6f, 1.2f, 0.6f}, glass);
    return buoy.save(root + "/scenery/Isle/FloatBuoy.x") && tower.save(root + "/scenery/Isle/Tower.x") &&
           lantern.save(root + "/models/Blink.x");
}

// A picture on black: plant fronds or a rounded rock, top row first.
bool write_field_pictures(const std::string& root) {
    constexpr int side = 64;
    std::vector<uint32_t> plant(side * side, 0xFF000000u), rock(side * side, 0xFF000000u);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double u = (x + 0.5) / side - 0.5, v = 1.0 - (y + 0.5) / side;  // v 0 at the bottom
            // Five fronds from the bottom centre, swaying outward.
            for (int f = 0; f < 5; ++f) {
                const double lean = (f - 2) * 0.12;
                const double cx = lean * v + 0.04 * std::sin(v * 9.0 + f);
                const double width = 0.035 * (1.0 - v) + 0.01;
                if (std::fabs(u - cx) < width && v < 0.95 - std::fabs(f - 2) * 0.12) {
                    const int g = static_cast<int>(120 + 100 * v);
                    plant[static_cast<size_t>(y) * side + x] = 0xFF000000u | (30u << 16) | (static_cast<uint32_t>(g) << 8) | 40u;
                }
            }
            // A rock resting on the bottom edge.
            const double ru = u / 0.45, rv = (v - 0.35) / 0.35;
            if (ru * ru + rv * rv < 1.0 && v > 0.02) {
                const int shade = static_cast<int>(90 + 60 * (1.0 - ru * 0.5 + rv * 0.5) * 0.5 + 20 * std::sin(x * 0.7) * std::cos(y * 0.5));
                const uint32_t s = static_cast<uint32_t>(std::max(24, std::min(200, shade)));
                rock[static_cast<size_t>(y) * side + x] = 0xFF000000u | (s << 16) | (s << 8) | (s * 9 / 10);
            }
        }
    return write_bmp24(root + "/models/plant.bmp", side, side, plant) &&
           write_bmp24(root + "/models/rock.bmp", side, side, rock);
}

}  // namespace

bool generate_isle_objects(const std::string& root) {
    const std::string folder = root + "/scenery/Isle/";
    // The harbour lies at grid row 452, column 512 on the southern shore;
    // its objects are the scenery editor's export of the starter project.
    const double buoy_row = 444.5, buoy_column = 516.5;
    const double light_row = 452.5, light_column = 524.5;
    if (!(isle_height(buoy_row, buoy_column) < -2.0) || !(isle_height(light_row, light_column) > 0.0)) {
        std::fprintf(stderr, "isle objects: the buoy must float and the lighthouse stand on land\n");
        return false;
    }
    const std::string objects = isle_harbour_objects_text();
    // Offsets of one cell east each before the turn: the lights end up
    // south of the pier's root, out over the water, 2 cells apart.
    const geo one = at_cell(1024.0, 1.0), origin = at_cell(1023.0, 0.0);
    const double cell_east = one.east - origin.east;
    std::string pier = "// The pier's lights: offsets in degrees before the record's turn and scale\r\n";
    for (int i = 1; i <= 3; ++i)
        pier += "Sphere " + fixed(cell_east * i, 9) + " 0 3 1 255 255 255\r\n";
    const std::string buoy = beacon_text({{0.5f, 1}, {1.5f, 0}, {4.0f, 0}},
                                         {{0.0f, 255, 0, 0}, {3.141593f, 0, 255, 0}},
                                         print(1.0f) + "\r\nFloatBuoy  0 0 0  0 0 0  0 3.2 0  0 0 0\r\n");
    const std::string lighthouse = beacon_text({{0.5f, 1}, {1.0f, 0}, {1.5f, 1}, {6.0f, 0}},
                                               {{0.0f, 255, 255, 255}, {4.712389f, 255, 0, 0}},
                                               print(1.0f) + "\r\nTower  0 0 0  0 0 0  0 35 0  0 0 0\r\n");
    return write_text(folder + "objects.txt", objects) && write_text(folder + "pier.txt", pier) &&
           write_text(folder + "blinkRG.def", buoy) && write_text(folder + "blinkL.def", lighthouse) &&
           write_models(root) && write_field_pictures(root);
}
