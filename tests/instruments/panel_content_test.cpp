// The generated cockpit panel sets: every file they name exists and loads,
// the instrument folders hit the kinds they are meant for, the needle ranges
// make sense, the panels hang in view, and generating again gives the same
// bytes. The panel and instrument files are read here by a small reader of
// their word formats (value then key; every number followed by a label).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/xfile/xfile.h"
#include "platform/xfile/xmesh.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using plat::xfile::mesh_data;

const fs::path run_dir = QX_RUNTIME_DIR;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> words_of(const fs::path& p) {
    std::istringstream in(read_all(p));
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The instrument kinds by folder name: the first keyword found anywhere in
// the name wins.
int kind_of(const std::string& name) {
    static const std::pair<const char*, int> table[] = {
        {"dgmap", 201},   {"dggps", 202},   {"dgradar", 203},   {"dgecho", 204},  {"dgcomp", 101},
        {"dgspeed", 102}, {"dgrpm1", 103},  {"dgrpm2", 104},    {"dgrpm", 105},   {"dgfuel", 106},
        {"dgdepth", 107}, {"dgclock", 108}, {"dghoriz", 109},   {"dgwind", 110},  {"dgsink", 111},
        {"dgballast", 112}, {"dgflow", 113}, {"dgstrip", 114},  {"hcomp", 26},    {"speed", 1},
        {"rpm1", 27},     {"rpm2", 28},     {"rpm", 2},         {"fuel", 3},      {"depth", 4},
        {"sink", 39},     {"ballast", 40},  {"flow", 41},       {"comp", 5},      {"clock", 6},
        {"horiz", 7},     {"wind", 8},      {"throt1", 29},     {"throt2", 30},   {"throt", 9},
        {"ball", 10},     {"sailb", 11},    {"sails", 12},      {"dive", 13},     {"autop", 14},
        {"autos", 15},    {"lockb", 16},    {"locks", 17},      {"lockp", 36},    {"winchb", 37},
        {"winchs", 38},   {"wheel", 18},    {"anchor", 19},     {"dock", 20},     {"rudder", 31},
        {"thrust1", 32},  {"thrust2", 33},  {"hand", 34},       {"lights", 35},   {"bridge", 35}};
    for (const auto& [keyword, kind] : table)
        if (name.find(keyword) != std::string::npos)
            return kind;
    return 0;
}

bool number(const std::string& w, double& v) {
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    return end && *end == '\0' && end != w.c_str() && std::isfinite(v);
}

struct item {
    std::string name;
    double x = 0, y = 0, z = 0, alfa = 0, beta = 0, gama = 0, scale = 0;
};

// panel.cfg: a count and its label, then value-key pairs. Every value must
// be a number except the names; every key must be known.
std::vector<item> read_panel(const fs::path& p) {
    const std::vector<std::string> w = words_of(p);
    std::vector<item> items;
    double n = 0;
    EXPECT_TRUE(w.size() >= 2 && number(w[0], n)) << p;
    EXPECT_EQ(w.size() % 2, 0u) << p;
    for (size_t i = 2; i + 1 < w.size(); i += 2) {
        const std::string key = lower(w[i + 1]);
        if (key == "[name]") {
            items.push_back({});
            items.back().name = w[i];
            continue;
        }
        double v = 0;
        EXPECT_TRUE(number(w[i], v)) << p << ": " << w[i] << " " << key;
        EXPECT_FALSE(items.empty()) << p << ": key before the first name";
        if (items.empty())
            continue;
        item& it = items.back();
        double* fields[] = {&it.x, &it.y, &it.z, &it.alfa, &it.beta, &it.gama, &it.scale};
        const char* keys[] = {"[xpos]", "[ypos]", "[zpos]", "[alfa]", "[beta]", "[gama]", "[scale]"};
        bool known = false;
        for (int k = 0; k < 7; ++k)
            if (key == keys[k]) {
                *fields[k] = v;
                known = true;
            }
        EXPECT_TRUE(known) << p << ": " << key;
    }
    EXPECT_EQ(static_cast<size_t>(n), items.size()) << p;
    return items;
}

struct needle {
    double x, y, z, scale, in_min, in_max, out_min, out_max;
};
struct instrument {
    std::vector<needle> needles;
    double readout[4] = {};  // x, y, reserved, text size
    int colour[5] = {};      // red, green, blue, alpha, bold
};

// instrument.cfg: numbers each followed by a label; the file holds exactly
// what its kind reads.
instrument read_instrument(const fs::path& p, int kind) {
    const std::vector<std::string> w = words_of(p);
    std::vector<double> v;
    for (size_t i = 0; i + 1 < w.size(); i += 2) {
        double d = 0, label = 0;
        EXPECT_TRUE(number(w[i], d)) << p << ": " << w[i];
        EXPECT_FALSE(number(w[i + 1], label)) << p << ": a label expected after " << w[i];
        v.push_back(d);
    }
    EXPECT_EQ(w.size() % 2, 0u) << p;
    instrument in;
    if (kind >= 101) {
        EXPECT_EQ(v.size(), 9u) << p;
        for (size_t i = 0; i < 4 && i < v.size(); ++i)
            in.readout[i] = v[i];
        for (size_t i = 4; i < 9 && i < v.size(); ++i) {
            EXPECT_EQ(v[i], std::floor(v[i])) << p;
            in.colour[i - 4] = static_cast<int>(v[i]);
        }
        return in;
    }
    EXPECT_FALSE(v.empty()) << p;
    if (v.empty())
        return in;
    const size_t m = static_cast<size_t>(v[0]);
    EXPECT_LE(m, 8u) << p;
    EXPECT_EQ(v.size(), 1 + 8 * m) << p;
    for (size_t k = 0; k < m && 1 + 8 * (k + 1) <= v.size(); ++k) {
        const double* n = &v[1 + 8 * k];
        in.needles.push_back({n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]});
    }
    return in;
}

