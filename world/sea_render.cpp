// The sea's device objects and its drawing: textures, lookup textures,
// buffers, the water colour, the program pair, the per-frame constants and
// texture slots, the adaptive mesh or the tiled maximal sea, the flat sea of
// the map views, and the caustic projection the other renderers read.

#include <algorithm>
#include <cmath>
#include <string>

#include "state/weather_state.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/gfx.h"
#include "world/scene_textures.h"
#include "world/sea.h"
#include "world/sea_shaders.h"

namespace {

gfx::material sea_material() {
    gfx::material m;
    m.diffuse = m.ambient = m.specular = gfx::color_value{1, 1, 1, 1};
    m.emissive = gfx::color_value{0, 0, 0, 0};
    m.power = 50.0f;
    return m;
}

void release_object(gfx::resource* r) {
    if (r)
        r->release();
}

uint32_t lookup_channel(double v) {
    // trunc, then the low byte (the values reach 255 at most; NaN gives 0).
    if (!(v >= 0.0))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(std::min(v, 1.0e9))) & 0xFF;
}

struct vec4f {
    float x, y, z, w;
};

// The water normal map's du, dv at a texel of a level read as ARGB (the
// signed bytes in red and green).
int signed_byte(uint32_t argb, int shift) { return static_cast<int8_t>(static_cast<uint8_t>(argb >> shift)); }

// The largest side of the spray or water picture the surface map is made
// from (the map is twice that).
constexpr int max_surface_picture = 2048;

// The surface map: what the pixel program reads of the surface in one lookup
// at the surface's texture coordinates. Red and green hold the water normal
// map's du and dv biased by 128 (a byte b stands for (b - 128) / 127, as the
// signed byte b - 128 does), blue the spray at twice the repeat. It is twice
// the spray's size, so that its level L holds the spray's level L twice over
// and the water's level of its own size, which is the water's level L - 1
// where both pictures have the same size: the lookup filters as the two it
// replaces (to the rounding of the filter), except where the water is
// magnified, for which level 0 holds the water resampled to twice its size. A missing picture leaves its
// channels at zero; null without either picture.
gfx::texture* make_surface_map(gfx::texture* water, gfx::texture* spray) {
    gfx::texture* base = spray ? spray : water;
    if (!d3d_device || !base)
        return nullptr;
    if (base->width() > max_surface_picture || base->height() > max_surface_picture) {
        log_printf("The sea's spray and water pictures are larger than %d pixels a side; the surface is drawn "
                   "without their detail\n",
                   max_surface_picture);
        return nullptr;
    }
    const int width = 2 * base->width(), height = 2 * base->height();
    gfx::texture* map = nullptr;
    if (d3d_device->create_texture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 0,
                                   gfx::fmt_a8r8g8b8, gfx::pool_managed, &map) != plat::ok)
        return nullptr;
    std::vector<uint32_t> water_texels, spray_texels;
    for (int level = 0; level < map->levels(); ++level) {
        const int w = map->width(level), h = map->height(level);
        // The water level of this size, else the finest one resampled.
        int water_level = 0;
        bool resample = true;
        for (int l = 0; water && resample && l < water->levels(); ++l)
            if (water->width(l) == w && water->height(l) == h) {
                water_level = l;
                resample = false;
            }
        int ww = 0, wh = 0;
        if (water && water->read_argb(water_level, water_texels)) {
            ww = water->width(water_level);
            wh = water->height(water_level);
        }
        int sw = 0, sh = 0;
        if (spray) {
            const int spray_level = std::min(level, spray->levels() - 1);
            if (spray->read_argb(spray_level, spray_texels)) {
                sw = spray->width(spray_level);
                sh = spray->height(spray_level);
            }
        }
        gfx::locked_rect out;
        if (map->lock_rect(level, out) != plat::ok)
            continue;
        for (int y = 0; y < h; ++y) {
            auto* row =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out.bits) + static_cast<size_t>(y) * out.pitch);
            for (int x = 0; x < w; ++x) {
                int du = 0, dv = 0;
                if (ww > 0 && !resample) {
                    const uint32_t t = water_texels[static_cast<size_t>(y) * ww + x];
                    du = signed_byte(t, 16);
                    dv = signed_byte(t, 8);
                } else if (ww > 0) {
                    // Bilinear at this texel's centre, the water wrapping.
                    const float fx = (x + 0.5f) * ww / w - 0.5f, fy = (y + 0.5f) * wh / h - 0.5f;
                    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
                    const float ax = fx - x0, ay = fy - y0;
                    float su = 0.0f, sv = 0.0f;
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i) {
                            const int tx = ((x0 + i) % ww + ww) % ww, ty = ((y0 + j) % wh + wh) % wh;
                            const uint32_t t = water_texels[static_cast<size_t>(ty) * ww + tx];
                            const float k = (i ? ax : 1.0f - ax) * (j ? ay : 1.0f - ay);
                            su += k * signed_byte(t, 16);
                            sv += k * signed_byte(t, 8);
                        }
                    du = std::clamp(static_cast<int>(std::lround(su)), -128, 127);
                    dv = std::clamp(static_cast<int>(std::lround(sv)), -128, 127);
                }
                const uint32_t foam =
                    sw > 0 ? (spray_texels[static_cast<size_t>(y % sh) * sw + static_cast<size_t>(x % sw)] >> 16) & 0xFF
                           : 0;
                row[x] = 0xFF000000u | static_cast<uint32_t>(du + 128) << 16 | static_cast<uint32_t>(dv + 128) << 8 |
                         foam;
            }
        }
        map->unlock_rect(level);
    }
    return map;
}

