/*
 * Loads and serves the land: it reads a scenery's scenery.cfg and its 8-bit BMP maps into the 1024
 * x 1024 height, object, mark and texture grids, derives normals from the heights, answers height
 * queries, and finds model and sound files. read_config sets the geometry and publishes it to the
 * world state before load_textures, which runs the elevation. set_origin picks the narrowest
 * catalogue entry holding the view's centre; when that is another scenery, it reloads the land
 * behind the busy display, and shift_world then moves the registered frames and boats by the
 * fractional remainder. The gust noise values, current_scenery, scenery_found and
 * current_scenery_index are globals shared with other code.
 */
#include "scenery/land.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/options.h"
#include "graphics/frame.h"
#include "platform/crand.h"
#include "platform/files.h"
#include "platform/text.h"
#include "state/map_geometry.h"
#include "state/route.h"
#include "state/world_link.h"
#include "scenery/catalog.h"

// Filled by fill_gust_noise_table from each land's constructor.
float gust_noise_table[gust_noise_size];
float gust_rate = 0.0f;
float gust_direction_amplitude = 0.0f;
float gust_speed_amplitude = 0.0f;

// The loaded scenery's folder name; an empty string means the open sea, where the file lookups
// skip the scenery folder.
char current_scenery[scenery_name_capacity] = "";
// Set to 1 only by read_config after the scenery.cfg has been read and the scenery found in the
// catalogue; apply_defaults sets it back to 0.
uint8_t scenery_found = 0;
// Index into scenery_catalogue of the loaded scenery, or -1.
int32_t current_scenery_index = -1;

namespace {

// Degrees per cell on the open sea, used for both rows and columns.
constexpr float default_deg_per_cell = default_land_size / metres_per_degree;
// Largest file a map picture may be (a full map is about 1 MB).
constexpr size_t max_bmp_file = 16u << 20;
// Largest scenery.cfg that read_scenery_config will read.
constexpr size_t max_config_file = 1u << 20;

// Paths use backslashes: scenery_path("bay", "map.bmp") gives scenery\bay\map.bmp.
std::string scenery_path(std::string_view scenery, std::string_view file) {
    std::string p = "scenery\\";
    p += scenery;
    p += '\\';
    p += file;
    return p;
}

// Little-endian readers with no bounds check; decode_bmp8 checks for at least 54 bytes before
// reading offsets up to 31.
uint32_t le32(std::string_view d, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}
uint16_t le16(std::string_view d, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}

// A grid cell index from a computed coordinate, kept within int range.
int32_t truncate_to_cell(double v) {
    // The !(v > -1e9) form also sends NaN to the low bound.
    if (!(v > -1e9))
        return -1000000000;
    if (v > 1e9)
        return 1000000000;
    return static_cast<int32_t>(v);
}

// Whether the path names an existing file or folder.
bool path_exists(const std::string& p) { return plat::file_exists(p) || plat::directory_exists(p); }

// Replaces name with the first candidate that exists. An existing path
// that does not fit the caller's buffer ends the search (a later candidate
// would be another file).
bool resolve_candidates(const std::vector<std::string>& candidates, char* name, size_t capacity) {
    // The candidates are tried in order, so an earlier folder takes precedence over a later one.
    for (const std::string& candidate : candidates) {
        if (!path_exists(candidate))
            continue;
        // The + 1 leaves room for the terminating zero.
        if (candidate.size() + 1 > capacity) {
            log_printf("Path too long for its buffer: %s", candidate.c_str());
            return false;
        }
        plat::copy_bounded(name, capacity, candidate);
        return true;
    }
    return false;
}

// Names handed to the lookups come from scenery and boat files: they may
// name a sub-folder, but never climb out of the content folders.
bool acceptable_file_name(std::string_view n) { return plat::is_content_path(n); }

}  // namespace