// A model through the program's .x reader; its textures (beside it) decode.
mesh_data load_model(const fs::path& p) {
    mesh_data m;
    plat::xfile::document doc;
    std::string error;
    EXPECT_TRUE(plat::xfile::read_document_file(p.string(), doc, error)) << p << ": " << error;
    const plat::xfile::object* mo = plat::xfile::find_first_mesh(doc);
    EXPECT_NE(mo, nullptr) << p;
    if (!mo)
        return m;
    EXPECT_TRUE(plat::xfile::build_mesh(doc, *mo, m, error)) << p << ": " << error;
    EXPECT_GT(m.face_count(), 0u) << p;
    EXPECT_FALSE(m.materials.empty()) << p;
    for (const auto& mat : m.materials) {
        if (mat.texture.empty())
            continue;
        gfx::image img;
        EXPECT_TRUE(gfx::decode_image(read_all(p.parent_path() / mat.texture), img, mat.texture.c_str()))
            << p << ": " << mat.texture;
        EXPECT_LE(img.width, 256);
        EXPECT_LE(img.height, 256);
    }
    return m;
}

struct set_file {
    const char* file;
    const char* panel;
    std::set<int> kinds;  // the kinds the panel must carry (an empty set: as its panel's set file)
};

const set_file sets[] = {
    {"power.cfg", "power", {1, 2, 9, 5, 101, 102, 114, 108, 202, 203, 20}},
    {"compass.cfg", "compass", {26, 10, 34, 110}},
    {"sails.cfg", "sails", {11, 12, 37, 16, 14, 19, 35}},
    {"dive.cfg", "dive", {13, 40, 39, 41, 107, 112, 204}},
    {"sub.cfg", "dive", {}},
    {"sail.cfg", "sails", {}},
    {"default.cfg", "power", {}},
};

std::map<std::string, double> read_set(const fs::path& p, std::string& panel) {
    const std::vector<std::string> w = words_of(p);
    std::map<std::string, double> v;
    EXPECT_EQ(w.size() % 2, 0u) << p;
    for (size_t i = 0; i + 1 < w.size(); i += 2) {
        const std::string key = lower(w[i + 1]);
        if (key == "panel_name") {
            panel = w[i];
            continue;
        }
        double d = 0;
        EXPECT_TRUE(number(w[i], d)) << p << ": " << key;
        v[key] = d;
    }
    return v;
}

// The mounted screens' window extents in their own units (x1, y1, x2, y2);
// they are drawn scaled by (scale, 0.75 scale).
const double gps_window[4] = {-0.73, -0.69, 0.73, 0.77};
const double radar_window[4] = {-0.82, -0.84, 0.73, 0.77};

