// The land's textures: land textures by height, the cliff and sand
// textures, the custom textures that txt.bmp places on single cells, and
// the blend textures of "Smooth textures"; the detail window's size; the
// rebuild for the "Use terrain mesh" option.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "graphics/texture_cache.h"
#include "scenery/catalog.h"
#include "scenery/chart.h"
#include "scenery/land.h"
#include "world/sky.h"

// Progress display for long loads; while it is null land_progress does nothing.
land_busy_display* land_busy = nullptr;

void land_progress(const char* text) {
    if (land_busy && text)
        land_busy->progress(text);
}

namespace {

constexpr float nautical_mile = 1852.0f;
// A custom texture slot's key: it is not empty, so the free-slot search in update_textures passes
// over custom slots.
constexpr char custom_key[] = "*****";

std::string scenery_file(const char* file) {
    std::string p = "scenery\\";
    p += current_scenery;
    p += '\\';
    p += file;
    return p;
}

// The slot is nulled even when it was already empty.
void release_slot(gfx::texture*& t) {
    if (t)
        release_texture(&t);
    t = nullptr;
}

}  // namespace

void land::setup_lod() {
    int32_t n, limit;
    if (options.use_terrain_mesh) {
        // The window covers 32 nautical miles: with land_size 500 that is 118.5 cells, cut to 118;
        // the & 0xFFFE makes the count even.
        const float cells = nautical_mile * 32.0f / land_size;
        n = cells >= 65536.0f ? 0xFFFE : static_cast<int32_t>(cells) & 0xFFFE;
        limit = max_window;
    } else {
        n = land_active_area;
        limit = 80;
    }
    // A window of fewer than two cells draws nothing useful.
    lod_window = std::clamp(n, 2, limit);
    lod_half_width = static_cast<float>(lod_window - 1) * 0.5f * land_size;
    const int32_t s = std::max(mesh_step, 1);
    for (int i = 0; i < max_window; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < i; ++k)
            sum += land_size;
        // Each value works out to i / s, summed cell by cell: s = 4 and i = 6 give 1.5.
        texcoords_u[i] = texcoords_v[i] = sum / (static_cast<float>(s) * land_size);
    }
}

void land::release_textures() {
    for (gfx::texture*& t : land_textures)
        release_slot(t);
    for (gfx::texture*& t : cell_textures)
        release_slot(t);
    // Clearing kinds, keys and codes leaves every slot free for the next load.
    std::memset(slot_kinds, 0, sizeof slot_kinds);
    std::memset(slot_keys, 0, sizeof slot_keys);
    std::memset(slot_codes, 0, sizeof slot_codes);
}

void land::load_textures() {
    land_progress("Loading land textures ...");
    release_textures();
    if (scenery_found && current_scenery[0] != '\0') {
        // Two slots above the land textures hold the cliffs and the sand.
        lands_num = std::clamp(lands_num, 0, land_texture_slots - 2);
        std::string first = scenery_file("land0.bmp");
        // All "land%d" files share the extension chosen by whether "land0.bmp" exists.
        const char* ext = find_file_with_ext(first, nullptr) ? "bmp" : "jpg";
        char name[32];
        for (int d = 0; d < lands_num; ++d) {
            std::snprintf(name, sizeof name, "land%d.%s", d, ext);
            std::string path = scenery_file(name);
            if (find_file_with_ext(path, nullptr))
                load_texture_file(path, &land_textures[d], 0, true);
        }
        std::string cliffs = scenery_file("cliffs.bmp"), sand = scenery_file("sand.bmp");
        if (find_file_with_ext(cliffs, nullptr))
            load_texture_file(cliffs, &land_textures[lands_num], 0, true);
        if (find_file_with_ext(sand, nullptr))
            load_texture_file(sand, &land_textures[lands_num + 1], 0, true);

        land_progress("Loading custom textures ...");
        // Slot 0 is never loaded; window_cell uses 0 for a cell without a custom texture.
        for (int k = 1; k < cell_texture_slots; ++k) {
            std::snprintf(name, sizeof name, "txt%03d.bmp", k);
            std::string path = scenery_file(name);
            if (!find_file_with_ext(path, nullptr))
                continue;
            if (load_texture_file(path, &cell_textures[k], 0, true)) {
                std::snprintf(slot_keys[k], blend_key_capacity, "%s", custom_key);
                // Kind 2 marks a custom texture: blend bookkeeping resets kind 1 only, and load()
                // keeps kind 2 slots.
                slot_kinds[k] = 2;
            }
        }
    }
    load_elevation();
    // The chart's tables, with the object groups of obj.bmp in place.
    chart_load(this);
    write_simple_map(*this);
    if (world_sky) {
        // A writable buffer, since find_model_file works on the path in place.
        char color_map[260] = "color_map.txt";
        if (find_model_file(color_map))
            world_sky->load_color_map(color_map);
    }
    if (options.use_terrain_mesh) {
        // The buffers are made by land::load; a scenery loaded with the
        // option already on makes them here.
        if (!terrain_mesh.vertex_buffer)
            terrain_mesh.create_buffers();
        terrain_mesh.land_size = land_size;
        terrain_mesh.k_alt = k_alt;
        terrain_mesh.lands_num = lands_num;
        terrain_mesh.load(scenery_found ? current_scenery : "");
    }
}

