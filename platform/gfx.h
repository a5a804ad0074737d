#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math3d.h"
#include "platform/result.h"
#include "platform/window.h"

// The drawing device over OpenGL. Callers are written in the conventions of
// a fixed-function 3D device: left-handed coordinates, row-vector matrices
// (passed to OpenGL unchanged: row-major here is column-major there), clip
// depth 0..1, top-left origin for the screen, the render targets and the
// texture coordinates, pixel centres at integer screen coordinates, and
// counter-clockwise culling meaning "cull triangles that appear
// counter-clockwise on screen". The numeric values of states, formats and
// vertex formats are those the content and the drawing code use.
//
// The fixed-function pipeline (lighting, fog, texture stages, texture
// coordinate generation, clip planes, point sprites, alpha test) is a GLSL
// program made for the recorded states of each draw, compiled the first time
// those states are drawn with and kept for the next.
namespace gfx {

namespace detail {
struct fixed_programs;
}

// Where the layer's failure lines go (the program's log); none by default.
using log_sink = void (*)(const char* line);
void set_log_sink(log_sink sink);
// Formats one line to the sink (the device and the picture code).
void log_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- formats -------------------------------------------------------------
enum format : int32_t {
    fmt_unknown = 0,
    fmt_r8g8b8 = 20,
    fmt_a8r8g8b8 = 21,
    fmt_x8r8g8b8 = 22,
    fmt_r5g6b5 = 23,
    fmt_x1r5g5b5 = 24,
    fmt_a1r5g5b5 = 25,
    fmt_a4r4g4b4 = 26,
    fmt_a8 = 28,
    fmt_l8 = 50,
    fmt_v8u8 = 60,
    fmt_l6v5u5 = 61,
    fmt_x8l8v8u8 = 62,
    fmt_d16 = 80,
    fmt_d24x8 = 77,
    fmt_dxt1 = 0x31545844,  // "DXT1"
    fmt_dxt3 = 0x33545844,  // "DXT3"
    fmt_dxt5 = 0x35545844,  // "DXT5"
};
// Bytes per texel (0 for the block-compressed formats and unknown ones).
int format_bytes(int32_t fmt);
bool format_is_compressed(int32_t fmt);
// Bytes of one level of w x h texels (rows of 4x4 blocks for DXT).
size_t level_size(int32_t fmt, int w, int h);
size_t level_pitch(int32_t fmt, int w);

// ---- render states --------------------------------------------------------
enum render_state : uint32_t {
    rs_zenable = 7, rs_fillmode = 8, rs_shademode = 9, rs_zwriteenable = 14, rs_alphatestenable = 15,
    rs_srcblend = 19, rs_destblend = 20, rs_cullmode = 22, rs_zfunc = 23, rs_alpharef = 24, rs_alphafunc = 25,
    rs_ditherenable = 26, rs_alphablendenable = 27, rs_fogenable = 28, rs_specularenable = 29, rs_fogcolor = 34,
    rs_fogtablemode = 35, rs_fogstart = 36, rs_fogend = 37, rs_fogdensity = 38, rs_rangefogenable = 48,
    rs_texturefactor = 60, rs_lighting = 137, rs_ambient = 139, rs_fogvertexmode = 140, rs_colorvertex = 141,
    rs_localviewer = 142, rs_normalizenormals = 143, rs_diffusematerialsource = 145,
    rs_specularmaterialsource = 146, rs_ambientmaterialsource = 147, rs_emissivematerialsource = 148,
    rs_clipplaneenable = 152, rs_pointsize = 154, rs_pointsize_min = 155, rs_pointspriteenable = 156,
    rs_pointscaleenable = 157, rs_pointscale_a = 158, rs_pointscale_b = 159, rs_pointscale_c = 160,
    rs_pointsize_max = 166, rs_colorwriteenable = 168, rs_blendop = 171,
};
constexpr int render_state_count = 256;

enum : uint32_t { fill_point = 1, fill_wireframe = 2, fill_solid = 3 };
enum : uint32_t { shade_flat = 1, shade_gouraud = 2 };
enum : uint32_t { cull_none = 1, cull_cw = 2, cull_ccw = 3 };
enum : uint32_t {
    cmp_never = 1, cmp_less = 2, cmp_equal = 3, cmp_lessequal = 4, cmp_greater = 5, cmp_notequal = 6,
    cmp_greaterequal = 7, cmp_always = 8
};
enum : uint32_t {
    blend_zero = 1, blend_one = 2, blend_srccolor = 3, blend_invsrccolor = 4, blend_srcalpha = 5,
    blend_invsrcalpha = 6, blend_destalpha = 7, blend_invdestalpha = 8, blend_destcolor = 9,
    blend_invdestcolor = 10, blend_srcalphasat = 11
};
enum : uint32_t { blendop_add = 1, blendop_subtract = 2, blendop_revsubtract = 3, blendop_min = 4, blendop_max = 5 };
enum : uint32_t { fog_none = 0, fog_exp = 1, fog_exp2 = 2, fog_linear = 3 };
enum : uint32_t { mcs_material = 0, mcs_color1 = 1, mcs_color2 = 2 };

inline uint32_t float_bits(float f) {
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
inline float bits_float(uint32_t u) {
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}

// ---- texture stage states ---------------------------------------------------
enum stage_state : uint32_t {
    tss_colorop = 1, tss_colorarg1 = 2, tss_colorarg2 = 3, tss_alphaop = 4, tss_alphaarg1 = 5,
    tss_alphaarg2 = 6, tss_bumpenvmat00 = 7, tss_bumpenvmat01 = 8, tss_bumpenvmat10 = 9,
    tss_bumpenvmat11 = 10, tss_texcoordindex = 11, tss_texturetransformflags = 24,
};
constexpr int stage_state_count = 33;
constexpr int max_stage_count = 4;  // texture stages the pipeline runs
constexpr int max_sampler_count = 8;  // texture slots (the programs of create_shader_program read all)

enum : uint32_t {
    top_disable = 1, top_selectarg1 = 2, top_selectarg2 = 3, top_modulate = 4, top_modulate2x = 5,
    top_modulate4x = 6, top_add = 7, top_addsigned = 8, top_subtract = 10, top_blenddiffusealpha = 12,
    top_blendtexturealpha = 13, top_blendfactoralpha = 14, top_blendcurrentalpha = 16, top_bumpenvmap = 22,
    top_dotproduct3 = 24
};
enum : uint32_t {
    ta_diffuse = 0, ta_current = 1, ta_texture = 2, ta_tfactor = 3, ta_specular = 4, ta_complement = 0x10,
    ta_alphareplicate = 0x20
};
enum : uint32_t {
    tci_passthru = 0, tci_cameraspacenormal = 0x10000, tci_cameraspaceposition = 0x20000,
    tci_cameraspacereflectionvector = 0x30000
};
enum : uint32_t { ttff_disable = 0, ttff_count1 = 1, ttff_count2 = 2, ttff_count3 = 3, ttff_count4 = 4, ttff_projected = 256 };

// ---- sampler states -----------------------------------------------------------
enum sampler_state : uint32_t {
    samp_addressu = 1, samp_addressv = 2, samp_addressw = 3, samp_bordercolor = 4, samp_magfilter = 5,
    samp_minfilter = 6, samp_mipfilter = 7, samp_mipmaplodbias = 8, samp_maxmiplevel = 9,
};
constexpr int sampler_state_count = 14;
enum : uint32_t { texf_none = 0, texf_point = 1, texf_linear = 2, texf_anisotropic = 3 };
enum : uint32_t { tadd_wrap = 1, tadd_mirror = 2, tadd_clamp = 3, tadd_border = 4 };

// ---- transforms -------------------------------------------------------------
enum transform_kind : uint32_t {
    ts_view = 2, ts_projection = 3, ts_texture0 = 16, ts_texture1 = 17, ts_texture2 = 18, ts_texture3 = 19,
    ts_world = 256
};

// ---- vertex formats -------------------------------------------------------------
enum : uint32_t {
    fvf_xyz = 0x002, fvf_xyzrhw = 0x004, fvf_position_mask = 0x400E, fvf_normal = 0x010, fvf_psize = 0x020,
    fvf_diffuse = 0x040, fvf_specular = 0x080, fvf_tex1 = 0x100, fvf_tex2 = 0x200, fvf_texcount_mask = 0xF00,
    fvf_texcount_shift = 8
};
// Bytes of one vertex of the format (0 for a format the device cannot draw).
uint32_t fvf_stride(uint32_t fvf);

enum primitive_type : uint32_t {
    pt_pointlist = 1, pt_linelist = 2, pt_linestrip = 3, pt_trianglelist = 4, pt_trianglestrip = 5,
    pt_trianglefan = 6
};

// Clear flags.
constexpr uint32_t clear_target = 1, clear_zbuffer = 2, clear_stencil = 4;

// Usage and pools (the pools only record where an object would live).
enum : uint32_t { usage_rendertarget = 1, usage_depthstencil = 2, usage_dynamic = 0x200, usage_writeonly = 8 };
enum : uint32_t { pool_default = 0, pool_managed = 1, pool_systemmem = 2 };
// Lock flags.
enum : uint32_t { lock_readonly = 0x10, lock_discard = 0x2000, lock_nooverwrite = 0x1000 };

// ---- lights and materials ------------------------------------------------------
struct color_value {
    float r = 0, g = 0, b = 0, a = 0;
};
enum : uint32_t { light_point = 1, light_spot = 2, light_directional = 3 };
struct light {
    uint32_t type = light_directional;
    color_value diffuse, specular, ambient;
    vec3 position, direction{0, 0, 1};
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
};
struct material {
    color_value diffuse, ambient, specular, emissive;
    float power = 0;
};
constexpr int max_active_lights = 8;

struct viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float min_z = 0, max_z = 1;
};

struct locked_rect {
    int pitch = 0;
    void* bits = nullptr;
};

// ---- device objects --------------------------------------------------------------
class device;

// A reference-counted device object: release() drops one reference and
// destroys the object at zero.
class resource {
public:
    virtual ~resource() = default;
    void add_ref() { ++refs_; }
    uint32_t release();

protected:
    uint32_t refs_ = 1;
};

// A 2D texture with its mip chain, held by the driver. lock_rect hands out
// a level in memory (its contents read back from the driver, unless the
// lock discards them or the level was never written); unlock_rect uploads
// it and lets the memory copy go, so that each texture is held once.
// Render-target textures live only on the GPU (read them with read_argb).
class texture : public resource {
public:
    ~texture() override;
    int width(int level = 0) const;
    int height(int level = 0) const;
    int levels() const { return levels_; }
    int32_t format() const { return format_; }
    uint32_t usage() const { return usage_; }
    bool is_render_target() const { return (usage_ & usage_rendertarget) != 0; }
    plat::result lock_rect(int level, locked_rect& out, uint32_t flags = 0);
    plat::result unlock_rect(int level);
    // Level 0 (or a level) as ARGB words, top row first (render targets
    // too). Compressed formats are decoded.
    bool read_argb(int level, std::vector<uint32_t>& out) const;
    // The stored bytes of a level (for writing files); false for a render
    // target or a level that does not exist.
    bool read_level(int level, std::vector<uint8_t>& out) const;
    uint32_t gl_name() const { return tex_; }

private:
    friend class device;
    friend class render_to_surface;
    void upload(int level);
    // The level's bytes as the driver holds them.
    bool download(int level, std::vector<uint8_t>& out) const;
    void drop_copy(int level);
    int w_ = 0, h_ = 0, levels_ = 1;
    int32_t format_ = fmt_unknown;
    uint32_t usage_ = 0;
    uint32_t tex_ = 0, fbo_ = 0;
    std::vector<std::vector<uint8_t>> data_;  // a level's memory copy while it is locked
    uint64_t gl_bytes_ = 0, copy_bytes_ = 0;  // counted in device_memory_use
    uint32_t locked_ = 0;     // bit per level
    uint32_t read_only_ = 0;  // locked for reading only: nothing to upload
    uint32_t blank_ = 0;      // bit per level never written: all zero bytes
};

// A vertex or index buffer. One made write-only is held by the driver
// alone: lock maps the range from the driver (lock_discard lets its old
// contents go, lock_nooverwrite promises not to touch what draws still
// read) and unlock hands it back. Any other keeps a memory copy, readable
// through lock and data(), whose locked range unlock uploads.
class buffer : public resource {
public:
    ~buffer() override;
    uint32_t size() const { return size_; }
    // Hands out the range from offset (bytes 0 = to the end).
    plat::result lock(uint32_t offset, uint32_t bytes, void** out, uint32_t flags = 0);
    plat::result unlock();
    // The memory copy; null for a write-only buffer.
    const uint8_t* data() const { return data_.empty() ? nullptr : data_.data(); }

protected:
    friend class device;
    std::vector<uint8_t> data_;
    uint32_t size_ = 0;
    uint32_t buf_ = 0;
    bool locked_ = false;
    bool mapped_ = false;  // locked through the driver's mapping
    uint32_t dirty_lo_ = 0, dirty_hi_ = 0;
};

// Vertex buffer: the buffer and its vertex format.
class vertex_buffer : public buffer {
public:
    uint32_t fvf() const { return fvf_; }

private:
    friend class device;
    uint32_t fvf_ = 0;
};

// 16-bit index buffer with a memory copy.
class index_buffer : public buffer {};

// Draws into render-target textures with its own depth surface (16 bits):
// begin_scene binds a target and a full viewport, end_scene returns to the
// back buffer. One object serves many targets; its size is fixed when made.
class render_to_surface : public resource {
public:
    ~render_to_surface() override;
    int width() const { return w_; }
    int height() const { return h_; }
    plat::result begin_scene(texture* target, const viewport* vp = nullptr);
    plat::result end_scene();

private:
    friend class device;
    device* dev_ = nullptr;
    int w_ = 0, h_ = 0;
    int32_t format_ = fmt_r5g6b5;
    uint32_t depth_rb_ = 0;
    texture* target_ = nullptr;
};

// A GLSL program pair that replaces the fixed-function pipeline while it is
// set (device::set_shader_program). Its vertex inputs are those of the
// vertex format at the locations 0 position, 1 normal, 3 diffuse, 4
// specular, 5..8 texture coordinate sets, and 9 the per-instance vec4 of
// draw_indexed_instanced ((0, 0, 0, 1) otherwise). It reads the constant
// registers as `uniform vec4 vc[32]` (vertex) and `uniform vec4 pc[32]`
// (pixel) and the texture slots as `layout(binding = n) uniform sampler2D`.
// The recorded render states (depth, blending, culling) stay in force.
constexpr int constant_register_count = 32;
class shader_program : public resource {
public:
    ~shader_program() override;
    uint32_t gl_name() const { return prog_; }

private:
    friend class device;
    uint32_t prog_ = 0;
    int vc_loc_ = -1, pc_loc_ = -1;
};

// ---- presentation and capabilities ----------------------------------------------
enum : uint32_t { swap_discard = 1 };
enum : uint32_t { present_interval_default = 0, present_interval_one = 1, present_interval_immediate = 0x80000000u };

struct present_parameters {
    uint32_t back_buffer_width = 0, back_buffer_height = 0;
    int32_t back_buffer_format = fmt_unknown;
    uint32_t back_buffer_count = 0;
    uint32_t swap_effect = swap_discard;
    plat::window* device_window = nullptr;
    bool windowed = true;
    bool enable_auto_depth_stencil = false;
    int32_t auto_depth_stencil_format = fmt_d16;
    uint32_t refresh_rate = 0;
    uint32_t presentation_interval = present_interval_default;
};

// Raster capability bits.
enum : uint32_t { rastercaps_fogvertex = 0x80, rastercaps_fogtable = 0x100, rastercaps_zfog = 0x200000,
                  rastercaps_wfog = 0x100000 };
enum : uint32_t { texopcaps_bumpenvmap = 0x200000 };

struct device_caps {
    uint32_t device_type = 1;
    uint32_t adapter_ordinal = 0;
    uint32_t raster_caps = 0;
    uint32_t texture_op_caps = 0;
    uint32_t max_texture_width = 0, max_texture_height = 0;
    uint32_t max_simultaneous_textures = 0;
    uint32_t max_texture_blend_stages = 0;
    uint32_t max_user_clip_planes = 0;
    uint32_t max_active_lights = 0;
    float max_point_size = 0;
    uint32_t vertex_shader_version = 0;  // (major << 8) | minor
    uint32_t pixel_shader_version = 0;
};

enum device_status { status_ok, status_lost, status_needs_reset };

// Behaviour flags of device creation.
enum : uint32_t { create_software_vertexprocessing = 32, create_hardware_vertexprocessing = 64,
                  create_mixed_vertexprocessing = 128, create_multithreaded = 4 };
enum : uint32_t { devtype_hal = 1, devtype_ref = 2, devtype_sw = 3 };

// What the device's objects hold, in bytes: the memory copies of the
// textures' levels, the driver's textures (render targets too) and the
// memory copies of the buffers.
struct memory_use {
    uint64_t texture_copies = 0, textures = 0, buffer_copies = 0;
};
memory_use device_memory_use();

// Makes the device on the window's OpenGL context. The software device type
// or software vertex processing ask for the software rasteriser.
plat::result create_device(uint32_t device_type, plat::window* focus, uint32_t behaviour,
                           present_parameters& pp, device** out);

// Whether a texture of the format can be made and sampled (or, for the
// depth formats, a depth surface).
bool check_format(int32_t fmt, bool depth_stencil);

class device : public resource {
public:
    ~device() override;