TEST(PanelContent, EveryPanelCarriesItsKindsAndEveryModelLoads) {
    for (const set_file& s : sets) {
        if (s.kinds.empty())
            continue;
        SCOPED_TRACE(s.panel);
        const fs::path folder = run_dir / "panels" / s.panel;
        const mesh_data plate = load_model(folder / "panel.x");
        const std::vector<item> items = read_panel(folder / "panel.cfg");
        std::set<int> kinds;
        for (const item& it : items) {
            SCOPED_TRACE(it.name);
            const int kind = kind_of(it.name);
            kinds.insert(kind);
            EXPECT_NE(kind, 0);
            EXPECT_GT(it.scale, 0);
            // In front of the plate's face, near it, and on it.
            EXPECT_LT(it.z, 0);
            EXPECT_GT(it.z, -0.2);
            EXPECT_GT(it.x, plate.box_min.x);
            EXPECT_LT(it.x, plate.box_max.x);
            EXPECT_GT(it.y, plate.box_min.y);
            EXPECT_LT(it.y, plate.box_max.y);
            const fs::path inst = run_dir / "instruments" / it.name;
            if (kind > 200) {
                const double* w = kind == 203 ? radar_window : gps_window;
                EXPECT_GE(it.x + w[0] * it.scale, plate.box_min.x);
                EXPECT_LE(it.x + w[2] * it.scale, plate.box_max.x);
                EXPECT_GE(it.y + w[1] * 0.75 * it.scale, plate.box_min.y);
                EXPECT_LE(it.y + w[3] * 0.75 * it.scale, plate.box_max.y);
                // The window is readable: at least a quarter of the plate's height.
                EXPECT_GT((w[3] - w[1]) * 0.75 * it.scale, 0.25 * (plate.box_max.y - plate.box_min.y));
                continue;
            }
            const instrument in = read_instrument(inst / "instrument.cfg", kind);
            const mesh_data face = load_model(inst / "dial.x");
            for (size_t k = 0; k < in.needles.size(); ++k)
                load_model(inst / ("needle" + std::to_string(k) + ".x"));
            if (kind >= 101) {
                // The text box (0.2 x 0.1 round the readout point) and the
                // heading strip (0.2 x size wide, from 0.1 x size below the
                // point up to its centre mark 0.01 x size below it) lie on
                // the face.
                const double x = in.readout[0], y = in.readout[1], size = in.readout[3];
                EXPECT_GT(size, 0.8);
                const double hw = kind == 114 ? 0.1 * size : 0.1, lo = kind == 114 ? y - 0.1 * size : y - 0.05;
                const double hi = kind == 114 ? y - 0.01 * size : y + 0.05;
                EXPECT_GE(x - hw, face.box_min.x - 1e-4);
                EXPECT_LE(x + hw, face.box_max.x + 1e-4);
                EXPECT_GE(lo, face.box_min.y - 1e-4);
                EXPECT_LE(hi, face.box_max.y + 1e-4);
                EXPECT_EQ(in.colour[3], 255);
                EXPECT_GT(in.colour[0] + in.colour[1] + in.colour[2], 300);  // bright on the dark face
            }
        }
        EXPECT_EQ(kinds, s.kinds);
        // Folders of one panel are distinct.
        std::set<std::string> names;
        for (const item& it : items)
            EXPECT_TRUE(names.insert(lower(it.name)).second) << it.name;
    }
}

TEST(PanelContent, NeedlesHaveSensibleRangesAndLampsWhereTheKindLightsThem) {
    struct expect {
        const char* name;
        size_t needles;
        double in_min, in_max, out_min, out_max;  // needle 0
    };
    const double r135 = 2.35619, turn = 6.2831853;
    const expect table[] = {
        {"speed", 1, 0, 20, r135, -r135},
        {"rpm", 2, 0, 100, r135, -r135},
        {"throt", 1, -100, 100, -0.6, 0.6},
        {"dive", 3, -1, 1, -0.6, 0.6},
        {"autop", 2, 0, 1, -0.5, 0.5},
        {"anchor", 2, 0, 1, -0.5, 0.5},
        {"dock", 2, 0, 1, -0.5, 0.5},
        {"lights", 2, 0, 1, -0.5, 0.5},
        {"ballast", 1, 0, 1, r135, -r135},
        {"sink", 1, -5, 5, r135, -r135},
        {"flow", 1, -1, 1, r135, -r135},
        {"sailb", 4, 0, 1, 0, 1},
        {"sails", 4, 0, 1, 0, 1},
        {"comp", 3, 0, turn, 0, turn},
        {"hcomp", 3, 0, turn, 0, turn},
        {"ball", 2, 0, 1, 0, 1},
        {"hand", 3, 0, 1, 0, 1},
    };
    for (const expect& e : table) {
        SCOPED_TRACE(e.name);
        const fs::path folder = run_dir / "instruments" / e.name;
        const instrument in = read_instrument(folder / "instrument.cfg", kind_of(e.name));
        ASSERT_EQ(in.needles.size(), e.needles);
        const needle& n = in.needles[0];
        EXPECT_NEAR(n.in_min, e.in_min, 1e-3);
        EXPECT_NEAR(n.in_max, e.in_max, 1e-3);
        EXPECT_NEAR(n.out_min, e.out_min, 1e-3);
        EXPECT_NEAR(n.out_max, e.out_max, 1e-3);
        for (const needle& k : in.needles) {
            EXPECT_NE(k.in_min, k.in_max);  // a needle never divides by zero
            EXPECT_EQ(k.scale, 1);
        }
        // The lamps (needles 1 and up of the lamp kinds) are small quads on
        // the face, away from the pivot.
        const int kind = kind_of(e.name);
        if (kind == 2 || kind == 13 || kind == 14 || kind == 19 || kind == 35)
            for (size_t k = 1; k < in.needles.size(); ++k) {
                const mesh_data lamp = load_model(folder / ("needle" + std::to_string(k) + ".x"));
                EXPECT_LT(lamp.box_max.x - lamp.box_min.x, 0.04);
                EXPECT_LT(lamp.box_max.y - lamp.box_min.y, 0.04);
                EXPECT_GT(std::hypot(in.needles[k].x, in.needles[k].y), 0.05);
            }
    }
    // The hand compass's propeller sits on the vane's nose, the ball's drum
    // on its level pivot.
    const instrument hand = read_instrument(run_dir / "instruments" / "hand" / "instrument.cfg", 34);
    ASSERT_EQ(hand.needles.size(), 3u);
    EXPECT_EQ(hand.needles[1].z, 0);
    EXPECT_GT(hand.needles[2].z, 0.03);
}

