/*
 * Builds the start-up catalogues of scenery and boat folders, imports elevation grids into scenery
 * folders that have no scenery.cfg yet, and writes the two overview bitmaps of a land.
 * list_sceneries reads each folder's configuration and, when present, its .hdr, derives degrees
 * per row and column and then the bounds; list_boats reduces each boat.cfg to a summary.
 * prepare_sceneries reads a header and grid into a work land, then writes map.bmp before
 * scenery.cfg. encode_map_bmp and encode_simple_bmp share one header builder and differ only in
 * palette and height mapping. Both catalogues are global arrays refilled from index 0 on each call
 * and capped at catalogue_capacity.
 */
#include "scenery/catalog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scenery/elevation.h"
#include "scenery/land.h"

// Global catalogues. Each list function resets its count before refilling, so entries past the
// count keep stale data.
scenery_entry scenery_catalogue[catalogue_capacity];
int32_t scenery_catalogue_count = 0;
boat_entry boat_catalogue[catalogue_capacity];
int32_t boat_catalogue_count = 0;

namespace {

constexpr double degrees_per_radian = 57.29578;
// Upper size limit for every text file read here (4 MiB).
constexpr size_t max_text_file = 4u << 20;

// Joins with backslashes: ("boats", "x", "boat.cfg") gives "boats\x\boat.cfg".
std::string folder_path(std::string_view folder, std::string_view name, std::string_view file) {
    std::string p(folder);
    p += '\\';
    p += name;
    p += '\\';
    p += file;
    return p;
}

// The first file (not folder) matching a pattern, or "".
std::string first_file(const std::string& folder, std::string_view pattern) {
    // Only the entry's bare name comes back, so callers join it to the folder themselves.
    for (const plat::dir_entry& e : plat::list_directory(folder + "\\" + std::string(pattern)))
        if (!e.is_directory)
            return e.name;
    return {};
}

// The sub-folders of "scenery\" or "boats\" whose names may become parts of
// paths; others are logged and left out.
std::vector<std::string> content_folders(const char* root) {
    std::vector<std::string> out;
    for (const plat::dir_entry& e : plat::list_directory(std::string(root) + "\\*")) {
        if (!e.is_directory)
            continue;
        // The limit of catalogue_name_capacity - 1 leaves room for the terminator when the name is
        // later copied into a 40-byte entry name.
        if (!plat::is_safe_name(e.name, catalogue_name_capacity - 1)) {
            log_printf("Skipped folder with an unusable name in %s", root);
            continue;
        }
        out.push_back(e.name);
    }
    return out;
}

// atof's reading of a token: its leading number, 0 when there is none.
double leading_number(std::string_view tok) {
    // std::from_chars rejects a leading '+', so it is skipped by hand; a NaN or infinite reading
    // also counts as 0.
    size_t start = 0;
    if (!tok.empty() && tok[0] == '+')
        start = 1;
    double v = 0.0;
    auto r = std::from_chars(tok.data() + start, tok.data() + tok.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0.0;
    return v;
}

// Reads the first `count` tokens of a text file; false when it cannot be
// read.
bool read_tokens(const std::string& path, size_t count, std::vector<std::string>& out) {
    // Returns true even when the file holds fewer than count tokens, so callers must check
    // out.size().
    out.clear();
    std::string text;
    if (!plat::read_file(path, text, max_text_file))
        return false;
    plat::token_reader tr(text);
    std::string tok;
    while (out.size() < count && tr.next(tok))
        out.push_back(tok);
    return true;
}

// Little-endian writes: put32(s, 10, 1078) stores 0x36, 0x04, 0, 0.
void put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, size_t at, uint32_t v) {
    put16(s, at, v & 0xffff);
    put16(s, at + 2, v >> 16);
}

// The 1078 bytes before the pixels of a 1024 x 1024 8-bit map; the palette
// is given as red, green, blue per entry.
std::string map_bmp_headers(const uint8_t (&rgb)[256][3]) {
    // 14-byte file header, 40-byte info header, then 256 four-byte palette entries: 14 + 40 + 1024
    // = 1078. The positive height of 1024 makes the rows bottom-up, and the fourth byte of each
    // palette entry stays zero from the initial fill.
    std::string s(map_bmp_pixel_offset, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 2, map_bmp_file_size);
    put32(s, 10, map_bmp_pixel_offset);
    put32(s, 14, 40);
    put32(s, 18, 1024);
    put32(s, 22, 1024);
    put16(s, 26, 1);
    put16(s, 28, 8);
    put32(s, 30, 0);
    put32(s, 34, 1048576);
    for (int i = 0; i < 256; ++i) {
        // BMP palettes are stored blue, green, red, so the channels are swapped here.
        s[54 + 4 * i] = static_cast<char>(rgb[i][2]);
        s[54 + 4 * i + 1] = static_cast<char>(rgb[i][1]);
        s[54 + 4 * i + 2] = static_cast<char>(rgb[i][0]);
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- sceneries

void scenery_entry::compute_bounds() {
    // Bounds grow east with columns and shrink with rows in the negated y: with south_coord 10,
    // deg_per_row 0.001 and rows 0..1024, upper is -10 and lower is -11.024.
    west_bound = first_column * deg_per_column + east_coord;
    east_bound = end_column * deg_per_column + east_coord;
    upper_bound = -south_coord - first_row * deg_per_row;
    lower_bound = -south_coord - end_row * deg_per_row;
}

bool scenery_entry::contains(float longitude, float latitude) const {
    // Strict comparisons: a point exactly on a border, or a NaN coordinate, is outside.
    return west_bound < longitude && longitude < east_bound && lower_bound < -latitude && -latitude < upper_bound;
}

int32_t find_scenery_entry(std::string_view name) {
    // Clamped so a bad count never reads past the array.
    int32_t count = std::clamp(scenery_catalogue_count, 0, catalogue_capacity);
    for (int32_t k = 0; k < count; ++k)
        if (name == std::string_view(scenery_catalogue[k].name, strnlen(scenery_catalogue[k].name, catalogue_name_capacity)))
            return k;
    return -1;
}

float column_cosine(float mid_latitude_degrees) {
    const float c = std::cos(mid_latitude_degrees / static_cast<float>(degrees_per_radian));
    return c >= 0.1f ? c : 0.1f;  // also when the latitude is not a number
}

void list_sceneries() {
    // Reset first; folders whose config cannot be read are skipped and leave no entry.
    scenery_catalogue_count = 0;
    for (const std::string& name : content_folders("scenery")) {
        if (scenery_catalogue_count >= catalogue_capacity)
            break;
        scenery_config cfg;
        if (!read_scenery_config(name, cfg))
            continue;
        scenery_entry e;
        plat::copy_bounded(e.name, name);
        // Rows are land_size metres tall in degrees; the cosine is taken at the grid's middle row
        // (512 of 1024). With deg_per_row 0.001 and south_coord 40 the mid latitude is 40.512, the
        // cosine about 0.76, and a column about 0.00132 degrees wide.
        e.deg_per_row = cfg.land_size / metres_per_degree;
        const float c = column_cosine(e.deg_per_row * 512.0f + cfg.south_coord);
        e.deg_per_column = e.deg_per_row / c;
        e.east_coord = cfg.east_coord;
        e.south_coord = cfg.south_coord;
        e.first_column = 0;
        e.first_row = 0;
        e.end_column = 1024;
        e.end_row = 1024;

        // An imported grid narrower than it is tall covers fewer columns.
        std::string folder = "scenery\\" + name;
        std::string hdr = first_file(folder, "*.hdr");
        std::vector<std::string> tokens;
        // Needs at least 27 tokens. Tokens 23 and 26 scale the column count: with c 0.76 and q / p
        // 0.5 the grid ends at column 389 (389.1 truncated). A missing or unparsable header keeps
        // all 1024 columns.
        if (!hdr.empty() && read_tokens(folder + "\\" + hdr, 27, tokens) && tokens.size() >= 27) {
            double p = 0.0, q = 0.0;
            if (plat::parse_f64(tokens[23], p) && plat::parse_f64(tokens[26], q) && p != 0.0 && q != 0.0) {
                double cols = std::clamp(c * 1024.0 * q / p, 0.0, 1024.0);
                e.end_column = static_cast<int32_t>(cols);
            }
        }
        e.compute_bounds();
        scenery_catalogue[scenery_catalogue_count++] = e;
    }
}

// ---------------------------------------------------------------- boats

void summarise_boat_config(std::string_view text, boat_entry& entry) {
    // Defaults: sails and engine on, elevator and flight off, numbers 0. The text is read as
    // value-then-key pairs, at most boat_summary_pairs of them, stopping at the first incomplete
    // pair.
    entry.kind_flags = boat_has_sails | boat_has_engine;
    entry.length = 0.0f;
    entry.mass = 0.0f;
    entry.motor_power = 0.0f;
    float sailb = 0.0f, sails = 0.0f;
    plat::token_reader tr(text);
    std::string value_tok, key;
    for (int pair = 0; pair < boat_summary_pairs; ++pair) {
        if (!tr.next(value_tok) || !tr.next(key))
            break;
        // Clamped to about the float range so the conversion stays finite.
        float v = static_cast<float>(std::clamp(leading_number(value_tok), -3.0e38, 3.0e38));
        // Flag keys only ever clear or set their bit, so a repeated has_sails 1 cannot restore a
        // sail bit an earlier has_sails 0 cleared; numeric keys keep their last value.
        if (key == "has_sails") {
            if (v == 0.0f)
                entry.kind_flags &= ~boat_has_sails;
        } else if (key == "has_engine") {
            if (v == 0.0f)
                entry.kind_flags &= ~boat_has_engine;
        } else if (key == "has_elevator") {
            if (v != 0.0f)
                entry.kind_flags |= boat_has_elevator;
        } else if (key == "can_fly") {
            if (v != 0.0f)
                entry.kind_flags |= boat_can_fly;
        } else if (key == "boat_length" || key == "boat_lenght") {
            entry.length = v;
        } else if (key == "mass") {
            entry.mass = v;
        } else if (key == "motor_hp") {
            entry.motor_power = v;
        } else if (plat::iequals(key, "sur_sailb")) {
            sailb = v;
        } else if (plat::iequals(key, "sur_sails")) {
            sails = v;
        }
    }
    // Sails are dropped when both sail surfaces are at most 1, even if has_sails was nonzero: "0.5
    // sur_sailb 0 sur_sails" clears the bit.
    if (sailb <= 1.0f && sails <= 1.0f)
        entry.kind_flags &= ~boat_has_sails;
}

void list_boats() {
    boat_catalogue_count = 0;
    for (const std::string& name : content_folders("boats")) {
        if (boat_catalogue_count >= catalogue_capacity)
            break;
        std::string text;
        // A boat folder without a readable boat.cfg gets no entry.
        if (!plat::read_file(folder_path("boats", name, "boat.cfg"), text, max_text_file))
            continue;
        boat_entry e;
        plat::copy_bounded(e.name, name);
        summarise_boat_config(text, e);
        boat_catalogue[boat_catalogue_count++] = e;
    }
}

// ---------------------------------------------------------------- import

bool read_elevation_header(const char* bin_path, const char* hdr_path, land& l) {
    std::string text;
    if (!plat::read_file(hdr_path, text, max_text_file)) {
        log_printf("Failed to load %s", hdr_path);
        return false;
    }
    elevation_header h;
    std::string error;
    if (!parse_elevation_header(text, h, error)) {
        log_printf("Elevation header %s: %s", hdr_path, error.c_str());
        return false;
    }
    std::string raw;
    // The read limit is one byte above the grid size the header gives.
    if (!plat::read_file(bin_path, raw, h.grid_bytes() + 1)) {
        log_printf("Failed to load %s", bin_path);
        return false;
    }
    // Everything is read: from here on the land takes the new grid.
    float max_height = l.max_height;
    // Works on a copy of max_height, and the geometry fields below are set only after resampling
    // succeeds.
    if (!resample_elevation(h, raw, l.heights, max_height, error)) {
        log_printf("Elevation grid %s: %s", bin_path, error.c_str());
        return false;
    }
    l.k_alt = static_cast<float>(h.k_alt);
    l.south_coord = static_cast<float>(h.south_coord);
    l.land_size = static_cast<float>(h.land_size);
    l.east_coord = static_cast<float>(h.east_coord);
    l.max_height = max_height;
    return true;
}

std::string encode_map_bmp(const land& l) {
    uint8_t rgb[256][3];
    for (int i = 0; i < 256; ++i) {
        // Only blue starts at 0; every branch sets red and green. Index 0 is (0, 191, 255); 1..63
        // raise green from 192 to 254; 64..95 raise red from 7 to 255 while green falls from 254
        // to 223; 96..127 lower green to 191; 128..159 raise it to 223; 160..255 lower it from 224
        // to 129.
        int red, green, blue = 0;
        if (i == 0) {
            red = 0;
            green = 191;
            blue = 255;
        } else if (i < 64) {
            red = 0;
            green = i + 191;
        } else if (i < 96) {
            red = (i - 63) * 8 - 1;
            green = 318 - i;
        } else if (i < 128) {
            red = 255;
            green = 318 - i;
        } else if (i < 160) {
            red = 255;
            green = i + 64;
        } else {
            red = 255;
            green = 384 - i;
        }
        rgb[i][0] = static_cast<uint8_t>(red & 0xff);
        rgb[i][1] = static_cast<uint8_t>(green & 0xff);
        rgb[i][2] = static_cast<uint8_t>(blue & 0xff);
    }
    std::string s = map_bmp_headers(rgb);
    s.resize(map_bmp_file_size);
    for (size_t p = 0; p < static_cast<size_t>(land_grid_cells); ++p) {
        // Index = height / k_alt with negatives clamped to 0: 500 m with k_alt 4 gives 125.
        // Anything above 255 or NaN (including 0 / 0 when k_alt is 0) becomes 255. Grid row 0
        // lands on the image's bottom line.
        double q = std::max(static_cast<double>(l.heights[p]), 0.0) / l.k_alt;
        uint8_t px = !(q <= 255.0) ? 255 : static_cast<uint8_t>(q);
        s[map_bmp_pixel_offset + p] = static_cast<char>(px);
    }
    return s;
}

bool write_elevation_config(const char* map_path, const char* config_path, const land& l) {
    // A non-null message means the geometry is rejected, and nothing is written.
    if (const char* fault = scenery_geometry_fault(l.land_size, l.k_alt, l.east_coord, l.south_coord)) {
        log_printf("%s not written: %s", config_path, fault);
        return false;
    }
    // The map goes first; if scenery.cfg then fails, map.bmp has already been written.
    if (!plat::write_file_atomic(map_path, encode_map_bmp(l))) {
        log_printf("Failed to write %s", map_path);
        return false;
    }
    std::string cfg;
    // Each setting line is value, tab, key; the "@" line ends the settings and a description line
    // follows.
    cfg += "0\twaves_num\n";
    cfg += "4\tlands_num\n";
    cfg += plat::format_g(l.land_size) + "\tland_size\n";
    cfg += plat::format_g(l.k_alt) + "\tk_alt\n";
    cfg += plat::format_g(l.east_coord) + "\teast_coord\n";
    cfg += plat::format_g(l.south_coord) + "\tsouth_coord\n";
    cfg += "@\n";
    cfg += "This is a digital elevation scenery of the area\n";
    if (!plat::write_file_atomic(config_path, cfg)) {
        log_printf("Failed to write %s", config_path);
        return false;
    }
    return true;
}

// Skips folders that already have scenery.cfg or lack a .hdr or .bin. The same work land is
// overwritten by each import, and a failed config write is only logged inside
// write_elevation_config.
void prepare_sceneries(land& work) {
    for (const std::string& name : content_folders("scenery")) {
        if (plat::file_exists(folder_path("scenery", name, "scenery.cfg")))
            continue;
        std::string folder = "scenery\\" + name;
        std::string hdr = first_file(folder, "*.hdr");
        std::string bin = first_file(folder, "*.bin");
        if (hdr.empty() || bin.empty())
            continue;
        // The overview map is written again on the next load.
        plat::delete_file(folder_path("scenery", name, "simple.bmp"));
        std::string hdr_path = folder + "\\" + hdr;
        std::string bin_path = folder + "\\" + bin;
        if (!read_elevation_header(bin_path.c_str(), hdr_path.c_str(), work)) {
            log_printf("Elevation data of %s not imported", folder.c_str());
            continue;
        }
        std::string map_path = folder_path("scenery", name, "map.bmp");
        std::string cfg_path = folder_path("scenery", name, "scenery.cfg");
        write_elevation_config(map_path.c_str(), cfg_path.c_str(), work);
    }
}

void prepare_sceneries() {
    // The scene's land is the natural work area; start-up runs before the
    // scene exists, so a land of our own is made, and only when a folder is
    // waiting to be imported.
    bool pending = false;
    // Repeats the folder tests of the overload so the land is allocated only when some folder will
    // actually be imported.
    for (const std::string& name : content_folders("scenery")) {
        if (plat::file_exists(folder_path("scenery", name, "scenery.cfg")))
            continue;
        std::string folder = "scenery\\" + name;
        if (!first_file(folder, "*.hdr").empty() && !first_file(folder, "*.bin").empty()) {
            pending = true;
            break;
        }
    }
    if (!pending)
        return;
    auto work = std::make_unique<land>();
    prepare_sceneries(*work);
}

// ---------------------------------------------------------------- simple.bmp

std::string encode_simple_bmp(const land& l) {
    uint8_t rgb[256][3];
    // Water half: t = sqrt(i / 64) capped at 1, so index 0 is (127, 225, 255), index 16 is (191,
    // 240, 255), and 64 and up are white.
    for (int i = 0; i < 128; ++i) {
        double t = std::min(std::sqrt(i / 64.0), 1.0);
        rgb[i][0] = static_cast<uint8_t>(127.0 * (1.0 - t) + 255.0 * t);
        rgb[i][1] = static_cast<uint8_t>(225.0 * (1.0 - t) + 255.0 * t);
        rgb[i][2] = 255;
    }
    // Land half blends two colours: k = 1 gives (218, 210, 146) and k = 127 gives (190, 127, 0).
    for (int k = 0; k < 128; ++k) {
        double a = (127 - k) / 127.0;
        double b = (k - 1) / 127.0;
        rgb[128 + k][0] = static_cast<uint8_t>(220.0 * a + 192.0 * b);
        rgb[128 + k][1] = static_cast<uint8_t>(212.0 * a + 128.0 * b);
        rgb[128 + k][2] = static_cast<uint8_t>(148.0 * a);
    }
    std::string s = map_bmp_headers(rgb);
    s.resize(map_bmp_file_size);
    // At most -1 and at least 1, so neither division can be by zero.
    const double lo = std::min(static_cast<double>(l.min_height), -1.0);
    const double hi = std::max(static_cast<double>(l.max_height), 1.0);
    for (size_t p = 0; p < static_cast<size_t>(land_grid_cells); ++p) {
        double h = l.heights[p];
        // Heights beyond the recorded extremes (the deep border ring) keep
        // to their half of the palette.
        int px = 0;
        // Depths scale into 0..127 and heights into 128..255: -50 with lo -100 gives 63; 200 with
        // hi 400 gives 191. A NaN height fails both tests and stays 0.
        if (h <= 0.0)
            px = static_cast<int>(std::min(h * 127.0 / lo, 127.0));
        else if (h > 0.0)
            px = static_cast<int>(std::min(h * 127.0 / hi + 128.0, 255.0));
        s[map_bmp_pixel_offset + p] = static_cast<char>(px);
    }
    return s;
}

bool write_simple_map(const land& l) {
    // Needs a loaded scenery; otherwise nothing is written.
    if (!scenery_found || current_scenery[0] == '\0')
        return false;
    std::string path = folder_path("scenery", current_scenery, "simple.bmp");
    if (!plat::write_file_atomic(path, encode_simple_bmp(l))) {
        log_printf("Failed to write %s", path.c_str());
        return false;
    }
    return true;
}