void fill_gust_noise_table() {
    gust_noise_table[0] = 0.0f;
    // Raw noise first: (1 - 2r/32767) * 4 maps r = 0 to 4 and r = 32767 to -4.
    for (int k = 1; k < gust_noise_size; ++k)
        gust_noise_table[k] = (1.0f - 2.0f * static_cast<float>(crt::rand()) / 32767.0f) * 4.0f;
    // Two in-place low-pass passes follow, each blending an entry with the already smoothed entry
    // before it (keeping 10%, then 20%, of the new value), so neighbouring entries change slowly;
    // entry 0 stays 0.
    for (int k = 1; k < gust_noise_size; ++k)
        gust_noise_table[k] = gust_noise_table[k - 1] * 0.9f + gust_noise_table[k] * 0.1f;
    for (int k = 1; k < gust_noise_size; ++k)
        gust_noise_table[k] = gust_noise_table[k - 1] * 0.8f + gust_noise_table[k] * 0.2f;
}

// ---------------------------------------------------------------- scenery.cfg

bool parse_scenery_config(std::string_view text, scenery_config& out) {
    // The file holds six numbers, each followed by a key word, then an optional "@" line and the
    // description.
    plat::token_reader tr(text);
    double values[6];
    std::string tok;
    for (int i = 0; i < 6; ++i) {
        if (!tr.next(tok)) {
            log_printf("scenery.cfg: value %d is missing", i + 1);
            return false;
        }
        if (!plat::parse_f64(tok, values[i])) {
            log_printf("scenery.cfg: value %d is not a number: %.40s", i + 1, tok.c_str());
            return false;
        }
        // The key word after the value is ignored; a file that ends right
        // after its sixth value is still complete.
        if (!tr.next(tok) && i < 5) {
            log_printf("scenery.cfg: value %d is missing", i + 2);
            return false;
        }
    }
    // The geometry is checked on the doubles before they are narrowed to floats.
    if (const char* fault = scenery_geometry_fault(values[2], values[3], values[4], values[5])) {
        log_printf("scenery.cfg: %s", fault);
        return false;
    }
    scenery_config c;
    // Values are clamped before the casts so they stay in range: a waves count of 1e12 becomes
    // 1e9, and a lands count above max_land_textures becomes that limit.
    c.waves_num = static_cast<int32_t>(std::clamp(values[0], -1e9, 1e9));
    c.lands_num = static_cast<int32_t>(std::clamp(values[1], 0.0, static_cast<double>(max_land_textures)));
    c.land_size = static_cast<float>(values[2]);
    c.k_alt = static_cast<float>(values[3]);
    c.east_coord = static_cast<float>(values[4]);
    c.south_coord = static_cast<float>(values[5]);

    // The description: everything after the first line holding only "@".
    size_t pos = 0;
    // Each line is trimmed of spaces, tabs and a trailing CR, so " @ \r" also counts as the marker
    // line.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        pos = end + 1;
        if (line == "@") {
            std::string_view rest = pos < text.size() ? text.substr(pos) : std::string_view();
            // The description keeps its line feeds but drops CRs, and stops at
            // scenery_description_capacity - 1 characters.
            for (char ch : rest) {
                if (c.description.size() + 1 >= scenery_description_capacity)
                    break;
                if (ch != '\r')
                    c.description += ch;
            }
            break;
        }
    }
    out = std::move(c);
    return true;
}