    // ---- status and frame
    plat::result test_cooperative_level() const;
    // A change of window mode or size: the next test_cooperative_level
    // answers "needs reset".
    void mark_needs_reset() { status_ = status_needs_reset; }
    // Applies the presentation parameters (window mode, back-buffer size)
    // and returns every state to its default, as a reset does.
    plat::result reset(present_parameters& pp);
    plat::result clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil);
    // Hands the frame to the rasteriser's threads and returns while they
    // draw it; the frame is shown once they are done, at the latest when
    // the next frame first draws into the back buffer (or at finish). So
    // the program's next steps (and its frame sleep) run while the frame is
    // drawn, as a device with its own processor presents.
    plat::result present();
    // Shows a presented frame at once (waiting until it is drawn); nothing
    // when none waits.
    void show_presented_frame();
    // Waits until every drawing call issued so far has been carried out
    // (and shows a presented frame).
    void finish();
    plat::result begin_scene() { return plat::ok; }
    plat::result end_scene() { return plat::ok; }
    void get_caps(device_caps& out) const { out = caps_; }
    const std::string& adapter_description() const { return adapter_; }
    int back_buffer_width() const { return bb_w_; }
    int back_buffer_height() const { return bb_h_; }
    // The back buffer (or the bound render target) as ARGB words, top row first.
    bool read_back_buffer(std::vector<uint32_t>& out);

