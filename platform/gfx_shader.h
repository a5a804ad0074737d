#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The fixed-function pipeline as GLSL programs made for the state of a draw:
// the key below holds every state that decides what the program does (the
// texture stages' operations and arguments, lighting, fog, alpha test,
// coordinate generation, clip planes, points); the values those states
// carry (matrices, colours, lights, fog distances, the alpha reference) are
// read from two uniform blocks (std140: every member is a vec4, a mat4 or
// an array of them) that every program shares.
namespace gfx::detail {

// What changes with every object: its matrices (binding 1).
struct ff_xform {
    float world_view[16];
    float world[16];
    float normal_mat[16];
};

// Everything else (binding 0).
struct ff_block {
    float proj[16];
    float tex_mat[4][16];
    float clip_planes[6][4];
    float light_pos[8][4];  // camera space
    float light_dir[8][4];  // camera space, toward the light
    float light_diffuse[8][4];
    float light_specular[8][4];
    float light_ambient[8][4];
    float light_atten[8][4];  // a0, a1, a2, range
    float light_spot[8][4];   // cos(inner / 2), cos(outer / 2), falloff
    float mat_diffuse[4], mat_ambient[4], mat_specular[4], mat_emissive[4];
    float global_ambient[4];
    float fog_color[4];
    float fog_params[4];  // start, end, density
    float tfactor[4];
    float vp[4];            // viewport x, y, width, height
    float point_params[4];  // size, min, max
    float point_scale[4];   // a, b, c
    float bump[4][4];       // per stage: 00, 01, 10, 11
    float misc_f[4];        // alpha reference (0..255), material power
};

constexpr int ff_stages = 4;
constexpr int ff_lights = 8;

// The state a program is made for. Every field is a small number; states
// that cannot change what is drawn (the stages after the first disabled
// one, arguments an operation does not read, the coordinates of a stage
// that samples nothing, the fog modes while fog is off, the lights while
// lighting is off) are left at zero so that they do not make programs of
// their own. Value-initialise before filling: keys are compared bytewise.
struct ff_key {
    // vertex
    uint8_t pretransformed;         // XYZRHW positions
    uint8_t lighting;               // lighting on (never with pretransformed positions)
    uint8_t light_count;            // active lights (0..8)
    uint8_t light_type[ff_lights];  // 1 point, 2 spot, 3 directional
    uint8_t has_normal, normalize, local_viewer;
    uint8_t material_source[4];  // diffuse, ambient, specular, emissive: 0 material, 1 colour 1, 2 colour 2
    uint8_t has_diffuse, has_specular;
    uint8_t tex_size[4];  // components of the coordinate sets 0..3 the stages read
    uint8_t tc_set[ff_stages], tc_gen[ff_stages], tc_count[ff_stages], tc_projected[ff_stages];
    uint8_t clip_mask;  // planes enabled
    uint8_t points;     // point lists (or polygons drawn as points)
    uint8_t has_psize, point_scale;
    uint8_t fog;                               // fog on
    uint8_t vertex_fog, table_fog, range_fog;  // fog modes (0 none, 1 exp, 2 exp2, 3 linear)
    // pixel
    uint8_t sprite;  // point sprites: coordinates from the point
    uint8_t stages;  // stages before the first disabled one
    uint8_t color_op[ff_stages], color_arg1[ff_stages], color_arg2[ff_stages];
    uint8_t alpha_op[ff_stages], alpha_arg1[ff_stages], alpha_arg2[ff_stages];
    uint8_t texture[ff_stages];  // the stage samples a bound texture
    uint8_t specular;            // the specular colour is added
    uint8_t alpha_test;          // a comparison that can reject (never, less .. greater-or-equal)
};

bool operator==(const ff_key& a, const ff_key& b);
struct ff_key_hash {
    size_t operator()(const ff_key& k) const;
};

// The states a key stands for, as one line for the log.
std::string ff_key_text(const ff_key& k);

// The two sources of the program for a key (with their version lines).
std::string ff_vertex_source(const ff_key& k);
std::string ff_fragment_source(const ff_key& k);

}  // namespace gfx::detail