void set_pixel(uint32_t reg, const vec4f& v) { d3d_device->set_pixel_constants(reg, &v.x, 1); }

void set_both(uint32_t reg, const vec4f& v) {
    d3d_device->set_vertex_constants(reg, &v.x, 1);
    d3d_device->set_pixel_constants(reg, &v.x, 1);
}

}  // namespace

int sea::shader_pair_index() { return (reflection_pass_enabled ? 0 : 2) + (refraction_pass_enabled ? 0 : 1); }

bool sea::init() {
    if (!d3d_device)
        return false;
    gfx::texture* spray = nullptr;
    load_texture_file("models\\spray.jpg", &spray, 0, false);
    load_bump_texture("models\\water.jpg", &water_texture, true, true, false);
    surface_map = make_surface_map(water_texture, spray);
    release_object(spray);
    create_texture(&lookup_a, lookup_size, 1, false, gfx::fmt_a8r8g8b8);
    create_texture(&lookup_b, lookup_size, 1, false, gfx::fmt_a8r8g8b8);
    fill_lookup_textures();
    vertex_column.assign(max_mesh_vertices, 0);
    vertex_row.assign(max_mesh_vertices, 0);
    vertex_weight.assign(max_mesh_vertices, 0.0f);
    if (!check_hresult(d3d_device->create_vertex_buffer(max_mesh_vertices * sizeof(vertex), 0, vertex_format,
                                                        gfx::pool_managed, &mesh_vertices),
                       "sea", __LINE__))
        return false;
    if (!check_hresult(d3d_device->create_index_buffer(max_mesh_indices * 2, 0, gfx::pool_managed, &mesh_indices),
                       "sea", __LINE__))
        return false;
    if (!check_hresult(d3d_device->create_vertex_buffer(far_buffer_vertices * sizeof(vertex), 0, vertex_format,
                                                        gfx::pool_managed, &far_vertices),
                       "sea", __LINE__))
        return false;
    if (!check_hresult(d3d_device->create_index_buffer(far_buffer_indices * 2, 0, gfx::pool_managed, &far_indices),
                       "sea", __LINE__))
        return false;
    update_color();
    load_shaders();
    build_mesh();
    init_spectrum();
    return true;
}

void sea::release() {
    for (int i = 0; i < program_states; ++i) {
        release_object(programs[i]);
        programs[i] = nullptr;
        program_failed[i] = false;
    }
    program = nullptr;
    program_pair = -1;
    for (gfx::texture** t : {&surface_map, &water_texture, &lookup_a, &lookup_b}) {
        release_object(*t);
        *t = nullptr;
    }
    release_object(mesh_vertices);
    release_object(mesh_indices);
    release_object(far_vertices);
    release_object(far_indices);
    mesh_vertices = nullptr;
    mesh_indices = nullptr;
    far_vertices = nullptr;
    far_indices = nullptr;
    mesh_vertex_count = mesh_index_count = far_vertex_count = far_index_count = patch_vertex_count = 0;
    std::vector<int32_t>().swap(vertex_column);
    std::vector<int32_t>().swap(vertex_row);
    std::vector<float>().swap(vertex_weight);
}