    // ---- states
    plat::result set_render_state(uint32_t state, uint32_t value);
    uint32_t get_render_state(uint32_t state) const;
    plat::result set_texture_stage_state(uint32_t stage, uint32_t state, uint32_t value);
    uint32_t get_texture_stage_state(uint32_t stage, uint32_t state) const;
    plat::result set_sampler_state(uint32_t sampler, uint32_t state, uint32_t value);
    uint32_t get_sampler_state(uint32_t sampler, uint32_t state) const;
    plat::result set_transform(uint32_t kind, const mat4& m);
    plat::result get_transform(uint32_t kind, mat4& out) const;
    plat::result set_light(uint32_t index, const light& l);
    plat::result get_light(uint32_t index, light& out) const;
    plat::result light_enable(uint32_t index, bool enable);
    bool light_enabled(uint32_t index) const;
    plat::result set_material(const material& m);
    const material& get_material() const { return material_; }
    plat::result set_clip_plane(uint32_t index, const float plane[4]);
    // The plane last set for index (world space: points p with
    // plane . (p, 1) >= 0 are kept while it is enabled); false for an index
    // out of range.
    bool get_clip_plane(uint32_t index, float plane[4]) const;
    plat::result set_viewport(const viewport& vp);
    const viewport& get_viewport() const { return viewport_; }
    plat::result set_texture(uint32_t stage, texture* t);
    texture* get_texture(uint32_t stage) const;

