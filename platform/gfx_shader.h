#pragma once
#include <cstdint>

// The fixed-function pipeline as one GLSL program: its source and the
// uniform block the device fills from the recorded states (std140: every
// member is a vec4, an ivec4, a mat4 or an array of them).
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
    float light_pos[8][4];  // camera space; w = type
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
    int32_t flags0[4];      // lighting, active lights, pre-transformed, has normal
    int32_t flags1[4];      // fog enable, vertex fog mode, table fog mode, specular enable
    int32_t flags2[4];      // diffuse, ambient, specular, emissive source (0 material, 1 colour 1, 2 colour 2)
    int32_t flags3[4];      // alpha test, alpha func, normalise normals, local viewer
    int32_t flags4[4];      // clip plane mask, sprite points, point scale, has point size
    int32_t flags5[4];      // has diffuse, has specular, range fog, 0
    int32_t tex_size[4];    // components of texture coordinate sets 0..3
    int32_t stage_color[4][4];  // op, arg1, arg2, texture bound
    int32_t stage_alpha[4][4];  // op, arg1, arg2
    int32_t stage_tc[4][4];     // coordinate set, generation mode, transform count, projected
};

extern const char* const ff_vertex_source;
extern const char* const ff_fragment_source;

}  // namespace gfx::detail