void sea::fill_lookup_textures() {
    const double e = std::max(0.25, static_cast<double>(lookup_exponent));
    const double g = -8.0 * e, s = 250.0 * e;
    for (int which = 0; which < 2; ++which) {
        gfx::texture* t = which == 0 ? lookup_a : lookup_b;
        if (!t)
            continue;
        gfx::locked_rect r;
        if (t->lock_rect(0, r) != plat::ok)
            continue;  // stays unfilled
        auto* texels = static_cast<uint32_t*>(r.bits);
        for (int i = 0; i < lookup_size; ++i) {
            const double u = i / 1023.0;
            const double fresnel = which == 0 ? std::pow(1.0 + u, g) : std::pow(std::max(1.0, 2.0 * u), g);
            const uint32_t red = static_cast<uint32_t>(i) & 0xFF;
            texels[i] = red << 16 | lookup_channel(255.0 * fresnel) << 8 | lookup_channel(255.0 * std::pow(u, s));
        }
        t->unlock_rect(0);
    }
}

void sea::water_colour(const float setting[3], float brightness, float out[3]) {
    const float sum = setting[0] + setting[1] + setting[2];
    const float n = std::min(1.0f, 255.0f / std::max(1.0f, sum));
    const float b = std::sqrt(std::max(0.0f, brightness)) * n;
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(setting[i] * b, 0.0f, 255.0f);
}

void sea::update_color() {
    const float setting[3] = {sea_red, sea_green, sea_blue};
    water_colour(setting, brightness, water_color);
}

void sea::load_shaders() {
    for (int i = 0; i < program_states; ++i) {
        release_object(programs[i]);
        programs[i] = nullptr;
        program_failed[i] = false;
    }
    program = nullptr;
    program_pair = shader_pair_index();
    if (!d3d_device)
        return;
    program = program_for(camera_above_water == 0, d3d_device->get_render_state(gfx::rs_fogenable) != 0);
}

gfx::shader_program* sea::program_for(bool under, bool fog, bool wake) {
    const int state = (wake ? 0 : 4) + (under ? 2 : 0) + (fog ? 1 : 0);
    if (programs[state] || program_failed[state] || !d3d_device || program_pair < 0 || program_pair > 3)
        return programs[state];
    const shader_pair& pair = shader_pairs[program_pair];
    auto source = sea_shader_source_hook ? sea_shader_source_hook : sea_shader_source;
    const char* vs = source(pair.vertex_id);
    const char* ps = source(pair.pixel_id);
    program_failed[state] = true;
    if (!vs || !ps) {
        log_printf("Sea shaders %d/%d not found", pair.vertex_id, pair.pixel_id);
        return nullptr;
    }
    const std::string vertex = sea_shader_variant(vs, under, fog, wake),
                      pixel = sea_shader_variant(ps, under, fog, wake);
    if (d3d_device->create_shader_program(vertex.c_str(), pixel.c_str(), &programs[state]) != plat::ok) {
        log_printf("Sea shaders %d/%d failed: the sea is drawn without them", pair.vertex_id, pair.pixel_id);
        programs[state] = nullptr;
        return nullptr;
    }
    program_failed[state] = false;
    return programs[state];
}

void sea::set_draw_constants(const mat4& world, const mat4& view, const mat4& projection, const vec3& eye) {
    const mat4 wv = world * view;
    const mat4 wvp = mat4_transpose(wv * projection);
    const mat4 wvt = mat4_transpose(wv);
    d3d_device->set_vertex_constants(0, &wvp.m[0][0], 4);
    d3d_device->set_vertex_constants(4, &wvt.m[0][0], 4);
    const float wx = world.m[3][0], wz = world.m[3][2];
    set_both(17, {eye.x - wx, std::fabs(eye.y - sea_level), eye.z - wz, 0.0f});
    // The fourth component is 0.5 / P (the world-anchored normal lookup).
    set_both(21, {-wx, 0.5f, -wz, 0.5f / std::max(1e-3f, patch_size)});
}