    // ---- objects
    plat::result create_texture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, int32_t fmt,
                                uint32_t pool, texture** out);
    plat::result create_vertex_buffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                      vertex_buffer** out);
    plat::result create_index_buffer(uint32_t bytes, uint32_t usage, uint32_t pool, index_buffer** out);
    plat::result create_render_to_surface(uint32_t w, uint32_t h, int32_t fmt, bool depth, int32_t depth_fmt,
                                          render_to_surface** out);

    // ---- programs
    // Compiles and links a GLSL pair (sources without the version line);
    // a failure logs the compiler's or linker's message and leaves *out null.
    plat::result create_shader_program(const char* vertex_source, const char* pixel_source,
                                       shader_program** out);
    // null: the fixed-function pipeline (its recorded states are untouched).
    plat::result set_shader_program(shader_program* p);
    shader_program* get_shader_program() const { return program_set_; }
    // The programs compiled and linked since the device was made (one for
    // every distinct fixed-function state drawn with, and those of
    // create_shader_program).
    uint32_t programs_compiled() const { return programs_compiled_; }
    // Constant registers start..start + count - 1 (vec4 each).
    plat::result set_vertex_constants(uint32_t start, const float* values, uint32_t count);
    plat::result set_pixel_constants(uint32_t start, const float* values, uint32_t count);
    const float* vertex_constants() const { return &vc_[0][0]; }
    const float* pixel_constants() const { return &pc_[0][0]; }

    // ---- drawing
    plat::result set_fvf(uint32_t fvf);
    uint32_t get_fvf() const { return fvf_; }
    plat::result set_stream_source(uint32_t stream, vertex_buffer* vb, uint32_t offset, uint32_t stride);
    plat::result set_indices(index_buffer* ib);
    plat::result draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count);
    plat::result draw_indexed_primitive(uint32_t type, int32_t base_vertex, uint32_t min_index,
                                        uint32_t num_vertices, uint32_t start_index, uint32_t primitive_count);
    plat::result draw_primitive_up(uint32_t type, uint32_t primitive_count, const void* vertices, uint32_t stride);
    plat::result draw_indexed_primitive_up(uint32_t type, uint32_t min_index, uint32_t num_vertices,
                                           uint32_t primitive_count, const uint16_t* indices,
                                           const void* vertices, uint32_t stride);
    // The indexed draw of the stream and indices repeated once per vec4 of
    // `instances` (read by a program at input location 9).
    plat::result draw_indexed_instanced(uint32_t type, int32_t base_vertex, uint32_t start_index,
                                        uint32_t primitive_count, const float* instances, uint32_t count);

    // Called by a buffer as it goes: it is no longer the stream or the
    // indices, and the vertex layout made from it is not reused (a new
    // buffer may get its name).
    void forget_buffer(const buffer* b);

    // Binds a render target (null: the back buffer) with a depth
    // renderbuffer name (0: none). Used by render_to_surface.
    void bind_target(texture* target, uint32_t depth_rb, int w, int h);

    // ---- what the drawing costs (the benchmarks read these)
    // Triangles the draws have handed to the rasteriser since the device was
    // made (every instance of an instanced draw counts).
    uint64_t triangles_submitted() const { return triangles_submitted_; }
    // Seconds the calling thread has waited for the rasteriser since the
    // device was made: in showing a frame, in the pass queue's pacing and in
    // finish.
    double drawing_wait_seconds() const { return wait_seconds_; }
    // Counts the triangles that come out of clipping (those the rasteriser
    // sets up) from begin to end; end waits for the count and returns it.
    // False / 0 where the driver cannot count.
    bool begin_setup_count();
    uint64_t end_setup_count();
    // Counts the fragments that pass the depth test (those the rasteriser
    // shades and writes) from begin to end; end waits for the count and
    // returns it. False / 0 where the driver cannot count.
    bool begin_fragment_count();
    uint64_t end_fragment_count();

    // ---- call trace (tests): while a sink is set, every clear (flags,
    // colour, depth), clip plane, render-state change, texture and target
    // bind and draw appends one line to it; without one nothing is kept.
    void set_trace(std::vector<std::string>* sink) { trace_ = sink; }
    bool tracing() const { return trace_ != nullptr; }
    // Appends a line of the caller's (a marker in the sequence) when tracing.
    void trace_note(const char* text);

