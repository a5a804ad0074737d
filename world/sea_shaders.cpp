// The sea's four GLSL program pairs, by number: 253/254 reflection and
// refraction, 265/259 reflection, 272/269 refraction, 267/268 shaded.
//
// Interface (constant registers, the same values in the vertex set vc[] and
// the pixel set pc[]):
//   c0-c3   transpose(world x view x projection)
//   c4-c7   transpose(world x view)
//   c8      (1/P, 2/P, surface scroll, daylight or the tile's fade x daylight)
//   c10     (fog distance, 1, 2.3 / fog distance, e): fog = e^(-distance x c10.z)
//   c11     (sun vector x daylight, 0.75 x daylight)
//   c17     camera - world translation (y: height above or below the surface)
//   c20     (sun vector, daylight)
//   c21     (-world x, 0.5, -world z, 0.5 / P): the world position of a vertex
//           is its position minus c21.xz; a second, world-anchored lookup of
//           the water normal map at that position x c21.w (once per two
//           patches) is mixed in with weight c21.y, so the repeat of the
//           patch does not show
//   c22     (5 / underwater visibility, bump, sea level, 0.5 x bump)
//   c3, c4  sea colour and fog colour (swapped under water); c5 daylight
//           colour; c6 (0.1 bump, 0.25 bump, bump, cell size); c7 the colour
//           reflected without a reflection image
//   c23     (1 under water, 0, 0, 0)
//   c24     (the fog colour state, 1 while fog is on): the fog blends towards it
//   c25     (1 / viewport width, 1 / viewport height): pixel centres at whole
//           screen coordinates, as the fixed-function drawing has them
// Vertex inputs: position, normal, tex0 (surface), tex1.x (foam); input 9 is
// the per-tile vec4 (x, z offset, fade, 0) of an instanced draw, (0, 0, 0, 1)
// otherwise (then c8.w is the fade).
//   c26     (-8 e, 250 e, 0, 0), e the lookup exponent: the Fresnel term is
//           (1 + f)^c26.x above the surface and max(1, 2 f)^c26.x under it (f
//           the cosine of the view angle), the sun highlight h^c26.y (h the
//           cosine between the reflected view and the sun): the values the
//           lookup textures hold, computed exactly per pixel
//   c27     (255 / 127, -128 / 127, 0, 0): du, dv = surface map red, green x
//           c27.x + c27.y (zero without the map)
// Images are looked up in screen space through S(0.5, -0.5, 1) T(0.5, 0.5, 0);
// foam = spray x tex1.u, the spray from the surface map's blue.
//
// Each pair is compiled per drawing state (sea_shader_variant): UNDER for the
// camera under the surface, FOG while the frame's fog is on, WAKE while the
// wake image holds anything (blank, it would add zero), so that the pixel
// program carries no branch on them.

#include <string>

#include "world/sea_shaders.h"

namespace {

const char* const vertex_body = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 5) in vec2 a_tex0;
layout(location = 6) in vec2 a_tex1;
layout(location = 9) in vec4 a_tile;
uniform vec4 vc[32];
out vec3 v_local;
out vec3 v_normal;
out vec2 v_tc;
out vec2 v_world_tc;
out vec4 v_clip;
out float v_foam;
out float v_fade;
out float v_dist;
void main() {
  vec4 p = vec4(a_pos + vec3(a_tile.x, 0.0, a_tile.y), 1.0);
  vec4 clip = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));
  vec3 eye = vec3(dot(p, vc[4]), dot(p, vc[5]), dot(p, vc[6]));
  v_clip = clip;
  clip.x += clip.w * vc[25].x;
  clip.y -= clip.w * vc[25].y;
  gl_Position = clip;
  v_local = p.xyz;
  v_normal = a_normal;
  v_tc = a_tex0 + vec2(vc[8].z, 0.5 * vc[8].z);
  v_world_tc = (p.xz - vc[21].xz) * vc[21].w;
  float fade = a_tile.w > 0.5 ? vc[8].w : a_tile.z;
  v_fade = clamp(fade / max(vc[20].w, 0.001), 0.0, 1.0);
  v_foam = a_tex1.x * v_fade;
  v_dist = length(eye);
}
)";