void sea::render(int32_t /*mode*/) {
    gfx::device* dev = d3d_device;
    last_draw_calls = 0;
    last_tiles_drawn = 0;
    if (!dev || !mesh_vertices || !mesh_indices)
        return;
    mat4 view, projection, eye_world;
    dev->get_transform(gfx::ts_view, view);
    dev->get_transform(gfx::ts_projection, projection);
    if (!mat4_inverse(view, &eye_world))
        return;
    const vec3 eye{eye_world.m[3][0], eye_world.m[3][1], eye_world.m[3][2]};
    const vec3 forward{eye_world.m[2][0], eye_world.m[2][1], eye_world.m[2][2]};
    const bool above = camera_above_water != 0;
    const float daylight = daylight_color[1];
    inverse_patch_size = 1.0f / std::max(1e-3f, patch_size);

    // 1. Begin.
    world_matrix = mat4_translation(origin_x, sea_level, origin_z);
    dev->set_transform(gfx::ts_world, world_matrix);
    dev->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(above ? cull_mode : reverse_cull_mode));
    dev->set_render_state(gfx::rs_specularenable, 1);
    dev->set_render_state(gfx::rs_ambientmaterialsource, gfx::mcs_color1);
    dev->set_render_state(gfx::rs_alphablendenable, 0);
    dev->set_material(sea_material());

    // 2. Constants and texture slots.
    set_draw_constants(world_matrix, view, projection, eye);
    set_both(8, {inverse_patch_size, 2.0f * inverse_patch_size, std::fmod(0.03f * wave_time, 100.0f), daylight});
    const float fog_d = std::max(1.0f, fog_distance);
    set_both(10, {fog_d, 1.0f, 2.3f / fog_d, 2.7182817f});
    const vec3 dir = sky_light_state.direction;
    sun_vector[0] = -dir.x;
    sun_vector[1] = -dir.y;
    sun_vector[2] = -dir.z;
    set_both(11, {sun_vector[0] * daylight, sun_vector[1] * daylight, sun_vector[2] * daylight, 0.75f * daylight});
    set_both(20, {sun_vector[0], sun_vector[1], sun_vector[2], daylight});
    set_both(22, {5.0f / std::max(1.0f, underwater_visibility), wave_bump, sea_level, 0.5f * wave_bump});
    const vec4f k{water_color[0] * daylight / 255.0f, water_color[1] * daylight / 255.0f,
                  water_color[2] * daylight / 255.0f, daylight};
    const vec4f fog{fog_color_rgb[0], fog_color_rgb[1], fog_color_rgb[2], 1.0f};
    set_pixel(3, above ? k : fog);
    set_pixel(4, above ? fog : k);
    set_pixel(7, {k.x * 0.5f, (k.y + daylight) * 0.5f, (k.z + 0.8f * daylight) * 0.5f, (k.w + 1.0f) * 0.5f});
    set_pixel(5, {daylight_color[0], daylight_color[1], daylight_color[2], 0.0f});
    set_pixel(6, {0.1f * wave_bump, 0.25f * wave_bump, wave_bump, cell_size});
    set_both(23, {above ? 0.0f : 1.0f, 0.0f, 0.0f, 0.0f});
    const float e = std::max(0.25f, lookup_exponent);
    set_pixel(26, {-8.0f * e, 250.0f * e, 0.0f, 0.0f});
    // The surface map's du and dv from its biased bytes; none without it.
    set_pixel(27, surface_map ? vec4f{255.0f / 127.0f, -128.0f / 127.0f, 0.0f, 0.0f} : vec4f{0.0f, 0.0f, 0.0f, 0.0f});
    // Pixel centres at whole screen coordinates, as the fixed-function
    // drawing places them: the shift of half a pixel in clip units.
    const gfx::viewport& vp = dev->get_viewport();
    set_both(25, {1.0f / static_cast<float>(std::max(1u, vp.width)), 1.0f / static_cast<float>(std::max(1u, vp.height)),
                  0.0f, 0.0f});
    // The fog the frame is drawn with: the device's fog colour and switch.
    const uint32_t fog_state = dev->get_render_state(gfx::rs_fogcolor);
    const bool fog_on = dev->get_render_state(gfx::rs_fogenable) != 0;
    set_pixel(24, {((fog_state >> 16) & 0xFF) / 255.0f, ((fog_state >> 8) & 0xFF) / 255.0f, (fog_state & 0xFF) / 255.0f,
                   fog_on ? 1.0f : 0.0f});
    // The program of this drawing state (it tests none of them at each
    // pixel).
    if (program_pair >= 0)
        program = program_for(!above, fog_on, !wake_image_blank);
    gfx::texture* lookup = above ? lookup_a : lookup_b;
    const bool passes = reflection_pass_enabled || refraction_pass_enabled;
    auto address = [&](uint32_t s, uint32_t mode) {
        dev->set_sampler_state(s, gfx::samp_addressu, mode);
        dev->set_sampler_state(s, gfx::samp_addressv, mode);
    };
    if (!passes) {
        dev->set_texture(0, surface_map);
        dev->set_texture(1, water_texture);
        dev->set_texture(2, lookup);
        dev->set_texture(3, wake_texture);
        address(2, gfx::tadd_clamp);
        address(3, gfx::tadd_border);
    } else {
        dev->set_texture(0, water_texture);
        dev->set_texture(1, refraction_texture);
        dev->set_texture(2, reflection_texture);
        dev->set_texture(3, surface_map);
        dev->set_texture(4, lookup);
        dev->set_texture(5, wake_texture);
        address(1, gfx::tadd_clamp);
        address(2, gfx::tadd_clamp);
        address(4, gfx::tadd_clamp);
        address(5, gfx::tadd_border);
    }
    // Slots 0-3 filter as the frame's render states set them; the two slots
    // beyond the fixed-function stages filter linearly.
    for (uint32_t s = 4; s < 6; ++s) {
        dev->set_sampler_state(s, gfx::samp_magfilter, gfx::texf_linear);
        dev->set_sampler_state(s, gfx::samp_minfilter, gfx::texf_linear);
    }
    dev->set_fvf(vertex_format);
    dev->set_shader_program(program);
    dev->set_render_state(gfx::rs_fogtablemode, gfx::fog_none);
    dev->set_render_state(gfx::rs_fogvertexmode, gfx::fog_exp);
    if (!program) {
        // Without the programs the fixed-function pipeline draws the lit,
        // sea-coloured surface.
        gfx::material m = sea_material();
        m.diffuse = m.ambient = gfx::color_value{water_color[0] / 255.0f, water_color[1] / 255.0f,
                                                 water_color[2] / 255.0f, 1.0f};
        dev->set_material(m);
        dev->set_render_state(gfx::rs_ambientmaterialsource, gfx::mcs_material);
        dev->set_render_state(gfx::rs_diffusematerialsource, gfx::mcs_material);
        dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg2);
        dev->set_texture_stage_state(0, gfx::tss_colorarg2, gfx::ta_diffuse);
        dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_disable);
    }

    // 3. Geometry.
    if (maximal_sea) {
        render_tiles(view, projection, eye, forward, daylight);
    } else if (mesh_index_count >= 3 && mesh_vertex_count > 0) {
        dev->set_indices(mesh_indices);
        dev->set_stream_source(0, mesh_vertices, 0, sizeof(vertex));
        if (dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, mesh_vertex_count, 0, mesh_index_count / 3) ==
            plat::ok)
            ++last_draw_calls;
    }

    // 4. End: the states the other drawing expects.
    dev->set_shader_program(nullptr);
    for (uint32_t s = 0; s < 4; ++s)
        address(s, gfx::tadd_wrap);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_modulate);
    dev->set_texture_stage_state(0, gfx::tss_colorarg1, gfx::ta_texture);
    dev->set_texture_stage_state(0, gfx::tss_colorarg2, gfx::ta_current);
    for (uint32_t s = 1; s < 4; ++s)
        dev->set_texture_stage_state(s, gfx::tss_colorop, gfx::top_disable);
    dev->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    dev->set_render_state(gfx::rs_specularenable, 0);
    dev->set_render_state(gfx::rs_ambientmaterialsource, gfx::mcs_material);
    if (!program)
        dev->set_render_state(gfx::rs_diffusematerialsource, gfx::mcs_color1);
    dev->set_render_state(gfx::rs_alphablendenable, 1);
    dev->set_render_state(gfx::rs_fogtablemode, gfx::fog_exp);
    dev->set_render_state(gfx::rs_fogvertexmode, gfx::fog_none);
    // The pass images are not left bound where the fixed-function stages or
    // the next frame's passes would meet them.
    for (uint32_t s = 4; s < 6; ++s)
        dev->set_texture(s, nullptr);
}