private:
    void tracef(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    std::vector<std::string>* trace_ = nullptr;
    friend plat::result create_device(uint32_t, plat::window*, uint32_t, present_parameters&, device**);
    device() = default;
    bool init_gl();
    void defaults();
    void make_storage(buffer& b, uint32_t bytes, uint32_t usage);
    bool prepare_draw(uint32_t type, uint32_t fvf, uint32_t stride, const uint8_t* base, uint32_t vbuf);
    void apply_fixed_states();
    void update_block(uint32_t type);
    void update_xform();
    uint32_t fixed_program();
    void apply_sampler(int s);
    void apply_viewport();

    device_status status_ = status_ok;
    present_parameters pp_;
    device_caps caps_;
    std::string adapter_;
    int bb_w_ = 0, bb_h_ = 0;

    uint32_t rs_[render_state_count] = {};
    uint32_t tss_[max_stage_count][stage_state_count] = {};
    uint32_t samp_[max_sampler_count][sampler_state_count] = {};
    bool samp_dirty_[max_sampler_count] = {};
    mat4 world_, view_, proj_, texm_[max_stage_count];
    struct light_slot {
        uint32_t index = 0;
        light l;
        bool enabled = false;
    };
    std::vector<light_slot> lights_;
    material material_;
    float clip_planes_[6][4] = {};
    viewport viewport_;
    texture* textures_[max_sampler_count] = {};
    uint32_t fvf_ = 0;
    vertex_buffer* stream_ = nullptr;
    uint32_t stream_offset_ = 0, stream_stride_ = 0;
    index_buffer* indices_ = nullptr;

    // current target
    texture* target_ = nullptr;
    int target_w_ = 0, target_h_ = 0;

    // GL objects
    uint32_t vao_ = 0, ubo_ = 0, xform_ubo_ = 0, up_vbo_ = 0, up_ibo_ = 0;
    uint32_t samplers_[max_sampler_count] = {};
    size_t up_vbo_size_ = 0, up_ibo_size_ = 0;
    bool block_dirty_ = true;
    bool xform_dirty_ = true;
    bool gl_states_dirty_ = true;
    bool samp_mips_[max_sampler_count] = {};
    bool layout_valid_ = false;
    uint32_t layout_fvf_ = 0, layout_buf_ = 0, layout_stride_ = 0;
    uintptr_t layout_base_ = 0;
    uint32_t last_type_ = 0;
    // the fixed-function programs by state, the state of the draws and the
    // uniform values last sent
    std::unique_ptr<detail::fixed_programs> fixed_;
    // programs
    shader_program* program_set_ = nullptr;
    uint32_t bound_program_ = 0;
    // the passes queued to the rasteriser: their fences, oldest next
    static constexpr uint32_t passes_ahead = 2;
    void pace_queue();
    void* queued_[passes_ahead] = {};
    uint32_t queue_next_ = 0;
    // a presented frame not yet shown (present returned before it was drawn)
    bool present_pending_ = false;
    void count_triangles(uint32_t type, uint32_t primitives, uint32_t instances);
    uint64_t triangles_submitted_ = 0;
    double wait_seconds_ = 0.0;
    uint32_t setup_query_ = 0;
    uint32_t fragment_query_ = 0;
    float vc_[constant_register_count][4] = {};
    float pc_[constant_register_count][4] = {};
    bool constants_dirty_ = true;
    uint32_t instance_vbo_ = 0;
    uint32_t programs_compiled_ = 0;
};