TEST(PanelContent, SetFilesHangEachPanelBeforeTheCameraInTheLowerView) {
    // The camera's children are drawn with the near plane at 1 (in the
    // panels' units) and a vertical field of view of 1 radian.
    const double near_plane = 1.0, half_fov = 0.5;
    for (const set_file& s : sets) {
        SCOPED_TRACE(s.file);
        std::string panel;
        std::map<std::string, double> v = read_set(run_dir / "panels" / s.file, panel);
        EXPECT_EQ(panel, s.panel);
        ASSERT_TRUE(fs::exists(run_dir / "panels" / panel / "panel.cfg"));
        const mesh_data plate = load_model(run_dir / "panels" / panel / "panel.x");
        const double scale = v["panel_scale"];
        EXPECT_GT(scale, 0);
        // The panel's axes: forward d, up u, right = u x d (left-handed).
        double d[3] = {v["panel_dx"], v["panel_dy"], v["panel_dz"]}, u[3] = {v["panel_ux"], v["panel_uy"], v["panel_uz"]};
        const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        ASSERT_GT(dl, 0);
        ASSERT_GT(ul, 0);
        for (int i = 0; i < 3; ++i) {
            d[i] /= dl;
            u[i] /= ul;
        }
        EXPECT_NEAR(d[0] * u[0] + d[1] * u[1] + d[2] * u[2], 0, 1e-3);
        const double r[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
        // The face looks back at the eye, from below.
        EXPECT_GT(d[2], 0.8);
        EXPECT_LT(d[1], 0);
        double lowest = 1e9, highest = -1e9;
        for (double x : {plate.box_min.x, plate.box_max.x})
            for (double y : {plate.box_min.y, plate.box_max.y}) {
                double p[3];
                for (int i = 0; i < 3; ++i)
                    p[i] = (x * r[i] + y * u[i]) * scale;
                p[0] += v["panel_x"];
                p[1] += v["panel_y"];
                p[2] += v["panel_z"];
                EXPECT_GT(p[2], near_plane * 1.5);
                const double up = p[1] / p[2];
                lowest = std::min(lowest, up);
                highest = std::max(highest, up);
                // Within a 4:3 view's width.
                EXPECT_LT(std::fabs(p[0] / p[2]), std::tan(half_fov) * 4.0 / 3.0);
            }
        // All of it in the lower half of the view, and a good part of it.
        EXPECT_GT(lowest, -std::tan(half_fov));
        EXPECT_LT(highest, 0);
        EXPECT_GT(highest - lowest, 0.3 * std::tan(half_fov));
    }
}

TEST(PanelContent, GeneratedAgainGivesTheSameBytes) {
    testing_support::temp_dir dir;
    const std::string cmd = std::string(QX_BINARY_DIR) + "/content/generate/qx_contentgen " + dir.path();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int compared = 0;
    for (const char* top : {"panels", "instruments"})
        for (const auto& e : fs::recursive_directory_iterator(fs::path(dir.path()) / top)) {
            if (!e.is_regular_file())
                continue;
            const fs::path rel = fs::relative(e.path(), dir.path());
            EXPECT_EQ(read_all(e.path()), read_all(run_dir / rel)) << rel;
            // Small content: a face picture of a few kilobytes.
            if (rel.extension() == ".jpg") {
                EXPECT_LT(fs::file_size(e.path()), 16u * 1024u) << rel;
            }
            ++compared;
        }
    EXPECT_EQ(compared, 135);
}

}  // namespace