void sea::plan_tiles(const mat4& view_projection, const vec3& eye, const vec3& forward, float daylight,
                     tile_plan& out, int viewport_rows) const {
    const int F = std::max(1, far_scale);
    const float P = patch_size;
    // Anchor: ahead of the camera, on a multiple of the patch.
    auto anchor = [&](float cam, float origin, float f) {
        double g = std::trunc((static_cast<double>(cam) - origin) / cell_size + f * 0.85 * F * 64.0);
        if (!std::isfinite(g))
            g = 0.0;
        const int64_t a = static_cast<int64_t>(std::clamp(g, -1.0e12, 1.0e12));
        return origin + static_cast<float>(a - a % 64) * cell_size;
    };
    out.x0 = anchor(eye.x, origin_x, forward.x);
    out.z0 = anchor(eye.z, origin_z, forward.z);
    out.tiles = 0;
    for (auto& v : out.by_level)
        v.clear();
    for (auto& level : out.by_block)
        for (auto& v : level)
            v.clear();
    const float x0 = out.x0, z0 = out.z0;
    const float height = std::fabs(eye.y - sea_level);
    // A box wholly outside the view (all eight corners of its box, widened by
    // the waves' height and shift, beyond one side of the clip volume) is
    // skipped: whole tiles, then the blocks of the finer levels.
    const float lift = patch_height_extent + 0.5f, shift = patch_shift_extent + 0.5f;
    const float* m = &view_projection.m[0][0];
    // (The far side is not asked: a tile beyond it still bounds its
    // neighbours' levels.)
    auto visible = [&](float bx, float bz, float side) {
        const vec3 lo{bx - shift, sea_level - lift, bz - shift};
        const vec3 hi{bx + side + shift, sea_level + lift, bz + side + shift};
        return (box_beyond_clip_sides(view_projection, lo, hi) & ~clip_far) == 0;
    };
    // The screen's pixels per unit of view angle (from the projection in the
    // view-projection's second column, and the rows of the viewport); 0: no
    // viewport, the distance alone sets the levels.
    const float p11 = std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]);
    const float focal = viewport_rows > 0 ? 0.5f * static_cast<float>(viewport_rows) * p11 : 0.0f;
    const float eye_height = std::max(height, 1.0f);

    const int side = 2 * F + 1;
    out.level_grid.assign(static_cast<size_t>(side) * side, 0);  // 0: not drawn
    out.fade_grid.assign(static_cast<size_t>(side) * side, 0.0f);
    for (int i = -F; i <= F; ++i)
        for (int j = -F; j <= F; ++j) {
            const float ox = static_cast<float>(i) * P, oz = static_cast<float>(j) * P;
            if (!visible(x0 + ox, z0 + oz, P))
                continue;
            const float dx = eye.x - (x0 + ox) - P / 2, dz = eye.z - (z0 + oz) - P / 2;
            const float d = std::sqrt(height * height + dx * dx + dz * dz) / P;
            float fade = (F - 0.5f * d) * daylight / F;
            if (!std::isfinite(fade))
                fade = 0.0f;
            // Level trunc(sqrt d): a tile nearer than one patch still takes
            // level 1. Beyond 16 patches the tiles lie near the horizon,
            // where from any usual eye height a cell of level 3 is a small
            // fraction of a pixel high, so they take levels 4 to 6. A
            // distance that is not a number (a sea level or eye far out of
            // reach) takes the coarsest.
            const float r = std::sqrt(d);
            int level = r < 2.0f   ? 1
                        : r < 3.0f ? 2
                        : r < 4.0f ? 3
                        : r < 5.0f ? 4
                        : r < 6.0f ? 5
                                   : patch_levels - 1;
            // Seen at a grazing angle a cell covers a small part of a pixel
            // however far it is: a ground area A at slant distance s from an
            // eye h above it covers A h / s^3 of view angle squared. The tile
            // takes the finest level whose triangles (at the tile's nearest
            // point) still cover min_triangle_pixels, where that is coarser
            // than its distance gives.
            if (focal > 0.0f) {
                const float nx = std::clamp(eye.x, x0 + ox, x0 + ox + P) - eye.x;
                const float nz = std::clamp(eye.z, z0 + oz, z0 + oz + P) - eye.z;
                const float s2 = nx * nx + nz * nz + eye_height * eye_height;
                const float cell = cell_size;
                float pixels = 0.5f * cell * cell * eye_height * focal * focal / (s2 * std::sqrt(s2));
                int fine = 0;
                while (fine < patch_levels - 1 && pixels < min_triangle_pixels && std::isfinite(pixels)) {
                    pixels *= 4.0f;
                    ++fine;
                }
                level = std::max(level, fine);
            }
            const size_t at = static_cast<size_t>(i + F) * side + static_cast<size_t>(j + F);
            out.level_grid[at] = static_cast<uint8_t>(level);
            out.fade_grid[at] = fade;
        }
    // Neighbours at most one level apart: the edge triangles of the coarser
    // one close the gap of one level only. A tile finer than its neighbours
    // allow stays; the coarser neighbour is made finer.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                uint8_t& l = out.level_grid[static_cast<size_t>(i) * side + j];
                if (l == 0)
                    continue;
                const int ni[4] = {i - 1, i + 1, i, i}, nj[4] = {j, j, j - 1, j + 1};
                for (int k = 0; k < 4; ++k) {
                    if (ni[k] < 0 || ni[k] >= side || nj[k] < 0 || nj[k] >= side)
                        continue;
                    const uint8_t n = out.level_grid[static_cast<size_t>(ni[k]) * side + nj[k]];
                    if (n != 0 && l > n + 1) {
                        l = static_cast<uint8_t>(n + 1);
                        changed = true;
                    }
                }
            }
    }
    const float block = P / blocks_per_side;
    for (int i = -F; i <= F; ++i)
        for (int j = -F; j <= F; ++j) {
            const size_t at = static_cast<size_t>(i + F) * side + static_cast<size_t>(j + F);
            const int level = out.level_grid[at];
            if (level == 0)
                continue;
            const float ox = static_cast<float>(i) * P, oz = static_cast<float>(j) * P, fade = out.fade_grid[at];
            out.by_level[level].insert(out.by_level[level].end(), {ox, oz, fade, 0.0f});
            ++out.tiles;
            if (level >= block_levels)
                continue;
            // The blocks of the tile that the view reaches.
            for (int b = 0; b < blocks_per_tile; ++b) {
                const float bx = x0 + ox + block * static_cast<float>(b / blocks_per_side);
                const float bz = z0 + oz + block * static_cast<float>(b % blocks_per_side);
                if (visible(bx, bz, block))
                    out.by_block[level][b].insert(out.by_block[level][b].end(), {ox, oz, fade, 0.0f});
            }
        }
}