// ---- images and files ----------------------------------------------------------
// An image decoded to ARGB words, top row first.
struct image {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};
// Decodes .jpg, .bmp and .tga from memory; false (with a log line naming
// what) for a corrupt or unsupported file, a side above max_side, or a
// header that declares more pixels than the file can hold (refused before
// decoding). A null what logs nothing: decoding off the program's thread.
bool decode_image(const std::string& bytes, image& out, const char* what, int max_side = 16384);
// Resamples an image to the size a texture made from it takes (each side
// rounded up to a power of two), as create_texture_from_image would; then
// that makes the texture without resampling.
void round_to_texture_size(image& img);

// A DDS file: format, size and levels with their bytes.
struct dds_image {
    int32_t format = fmt_unknown;
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> levels;
};
// The DDS reader and writer take the same formats: DXT1/3/5, V8U8, L8, A8
// and the mask formats (R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, A8R8G8B8,
// X8R8G8B8, R8G8B8). write_dds returns "" for any other format.
bool dds_can_hold(int32_t fmt);
bool read_dds(const std::string& bytes, dds_image& out, const char* what);
std::string write_dds(const dds_image& img);

// Converts ARGB words to the texel bytes of a format (the uncompressed
// formats above, V8U8 excepted) and back.
bool convert_from_argb(const uint32_t* argb, int w, int h, int32_t fmt, uint8_t* dst, int pitch);
bool convert_to_argb(const uint8_t* src, int w, int h, int pitch, int32_t fmt, uint32_t* argb);
// Decodes DXT1/3/5 blocks of a w x h level to ARGB.
bool decode_dxt(const uint8_t* src, size_t bytes, int w, int h, int32_t fmt, uint32_t* argb);

// What the loaders use in place of creating a texture from a file:
// width/height 0 take the file's size rounded up to a power of two, levels
// 0 make the full chain, fmt_unknown keeps the file's own format (DDS) or
// takes A8R8G8B8; colour_key (non-zero) turns matching pixels into
// transparent black. A DDS file keeps its own format and levels.
plat::result create_texture_from_file(device* dev, const char* path, uint32_t width, uint32_t height,
                                      uint32_t levels, int32_t fmt, uint32_t color_key, texture** out);
plat::result create_texture_from_image(device* dev, const image& img, uint32_t levels, int32_t fmt,
                                       uint32_t color_key, texture** out);
// Saves a texture's levels as a DDS file (written atomically).
bool save_texture_dds(const texture* t, const char* path);

}  // namespace gfx