// Samplers by layout: with a pass image (REFLECT or REFRACT) water 0,
// refraction 1, reflection 2, surface 3, lookup 4, wake 5; else surface 0,
// water 1, lookup 2, wake 3. The surface map holds the water normal map and
// the spray at twice its repeat, both read at the surface's coordinates in
// one lookup; the water map itself serves the world-anchored lookup. The
// lookup slot keeps its place in the layout; the program computes what it
// holds (c26).
const char* const pixel_body = R"(
#if REFLECT || REFRACT
layout(binding = 0) uniform sampler2D water_map;
layout(binding = 1) uniform sampler2D refraction_image;
layout(binding = 2) uniform sampler2D reflection_image;
layout(binding = 3) uniform sampler2D surface_map;
layout(binding = 4) uniform sampler2D lookup;
layout(binding = 5) uniform sampler2D wake_image;
#else
layout(binding = 0) uniform sampler2D surface_map;
layout(binding = 1) uniform sampler2D water_map;
layout(binding = 2) uniform sampler2D lookup;
layout(binding = 3) uniform sampler2D wake_image;
#endif
uniform vec4 pc[32];
in vec3 v_local;
in vec3 v_normal;
in vec2 v_tc;
in vec2 v_world_tc;
in vec4 v_clip;
in float v_foam;
in float v_fade;
in float v_dist;
out vec4 frag;
void main() {
  float daylight = pc[20].w;
  // Surface normal: the mesh normal bent by the normal map (du, dv), with a
  // world-anchored second lookup so the patch repeat does not show.
  vec4 surface = texture(surface_map, v_tc);
  vec2 bump = surface.rg * pc[27].x + pc[27].y + pc[21].y * texture(water_map, v_world_tc).rg;
  bump *= pc[6].y * v_fade;
  vec3 n = normalize(vec3(v_normal.x + bump.x, max(v_normal.y, 0.05), v_normal.z + bump.y));
  vec3 to_eye = pc[17].xyz - v_local;
#if UNDER
  n = -n;
  to_eye.y = -pc[17].y - v_local.y;
#endif
  vec3 v = normalize(to_eye);
  float facing = clamp(dot(n, v), 0.0, 1.0);
#if UNDER
  float fresnel = pow(max(1.0, 2.0 * facing), pc[26].x);
#else
  float fresnel = pow(1.0 + facing, pc[26].x);
#endif
  vec3 sun = normalize(pc[20].xyz);
  vec3 r = reflect(-v, n);
  float highlight = pow(clamp(dot(r, sun), 0.0, 1.0), pc[26].y) * v_fade;
  vec2 screen = v_clip.xy / max(v_clip.w, 1e-4) * vec2(0.5, -0.5) + vec2(0.5, 0.5);
  vec2 offset = bump * 0.1;
  vec3 water = pc[3].rgb;
#if REFRACT
  vec3 below = texture(refraction_image, screen + offset).rgb * 0.5 + water * 0.5;
#else
  vec3 below = water;
#endif
#if REFLECT
  vec3 above = texture(reflection_image, screen + offset).rgb;
#else
  vec3 above = pc[7].rgb;
#endif
  vec3 colour = mix(below, above, fresnel);
  colour += highlight * pc[5].rgb;
  float foam = surface.b * v_foam;
  colour = mix(colour, pc[5].rgb * 0.9, clamp(foam, 0.0, 1.0));
#if WAKE
  vec4 wake = texture(wake_image, screen);
  colour += wake.rgb * daylight * 0.5;
#endif
#if FOG
#if UNDER
  float density = pc[22].x;
#else
  float density = pc[10].z;
#endif
  float fog = exp(-v_dist * density);
  colour = mix(pc[24].rgb, colour, clamp(fog, 0.0, 1.0));
#endif
  frag = vec4(colour, 1.0);
}
)";

std::string with_defines(bool reflect, bool refract, const char* body) {
    std::string s = "#define REFLECT ";
    s += reflect ? "1" : "0";
    s += "\n#define REFRACT ";
    s += refract ? "1" : "0";
    s += "\n";
    s += body;
    return s;
}

struct source_table {
    std::string vertex[4], pixel[4];
    source_table() {
        for (int i = 0; i < 4; ++i) {
            const bool reflect = i < 2, refract = (i & 1) == 0;
            vertex[i] = with_defines(reflect, refract, vertex_body);
            pixel[i] = with_defines(reflect, refract, pixel_body);
        }
    }
};

const source_table& sources() {
    static const source_table t;
    return t;
}

}  // namespace

const char* sea_shader_source(int id) {
    const auto& t = sources();
    switch (id) {
    case 253: return t.vertex[0].c_str();
    case 254: return t.pixel[0].c_str();
    case 265: return t.vertex[1].c_str();
    case 259: return t.pixel[1].c_str();
    case 272: return t.vertex[2].c_str();
    case 269: return t.pixel[2].c_str();
    case 267: return t.vertex[3].c_str();
    case 268: return t.pixel[3].c_str();
    default: return nullptr;
    }
}

const char* (*sea_shader_source_hook)(int id) = nullptr;

std::string sea_shader_variant(const char* source, bool under, bool fog, bool wake) {
    std::string s = "#define UNDER ";
    s += under ? "1" : "0";
    s += "\n#define FOG ";
    s += fog ? "1" : "0";
    s += "\n#define WAKE ";
    s += wake ? "1" : "0";
    s += "\n";
    s += source ? source : "";
    return s;
}