void sea::render_tiles(const mat4& view, const mat4& projection, const vec3& eye, const vec3& forward,
                       float daylight) {
    gfx::device* dev = d3d_device;
    tile_plan& plan = tile_scratch;
    plan_tiles(view * projection, eye, forward, daylight, plan, static_cast<int>(dev->get_viewport().height));
    const float wave_scroll = std::fmod(0.03f * wave_time, 100.0f);

    // The far grid around the tiles.
    if (far_vertices && far_indices && far_index_count >= 3) {
        const mat4 w = mat4_translation(plan.x0, sea_level, plan.z0);
        dev->set_transform(gfx::ts_world, w);
        set_draw_constants(w, view, projection, eye);
        set_both(8, {inverse_patch_size, 2.0f * inverse_patch_size, wave_scroll, daylight});
        dev->set_indices(far_indices);
        dev->set_stream_source(0, far_vertices, 0, sizeof(vertex));
        if (dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, far_vertex_count, 0, far_index_count / 3) ==
            plat::ok)
            ++last_draw_calls;
    }
    if (level_count[1] == 0)
        return;
    dev->set_indices(mesh_indices);
    dev->set_stream_source(0, mesh_vertices, 0, sizeof(vertex));
    last_tiles_drawn = plan.tiles;
    if (tiles_per_call || !program) {
        // One draw per tile with its own world matrix and fade.
        const uint32_t patch_vertices = patch_side * patch_side;
        for (int level = 1; level < patch_levels; ++level) {
            const auto& v = plan.by_level[level];
            for (size_t t = 0; t + 3 < v.size(); t += 4) {
                const mat4 w = mat4_translation(plan.x0 + v[t], sea_level, plan.z0 + v[t + 1]);
                dev->set_transform(gfx::ts_world, w);
                set_draw_constants(w, view, projection, eye);
                set_both(8, {inverse_patch_size, 2.0f * inverse_patch_size, wave_scroll, v[t + 2]});
                if (dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, patch_vertices, level_start[level],
                                                level_count[level] / 3u) == plat::ok)
                    ++last_draw_calls;
            }
        }
        return;
    }
    // One instanced draw per level: every tile is the anchor tile moved by
    // its offset, with its fade in the instance data.
    const mat4 w = mat4_translation(plan.x0, sea_level, plan.z0);
    dev->set_transform(gfx::ts_world, w);
    set_draw_constants(w, view, projection, eye);
    set_both(8, {inverse_patch_size, 2.0f * inverse_patch_size, wave_scroll, daylight});
    auto draw = [&](const std::vector<float>& v, uint16_t start, uint16_t count) {
        if (v.empty() || count < 3)
            return;
        if (dev->draw_indexed_instanced(gfx::pt_trianglelist, 0, start, count / 3u, v.data(),
                                        static_cast<uint32_t>(v.size() / 4)) == plat::ok)
            ++last_draw_calls;
    };
    for (int level = 1; level < patch_levels; ++level) {
        if (level < block_levels) {
            // The finer levels block by block: only what the view reaches.
            for (int b = 0; b < blocks_per_tile; ++b)
                draw(plan.by_block[level][b], block_start[level][b], block_count[level][b]);
        } else {
            draw(plan.by_level[level], level_start[level], level_count[level]);
        }
    }
}