bool read_scenery_config(std::string_view name, scenery_config& out) {
    // A name that plat::is_safe_name refuses, given the name capacity less one, is logged and
    // refused before any path is built.
    if (!plat::is_safe_name(name, scenery_name_capacity - 1)) {
        log_printf("Bad scenery name: %.40s", std::string(name).c_str());
        return false;
    }
    std::string path = scenery_path(name, "scenery.cfg");
    // A missing file fails without a log entry; read_config then works out which part is missing.
    if (!plat::file_exists(path))
        return false;
    std::string text;
    if (!plat::read_file(path, text, max_config_file)) {
        log_printf("Failed to load %s", path.c_str());
        return false;
    }
    if (!parse_scenery_config(text, out)) {
        log_printf("Failed to load %s", path.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- 8-bit BMP

bool decode_bmp8(std::string_view d, uint8_t* grid, std::string& error) {
    // 54 bytes are the 14-byte file header plus the 40-byte information header.
    if (d.size() < 54) {
        error = "shorter than its headers";
        return false;
    }
    if (d[0] != 'B' || d[1] != 'M') {
        error = "not a BMP file";
        return false;
    }
    // Standard BMP offsets: 10 pixel data, 14 header size, 18 width, 22 height, 28 bits per pixel,
    // 30 compression. A negative (top-down) height fails the rows <= 0 test.
    uint32_t offset = le32(d, 10);
    uint32_t info_size = le32(d, 14);
    int32_t width = static_cast<int32_t>(le32(d, 18));
    int32_t rows = static_cast<int32_t>(le32(d, 22));
    uint16_t bits = le16(d, 28);
    uint32_t compression = le32(d, 30);
    if (info_size < 40) {
        error = "unknown information header";
        return false;
    }
    if (bits != 8) {
        error = "not an 8-bit picture";
        return false;
    }
    if (compression != 0) {
        error = "compressed picture";
        return false;
    }
    // Each picture row must fit a grid row of land_grid_size bytes, and the picture must have no
    // more rows than the grid.
    if (width <= 0 || rows <= 0 || width > land_grid_size || rows > land_grid_size) {
        error = "picture size out of range";
        return false;
    }
    if (offset < 14 + info_size) {
        error = "pixel data inside the headers";
        return false;
    }
    // Rows are stored padded to four bytes.
    uint64_t stride = (static_cast<uint64_t>(width) + 3) & ~uint64_t(3);
    // The last row needs only width bytes, not a full stride. For width 1023 and 1024 rows: stride
    // 1024 and needed = offset + 1024 * 1023 + 1023.
    uint64_t needed = offset + stride * static_cast<uint64_t>(rows - 1) + static_cast<uint64_t>(width);
    if (needed > d.size()) {
        error = "shorter than its headers say";
        return false;
    }
    // Rows are copied in stored order, so grid row 0 gets the first stored row, which in a
    // bottom-up BMP is the picture's bottom line. Grid bytes outside the picture keep their
    // values.
    for (int32_t k = 0; k < rows; ++k)
        std::memcpy(grid + static_cast<size_t>(k) * land_grid_size, d.data() + offset + stride * k, static_cast<size_t>(width));
    return true;
}

bool read_bmp8(const char* path, uint8_t* grid) {
    // A missing file fails silently; load_elevation clears the grids beforehand, so they stay 0.
    if (!plat::file_exists(path))
        return false;
    std::string data;
    if (!plat::read_file(path, data, max_bmp_file)) {
        log_printf("Failed to load %s", path);
        return false;
    }
    std::string error;
    if (!decode_bmp8(data, grid, error)) {
        log_printf("Failed to load %s: %s", path, error.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- file lookup

bool find_model_file(char* name, size_t capacity) {
    if (capacity == 0)
        return false;
    // strnlen bounds the name in case it is not terminated within capacity.
    std::string n(name, strnlen(name, capacity));
    if (!acceptable_file_name(n))
        return false;
    std::vector<std::string> candidates;
    // The scenery folder comes before models; each name is tried as given and with "x" appended.
    if (current_scenery[0] != '\0') {
        candidates.push_back(scenery_path(current_scenery, n));
        candidates.push_back(scenery_path(current_scenery, n) + "x");
    }
    candidates.push_back("models\\" + n);
    candidates.push_back("models\\" + n + "x");
    return resolve_candidates(candidates, name, capacity);
}

namespace {
// Lower-case copies make the listed lookups ignore case.
std::string lower_case(std::string_view n) {
    std::string out(n);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Each folder is listed once and sorted so that listed() can binary search.
std::vector<std::string> listed_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const plat::dir_entry& e : plat::list_directory(folder + "*"))
        names.push_back(lower_case(e.name));
    std::sort(names.begin(), names.end());
    return names;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::binary_search(names.begin(), names.end(), lower_case(name));
}
}  // namespace

// The folders are listed at construction, for the scenery current at that moment; files added
// afterwards are not seen by find.
model_file_index::model_file_index() {
    if (current_scenery[0] != '\0') {
        scenery_folder_ = scenery_path(current_scenery, "");
        scenery_names_ = listed_names(scenery_folder_);
    }
    model_names_ = listed_names("models\\");
}

bool model_file_index::find(char* name, size_t capacity) const {
    if (capacity == 0)
        return false;
    std::string n(name, strnlen(name, capacity));
    if (!acceptable_file_name(n))
        return false;
    // The listings cover only each folder's top level, so names with a folder part go through
    // find_model_file's existence checks instead.
    if (n.find_first_of("/\\") != std::string::npos)
        return find_model_file(name, capacity);
    std::vector<std::string> candidates;
    if (!scenery_folder_.empty()) {
        if (listed(scenery_names_, n))
            candidates.push_back(scenery_folder_ + n);
        if (listed(scenery_names_, n + "x"))
            candidates.push_back(scenery_folder_ + n + "x");
    }
    if (listed(model_names_, n))
        candidates.push_back("models\\" + n);
    if (listed(model_names_, n + "x"))
        candidates.push_back("models\\" + n + "x");
    // The listed candidates exist; resolve_candidates keeps the first and
    // checks that it fits.
    return resolve_candidates(candidates, name, capacity);
}

// The scenery folder comes first, then sounds; unlike models, no "x" variant is tried.
bool find_sound_file(char* name, size_t capacity) {
    if (capacity == 0)
        return false;
    std::string n(name, strnlen(name, capacity));
    if (!acceptable_file_name(n))
        return false;
    std::vector<std::string> candidates;
    if (current_scenery[0] != '\0')
        candidates.push_back(scenery_path(current_scenery, n));
    candidates.push_back("sounds\\" + n);
    return resolve_candidates(candidates, name, capacity);
}

// ---------------------------------------------------------------- land

land::land()
    : object_grid(land_grid_cells),
      mark_grid(land_grid_cells),
      texture_grid(land_grid_cells),
      heights(land_grid_cells),
      normals(3 * static_cast<size_t>(land_grid_cells)),
      window_land_index(static_cast<size_t>(max_window) * max_window, 0),
      window_cell_texture(static_cast<size_t>(max_window) * max_window, 0),
      tile_ids(static_cast<size_t>(max_window) * max_window, 0),
      light_ids(static_cast<size_t>(max_window) * max_window, 0) {
    fill_gust_noise_table();
    // The terrain mesh reads the land's own texture tables.
    terrain_mesh.land_textures = land_textures;
    terrain_mesh.cell_textures = cell_textures;
    land_material.diffuse = land_material.ambient = gfx::color_value{1, 1, 1, 1};
    second_material = land_material;
}

land::~land() {
    // The objects are released before the terrain mesh.
    release_objects();
    terrain_mesh.release();
}

// Open-sea geometry: one metre per height step, origin 0,0, default cells; the catalogue index is
// cleared and the result published.
void land::apply_defaults() {
    k_alt = 1.0f;
    east_coord = 0.0f;
    south_coord = 0.0f;
    land_size = default_land_size;
    cos_mid_latitude = 1.0f;
    deg_per_column = default_deg_per_cell;
    deg_per_row = default_deg_per_cell;
    scenery_found = 0;
    current_scenery_index = -1;
    publish_map_geometry();
}

void land::publish_map_geometry() const {
    // The world state's chart conversions follow the loaded scenery before
    // anything of it is read (the chart's ports, the object list).
    map_cell_size = land_size;
    chart_origin_x = east_coord;
    chart_origin_y = south_coord;
    chart_scale_x = deg_per_column;
    chart_scale_y = deg_per_row;
    longitude_scale = cos_mid_latitude;
}

bool land::read_config(std::string* problem) {
    // Every failure resets the geometry to the open sea; problem is left empty when no scenery is
    // named.
    auto fail = [&](const char* what) {
        if (problem)
            *problem = what;
        apply_defaults();
        return false;
    };
    if (current_scenery[0] == '\0')
        return fail("");
    scenery_config cfg;
    if (!read_scenery_config(current_scenery, cfg)) {
        // After a failed read, the folder and then the file are checked to say which part failed.
        if (!plat::directory_exists(std::string("scenery\\") + current_scenery))
            return fail("its folder is missing");
        if (!plat::file_exists(scenery_path(current_scenery, "scenery.cfg")))
            return fail("scenery.cfg is missing");
        return fail("scenery.cfg cannot be read");
    }
    lands_num = cfg.lands_num;
    land_size = cfg.land_size;
    k_alt = cfg.k_alt;
    east_coord = cfg.east_coord;
    south_coord = cfg.south_coord;
    // Degrees of latitude per row follow from the cell size in metres.
    deg_per_row = land_size / metres_per_degree;
    // The catalogue's rule: columns widen with the latitude, at most ten
    // times a row.
    cos_mid_latitude = column_cosine(deg_per_row * 512.0f + south_coord);
    // For example, a cosine of 0.5 makes each column span twice a row's degrees.
    deg_per_column = deg_per_row / cos_mid_latitude;
    publish_map_geometry();

    // The geometry is already published; if the name is missing from the catalogue, fail resets it
    // to the defaults.
    int32_t index = find_scenery_entry(current_scenery);
    if (index < 0)
        return fail("it is not in the scenery list");
    scenery_found = 1;
    current_scenery_index = index;
    return true;
}

void land::load_elevation() {
    // Without a scenery all cells are deep water at -land_size.
    std::fill(object_grid.begin(), object_grid.end(), 0);
    std::fill(mark_grid.begin(), mark_grid.end(), 0);
    std::fill(texture_grid.begin(), texture_grid.end(), 0);
    if (!scenery_found) {
        std::fill(heights.begin(), heights.end(), -land_size);
        compute_normals();
        setup_lod();
        return;
    }
    read_bmp8(scenery_path(current_scenery, "map.bmp").c_str(), object_grid.data());
    // map.bmp goes into object_grid and depth.bmp into mark_grid only as scratch space for the
    // height rule below.
    bool have_depth = read_bmp8(scenery_path(current_scenery, "depth.bmp").c_str(), mark_grid.data());

    min_height = 0.0f;
    max_height = 0.0f;
    for (size_t p = 0; p < heights.size(); ++p) {
        uint8_t m = object_grid[p];
        float h;
        // Land above 0 comes from map.bmp, water from depth.bmp, and deep water otherwise. With
        // k_alt = 2, a map value of 5 gives 10 m; a map value of 0 with depth 10 gives -20 m.
        if (m > 0)
            h = m * k_alt;
        else if (have_depth)
            h = -(mark_grid[p] * k_alt);
        else
            h = -land_size;
        heights[p] = h;
        min_height = std::min(min_height, h);
        max_height = std::max(max_height, h);
    }

    // The scratch grids are cleared, then hold the real texture and object maps.
    std::fill(object_grid.begin(), object_grid.end(), 0);
    std::fill(mark_grid.begin(), mark_grid.end(), 0);
    read_bmp8(scenery_path(current_scenery, "txt.bmp").c_str(), texture_grid.data());
    read_bmp8(scenery_path(current_scenery, "obj.bmp").c_str(), object_grid.data());
    // Cells whose custom texture did not load draw with their land texture
    // (a slot that did not load a custom texture may hold a blend).
    for (uint8_t& t : texture_grid)
        if (t != 0 && slot_kinds[t] != 2)
            t = 0;
    // Normals need the final heights, and the level of detail comes after them.
    load_objects_list();
    compute_normals();
    setup_lod();
}

void land::compute_normals() {
    // normals holds three planes of land_grid_cells floats: x, then y, then z.
    const size_t n = land_grid_size;
    float* nx = normals.data();
    float* ny = nx + land_grid_cells;
    float* nz = ny + land_grid_cells;
    const float s2 = land_size * land_size;
    for (size_t r = 0; r < n; ++r) {
        // The next row and column wrap at the far edge; the ring pass below overwrites those edge
        // cells anyway.
        size_t r1 = (r + 1) % n;
        for (size_t c = 0; c < n; ++c) {
            size_t c1 = (c + 1) % n;
            float h = heights[r * n + c];
            float dx = h - heights[r * n + c1];
            float dz = h - heights[r1 * n + c];
            // The normal is (dx, land_size, dz) normalised. For h = 10, a right neighbour at 4,
            // the row below level and land_size 50: dx = 6, dz = 0, len = 50.36, so nx is about
            // 0.119 and ny about 0.993.
            float len = std::sqrt(s2 + dx * dx + dz * dz);
            nx[r * n + c] = dx / len;
            ny[r * n + c] = land_size / len;
            nz[r * n + c] = dz / len;
        }
    }
    // The outermost ring is always deep water.
    auto ring = [&](size_t p) {
        heights[p] = -land_size;
        nx[p] = 0.0f;
        ny[p] = 1.0f;
        nz[p] = 0.0f;
    };
    for (size_t k = 0; k < n; ++k) {
        ring(k);
        ring((n - 1) * n + k);
        ring(k * n);
        ring(k * n + n - 1);
    }
}

// Row first, then column. Anything outside 0..1022, NaN included, reads as deep water, so i + 1
// and j + 1 stay inside the grid.
float land::grid_height(float v, float u) const {
    if (!(u >= 0.0f && u <= 1022.0f && v >= 0.0f && v <= 1022.0f))
        return -land_size;
    int i = static_cast<int>(std::floor(u));
    int j = static_cast<int>(std::floor(v));
    float fx = u - i;
    float fz = v - j;
    // Within 0.01 of a row line, the height is a linear blend along that row.
    if (fz < 0.01f)
        return height(j, i) + (height(j, i + 1) - height(j, i)) * fx;
    if (fz > 0.99f)
        return height(j + 1, i) + (height(j + 1, i + 1) - height(j + 1, i)) * fx;
    // Two triangles split along the diagonal from (j, i+1) to (j+1, i); d is
    // the diagonal's height at row fz.
    float d = height(j, i + 1) + (height(j + 1, i) - height(j, i + 1)) * fz;
    if (fz < 1.0f - fx) {
        float a = height(j, i) + (height(j + 1, i) - height(j, i)) * fz;
        // For fx = 0.25 and fz = 0.5: a lies on the left edge and d on the diagonal at column 0.5,
        // so the height is halfway between them.
        return a + (d - a) * fx / (1.0f - fz);
    }
    float b = height(j, i + 1) + (height(j + 1, i + 1) - height(j, i + 1)) * fz;
    // The right triangle blends from the diagonal at column 1 - fz to the right edge b; the
    // fraction (fx + fz - 1)/fz runs from 0 to 1 across it.
    return d + (b - d) * (fx + fz - 1.0f) / fz;
}

float land::height_at(float x, float z) const {
    // Grid points are cell centres.
    float u = x / land_size + static_cast<float>(centre_column) - 0.5f;
    float v = z / land_size + static_cast<float>(centre_row) - 0.5f;
    // With the terrain mesh option the mesh's own height is used instead of the grid.
    if (options.use_terrain_mesh)
        return terrain_mesh.height_at(u, v);
    return grid_height(v, u);
}

void land::select_scenery() {
    // The open sea (or a scenery the catalogue does not hold) by the land's
    // own chart geometry; a catalogued scenery by its entry.
    centre_longitude = static_cast<float>(centre_column) * deg_per_column + east_coord;
    // Rows count down from the top, so row 1023 is at south_coord.
    centre_latitude = static_cast<float>(1023 - centre_row) * deg_per_row + south_coord;
    for (int32_t k = 0; k < scenery_catalogue_count && k < catalogue_capacity; ++k) {
        const scenery_entry& e = scenery_catalogue[k];
        if (std::strncmp(e.name, current_scenery, scenery_name_capacity) != 0)
            continue;
        // A catalogue entry with the same name overrides the land's geometry; when several match,
        // the last one wins.
        centre_longitude = centre_column * e.deg_per_column + e.east_coord;
        centre_latitude = (1023 - centre_row) * e.deg_per_row + e.south_coord;
    }
}

void land::load_scenery(std::string_view name) {
    // Behind the busy display, as the scene runs it.
    plat::copy_bounded(current_scenery, name);
    // The configuration comes first because the textures, elevation and chart read its geometry.
    read_config();
    // Loading the land textures runs the elevation, the chart, the overview
    // map and the sky colours (and the terrain with its option).
    load_textures();
    load_radio();
    update_textures();
    load_tile_objects();
    // Then the scene re-scatters its plants and rocks.
}

void land::carry_waypoints(double east, double south, double per_column, double per_row) {
    // Zero, negative or non-finite cell spans leave the waypoints untouched.
    if (!(per_column > 0.0) || !(per_row > 0.0) || !std::isfinite(per_column) || !std::isfinite(per_row))
        return;
    const int32_t n = std::clamp(waypoint_count, 0, route_capacity);
    for (int32_t i = 0; i < n; ++i) {
        // From the current geometry to degrees, then into the target's grid. Column 10 at 0.01
        // degrees with east 5 gives longitude 5.1; with east 5.05 and 0.005 degrees per column,
        // that is column 10.
        const double lon = static_cast<double>(waypoint_x[i]) * deg_per_column + east_coord;
        const double lat = (1023.0 - static_cast<double>(waypoint_y[i])) * deg_per_row + south_coord;
        const double column = (lon - east) / per_column;
        const double row = 1023.0 - (lat - south) / per_row;
        // A waypoint whose new position is not finite keeps its old one.
        if (std::isfinite(column) && std::isfinite(row)) {
            waypoint_x[i] = static_cast<float>(column);
            waypoint_y[i] = static_cast<float>(row);
        }
    }
}

bool land::set_origin() {
    centre_longitude = centre_column * deg_per_column + east_coord;
    centre_latitude = (1023 - centre_row) * deg_per_row + south_coord;
    const float lon = centre_longitude;
    const float lat = centre_latitude;

    // The catalogue index is trusted only while it is in range.
    bool loaded = scenery_found && current_scenery_index >= 0 && current_scenery_index < scenery_catalogue_count;
    // Still inside the loaded entry: nothing changes unless the option asks to look for an
    // internal scenery.
    if (loaded && !options.load_internal_scenery && scenery_catalogue[current_scenery_index].contains(lon, lat))
        return false;

    // The entry with the smallest east-west extent wins; with equal extents the first one is kept,
    // because the test is strict.
    int32_t best = -1;
    float best_extent = 360.0f;
    int32_t count = std::clamp(scenery_catalogue_count, 0, catalogue_capacity);
    for (int32_t k = 0; k < count; ++k) {
        const scenery_entry& e = scenery_catalogue[k];
        if (!e.contains(lon, lat))
            continue;
        float extent = e.east_bound - e.west_bound;
        if (extent < best_extent) {
            best_extent = extent;
            best = k;
        }
    }

    if (best >= 0) {
        const scenery_entry& e = scenery_catalogue[best];
        // The names are compared without regard to case; the current scenery is never reloaded.
        if (plat::iequals(std::string_view(e.name, strnlen(e.name, catalogue_name_capacity)), current_scenery))
            return false;
        // The centre's position in the new entry's grid; its whole part becomes the centre cell,
        // and shift_world uses the remainder.
        double column = (static_cast<double>(lon) - e.east_coord) / e.deg_per_column;
        double row = 1023.0 - (static_cast<double>(lat) - e.south_coord) / e.deg_per_row;
        centre_column = truncate_to_cell(column);
        centre_row = truncate_to_cell(row);
        // The waypoints are carried over before load_scenery replaces the geometry that
        // carry_waypoints converts from.
        carry_waypoints(e.east_coord, e.south_coord, e.deg_per_column, e.deg_per_row);
        std::string name(e.name, strnlen(e.name, catalogue_name_capacity));
        land_busy_scope busy;
        load_scenery(name);
        shift_world(column, row);
        return true;
    }

    // Outside every entry with no scenery loaded, the land stays as it is.
    if (!loaded)
        return false;
    // Leaving for the open sea: the waypoints go to the default geometry.
    carry_waypoints(0.0, 0.0, default_deg_per_cell, default_deg_per_cell);
    current_scenery[0] = '\0';
    apply_defaults();
    // On the open sea the new cell follows from the default degrees per cell, with the origin at
    // 0,0.
    centre_column = truncate_to_cell(lon / static_cast<double>(default_deg_per_cell));
    centre_row = truncate_to_cell(1023.0 - lat / static_cast<double>(default_deg_per_cell));
    // Behind the busy display the land textures (with the elevation), radio
    // triggers, blend textures and tile objects are reloaded, and the world
    // shifts by the fractional remainder.
    const double column = lon / static_cast<double>(default_deg_per_cell);
    const double row = 1023.0 - lat / static_cast<double>(default_deg_per_cell);
    land_busy_scope busy;
    load_textures();
    load_radio();
    update_textures();
    load_tile_objects();
    shift_world(column, row);
    return true;
}

void land::shift_world(double column, double row) {
    // The viewer keeps its place: the world moves by the fractional
    // remainder of the new centre cell.
    const double dx = (column - centre_column) * land_size, dz = (row - centre_row) * land_size;
    // Shifts of 1e7 or more, or NaN, are skipped.
    if (!(std::fabs(dx) < 1.0e7 && std::fabs(dz) < 1.0e7))
        return;
    move_objects(static_cast<float>(dx), 0.0f, static_cast<float>(dz));
    shift_boats(static_cast<float>(dx), 0.0f, static_cast<float>(dz));
}

// ---------------------------------------------------------------- registered frames

void land::add_object(frame* f) {
    // Null frames, a full table and frames already present are ignored, so each frame appears at
    // most once.
    if (!f || registered_count >= max_registered_objects)
        return;
    for (int32_t i = 0; i < registered_count; ++i)
        if (registered_objects[i] == f)
            return;
    registered_objects[registered_count++] = f;
}

void land::remove_object(frame* f) {
    // Compacts in place, keeping the order, and drops f along with any null entries; the freed
    // tail is nulled.
    int32_t n = 0;
    for (int32_t i = 0; i < registered_count; ++i)
        if (registered_objects[i] && registered_objects[i] != f)
            registered_objects[n++] = registered_objects[i];
    for (int32_t i = n; i < registered_count; ++i)
        registered_objects[i] = nullptr;
    registered_count = n;
}

void land::clear_objects() {
    // The frames are only forgotten, not released.
    for (frame*& f : registered_objects)
        f = nullptr;
    registered_count = 0;
}

void land::animate_objects() {
    for (int32_t i = 0; i < registered_count; ++i)
        if (registered_objects[i])
            registered_objects[i]->animate();
}

void land::move_objects(float dx, float dy, float dz) {
    // A registered frame under another frame (a boat's weapon base) moves
    // with its parent; moving it again would carry it off by the shift.
    for (int32_t i = 0; i < registered_count; ++i)
        if (registered_objects[i] && !registered_objects[i]->parent)
            registered_objects[i]->move_by(dx, dy, dz);
}