void land::update_textures() {
    centre_longitude = centre_column * deg_per_column + east_coord;
    // Row 1023 gives south_coord; each row less adds deg_per_row.
    centre_latitude = (1023 - centre_row) * deg_per_row + south_coord;
    blends_built = 0;
    if (options.use_terrain_mesh)
        return;
    land_progress("Updating land textures.");

    const int32_t w = std::clamp(lod_window, 0, max_window);
    const int32_t lands = std::clamp(lands_num, 0, land_texture_slots - 2);
    // The cliff texture is the slot just above the land textures.
    const bool have_cliffs = land_textures[lands] != nullptr;
    // A flat or all-water scenery has no positive height to scale by.
    const float scale = max_height > 0.0f ? (static_cast<float>(lands) - 1.0f) * 0.5f / max_height : 0.0f;
    const int32_t first_row = centre_row - w / 2, first_column = centre_column - w / 2;
    for (int a = 0; a < w; ++a) {
        const int r0u = first_row + a;
        // Rows and columns off the grid are clamped to its edge, so window cells past the border
        // repeat the border heights.
        const int r0 = std::clamp(r0u, 0, land_grid_size - 1), r1 = std::clamp(r0u + 1, 0, land_grid_size - 1);
        for (int b = 0; b < w; ++b) {
            const int c0u = first_column + b;
            const int c0 = std::clamp(c0u, 0, land_grid_size - 1), c1 = std::clamp(c0u + 1, 0, land_grid_size - 1);
            const float h00 = height(r0, c0), h10 = height(r1, c0), h01 = height(r0, c1), h11 = height(r1, c1);
            const float lo = std::min({h00, h10, h01, h11}), hi = std::max({h00, h10, h01, h11});
            int index;
            // A cell whose corners differ by more than one land_size uses the cliffs when they are
            // loaded: land_size 100 and heights 0 to 150 give cliffs.
            if (hi - lo <= land_size || !have_cliffs) {
                const float v = (hi + lo) * scale;
                index = v > 0.0f ? static_cast<int>(std::min(v, static_cast<float>(land_texture_slots - 1))) : 0;
            } else {
                index = lands;
            }
            window_land(a, b) = static_cast<uint8_t>(std::min(index, land_texture_slots - 1));
            window_cell(a, b) = texture_grid[static_cast<size_t>(r0) * land_grid_size + c0];
        }
    }

    // Every blend is marked unused; the loop below marks again the ones still in use, and custom
    // slots, kind 2, stay as they are.
    for (int32_t& k : slot_kinds)
        if (k == 1)
            k = 0;
    if (!options.smooth_textures || !scenery_found)
        return;

    // Without land0 the blends default to 256 x 256 in R5G6B5.
    int tw = 256, th = 256;
    int32_t fmt = gfx::fmt_r5g6b5;
    if (land_textures[0]) {
        tw = land_textures[0]->width();
        th = land_textures[0]->height();
        fmt = land_textures[0]->format();
    }
    const std::vector<uint8_t> custom = window_cell_texture;
    auto custom_at = [&](int a, int b) { return custom[static_cast<size_t>(a) * max_window + b]; };
    // Custom slots are numbered 256 + slot and land textures by index, so both fit below 512:
    // custom slot 3 is 259, land 2 is 2.
    auto number = [&](int a, int b) {
        const int c = custom_at(a, b);
        return c != 0 ? 256 + c : static_cast<int>(window_land(a, b));
    };
    auto texture_of = [&](int n) -> gfx::texture* {
        return n < 256 ? land_textures[std::min(n, land_texture_slots - 1)] : cell_textures[n - 256];
    };
    const int s = std::max(mesh_step, 1);
    // Blend points lie every s cells, offset by centre_row % s and centre_column % s: s = 4 with
    // centre_row 10 gives a0 = 2 - 2 + 4 = 4.
    const int a0 = s / 2 - (centre_row % s) + s, b0 = s / 2 - (centre_column % s) + s;
    int highest = 0;
    for (int a = a0; a < w - 1; a += s) {
        for (int b = b0; b < w - 1; b += s) {
            const int north = std::max(a - s, 0), south = std::min(a + s, w - 1);
            const int west = std::max(b - s, 0), east = std::min(b + s, w - 1);
            // A cell with a custom texture on itself and all four neighbours needs no blend.
            if (custom_at(a, b) && custom_at(north, b) && custom_at(south, b) && custom_at(a, west) &&
                custom_at(a, east))
                continue;
            const int n_cell = number(a, b), n_west = number(a, west), n_east = number(a, east);
            const int n_north = number(north, b), n_south = number(south, b);
            // The key's numbers are below 512: nine bits each.
            const uint64_t code = 1 + (static_cast<uint64_t>(n_cell) | static_cast<uint64_t>(n_west) << 9 |
                                       static_cast<uint64_t>(n_east) << 18 | static_cast<uint64_t>(n_north) << 27 |
                                       static_cast<uint64_t>(n_south) << 36);
            // Cleared so the cell draws its own texture when no blend is found or made.
            window_cell(a, b) = 0;
            int found = 0;
            // A blend with the same five numbers is reused rather than built again.
            for (int k = 1; k < cell_texture_slots; ++k)
                if (slot_codes[k] == code) {
                    found = k;
                    break;
                }
            if (found) {
                window_cell(a, b) = static_cast<uint8_t>(found);
                slot_kinds[found] = 1;
                highest = std::max(highest, found);
                continue;
            }
            // A blend needs all five textures, of the blend's size and
            // format: otherwise the cell draws with its own texture.
            border_textures bt;
            // Rows grow northward and v grows with the row: the previous
            // window row touches the patch's v = 0 edge, the top.
            bt.top = texture_of(n_north);
            bt.bottom = texture_of(n_south);
            bt.left = texture_of(n_west);
            bt.right = texture_of(n_east);
            bt.centre = texture_of(n_cell);
            // Only R5G6B5 blends are built.
            bool usable = fmt == gfx::fmt_r5g6b5;
            for (gfx::texture* t : {bt.top, bt.bottom, bt.left, bt.right, bt.centre})
                usable = usable && t && t->format() == fmt && t->width() == tw && t->height() == th;
            if (!usable)
                continue;
            int k = 1;
            // The first slot with an empty key is taken; custom and blend slots both have keys, so
            // neither is overwritten.
            while (k < cell_texture_slots && slot_keys[k][0] != '\0')
                ++k;
            if (k >= cell_texture_slots)
                continue;
            release_slot(cell_textures[k]);
            if (!create_texture(&cell_textures[k], tw, th, false, fmt))
                continue;
            bt.destination = cell_textures[k];
            blend_texture_borders(bt);
            ++blends_built;
            std::snprintf(slot_keys[k], blend_key_capacity, "%03d_%03d_%03d_%03d_%03d", n_cell, n_west, n_east, n_north,
                          n_south);
            slot_codes[k] = code;
            slot_kinds[k] = 1;
            window_cell(a, b) = static_cast<uint8_t>(k);
            highest = std::max(highest, k);
        }
    }
    // Collect the blends no longer in use when the cache runs close to full.
    if (highest > 256 - w / s) {
        for (int k = 1; k < cell_texture_slots; ++k) {
            if (slot_kinds[k] != 0 || slot_keys[k][0] == '\0')
                continue;
            release_slot(cell_textures[k]);
            slot_keys[k][0] = '\0';
            slot_codes[k] = 0;
        }
    }
}

void land::load() {
    setup_lod();
    if (!options.use_terrain_mesh) {
        // Without the mesh its buffers are released and the textures are rebuilt for the window.
        terrain_mesh.release();
        land_progress("Generating texture maps ...");
        update_textures();
        land_progress("Loading objects ...");
        return;
    }
    // The blends are not drawn by the mesh; the custom textures are.
    for (int k = 1; k < cell_texture_slots; ++k) {
        // Custom slots, kind 2, are kept; every other slot, blends included, is released and made
        // free.
        if (slot_kinds[k] >= 2)
            continue;
        release_slot(cell_textures[k]);
        slot_kinds[k] = 0;
        slot_keys[k][0] = '\0';
        slot_codes[k] = 0;
    }
    terrain_mesh.create_buffers();
    terrain_mesh.land_size = land_size;
    terrain_mesh.k_alt = k_alt;
    terrain_mesh.lands_num = lands_num;
    terrain_mesh.load(scenery_found ? current_scenery : "");
    // The mesh is centred on the current cell; scenery_found decides what it loads.
    terrain_mesh.update(centre_column, centre_row, scenery_found != 0);
    land_progress("Loading objects ...");
}