void sea::render_simple(uint32_t argb) {
    gfx::device* dev = d3d_device;
    if (!dev)
        return;
    struct flat_vertex {
        float x, y, z;
        uint32_t colour;
    };
    static_assert(sizeof(flat_vertex) == 16);
    constexpr int cells = 9;
    constexpr float cell = 10000.0f, start = -40000.0f;
    flat_vertex v[cells * cells * 6];
    int n = 0;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const float x0 = start + i * cell, z0 = start + j * cell, x1 = x0 + cell, z1 = z0 + cell;
            v[n++] = {x0, 0, z0, argb};
            v[n++] = {x0, 0, z1, argb};
            v[n++] = {x1, 0, z0, argb};
            v[n++] = {x1, 0, z0, argb};
            v[n++] = {x0, 0, z1, argb};
            v[n++] = {x1, 0, z1, argb};
        }
    dev->set_material(sea_material());
    dev->set_texture(0, nullptr);
    dev->set_transform(gfx::ts_world, mat4_translation(0.0f, sea_level, 0.0f));
    dev->set_shader_program(nullptr);
    dev->set_fvf(gfx::fvf_xyz | gfx::fvf_diffuse);
    dev->draw_primitive_up(gfx::pt_trianglelist, cells * cells * 2, v, sizeof(flat_vertex));
}

void sea::update_caustics() {
    if (!options.underwater_caustic)
        return;  // "Simple"
    caustic_frame = static_cast<int32_t>(std::fmod(std::trunc(20.0 * wave_time), 32.0));
    if (time_scale != 0.0f) {
        caustic_scroll[0] += wind_x * smoothed_step;
        caustic_scroll[1] += wind_z * smoothed_step;
    }
    const float s = std::max(64.0f, patch_size);
    const float k = 25.0f / s;
    const vec3 eye = main_camera.world_position();
    mat4 m = mat4_transpose(main_camera.inverse_world()) * mat4_rotation_x(1.5707964f) * mat4_scaling(k, k, k);
    m.m[3][0] = eye.x * k - std::fmod(caustic_scroll[0] / s, 64.0f);
    m.m[3][1] = std::fmod(caustic_scroll[1] / s, 64.0f) - eye.z * k;
    caustic_texture_matrix = m;
}
