/*
 * Turns a fixed-function state key into GLSL vertex and fragment program text, and gives that key
 * bytewise equality, a hash and a one-line log description. The vertex program is built in a fixed
 * order: the shared uniform blocks, then preprocessor switches and constants written from the key,
 * then the fixed body that opens main, then one coordinate block per texturing stage, then the
 * closing brace. The fragment program declares the same blocks and the interpolated values, one
 * sampler per texturing stage, and then chains the stages through a running colour `cur`. After
 * the stages it adds specular, then fog, then the alpha test. Equality and hashing both read raw
 * bytes, so two keys must be value-initialised and filled the same way to share a program.
 */
#include "platform/gfx_shader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace gfx::detail {

// Bytewise comparison: keys that differ in any byte are unequal, even in a field the generated
// text never reads, so fields that don't matter must be left at zero.
bool operator==(const ff_key& a, const ff_key& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

size_t ff_key_hash::operator()(const ff_key& k) const {
    // FNV-1a over the key's bytes (all of them fields: no padding).
    static_assert(alignof(ff_key) == 1);
    const auto* p = reinterpret_cast<const uint8_t*>(&k);
    // The standard 64-bit FNV offset basis; each byte is XORed in and then multiplied by the FNV
    // prime.
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < sizeof k; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    // Where size_t is 32 bits, only the low half of the hash survives.
    return static_cast<size_t>(h);
}

namespace {

// Appends printf-style text.
void add(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 512-byte buffer. vsnprintf returns the full length even when it truncates, so the
// append is capped at 511, the characters actually written. A zero or negative result appends
// nothing.
void add(std::string& s, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0)
        s.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// Spelled as GLSL bool literals for the const declarations.
const char* flag(int v) { return v ? "true" : "false"; }

// The members and array sizes mirror ff_block (binding 0) and ff_xform (binding 1) one for one.
// Under std140 a vec4 or mat4 starts on a 16-byte boundary, which matches the plain float arrays
// of the C structs, so both sides must change together. The version line comes first because the
// generated defines are appended after it.
const char* const block_source = R"(#version 450 core
layout(std140, binding = 0) uniform ff_block {
  mat4 proj; mat4 tex_mat[4];
  vec4 clip_planes[6]; vec4 light_pos[8]; vec4 light_dir[8]; vec4 light_diffuse[8];
  vec4 light_specular[8]; vec4 light_ambient[8]; vec4 light_atten[8]; vec4 light_spot[8];
  vec4 mat_diffuse; vec4 mat_ambient; vec4 mat_specular; vec4 mat_emissive; vec4 global_ambient;
  vec4 fog_color; vec4 fog_params; vec4 tfactor; vec4 vp; vec4 point_params; vec4 point_scale;
  vec4 bump[4]; vec4 misc_f;
};
layout(std140, binding = 1) uniform ff_xform { mat4 world_view; mat4 world; mat4 normal_mat; };
)";

// The vertex program's body up to the texture coordinates: the key's states
// are the constants declared before it, so that the compiler keeps only the
// branches they choose.
const char* const vertex_body = R"(
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in float a_psize;
layout(location = 3) in vec4 a_diffuse;
layout(location = 4) in vec4 a_specular;
layout(location = 5) in vec4 a_tex0;
layout(location = 6) in vec4 a_tex1;
layout(location = 7) in vec4 a_tex2;
layout(location = 8) in vec4 a_tex3;

out vec4 v_diffuse;
out vec4 v_specular;
out vec4 v_tc[4];
out float v_fog;
out float v_eye_z;

#if VERTEX_FOG_ON
float fog_factor(int mode, float d) {
  float f = 1.0;
  if (mode == 3) {
    float range = fog_params.y - fog_params.x;
    f = range != 0.0 ? (fog_params.y - d) / range : (d < fog_params.y ? 1.0 : 0.0);
  } else if (mode == 1) {
    f = exp(-fog_params.z * d);
  } else if (mode == 2) {
    float e = fog_params.z * d;
    f = exp(-e * e);
  }
  return clamp(f, 0.0, 1.0);
}
#endif

// Missing components: a pair (u, v) becomes (u, v, 1, 0), so that a texture
// matrix translates 2D coordinates with its third row.
vec4 tex_input(vec4 t, int n) {
  if (n == 1) return vec4(t.x, 1.0, 0.0, 0.0);
  if (n == 2) return vec4(t.xy, 1.0, 0.0);
  if (n == 3) return vec4(t.xyz, 1.0);
  return t;
}

#if LIGHTING_ON
vec4 material_source(int src, vec4 mat) {
  if (src == 1) return a_diffuse;
  if (src == 2) return a_specular;
  return mat;
}
#endif

void main() {
  vec3 eye = vec3(0.0);
  vec3 n = vec3(0.0);  // no normal: lights add nothing
#if PRETRANSFORMED_ON
  {
    float w = a_pos.w > 0.0 ? 1.0 / a_pos.w : 1.0;
    float x = (a_pos.x - vp.x) / vp.z * 2.0 - 1.0;
    float y = 1.0 - (a_pos.y - vp.y) / vp.w * 2.0;
    gl_Position = vec4(x * w, y * w, a_pos.z * w, w);
    eye = vec3(0.0, 0.0, w);
#if CLIP_PLANES > 0
    for (int i = 0; i < CLIP_PLANES; ++i) gl_ClipDistance[i] = 1.0;
#endif
  }
#else
  {
    vec4 p = vec4(a_pos.xyz, 1.0);
    eye = (world_view * p).xyz;
    gl_Position = proj * vec4(eye, 1.0);
#if CLIP_PLANES > 0
    // Planes below the highest one that are off stay at 1: the software
    // rasteriser also drops primitives by the distances of planes that are
    // not enabled.
    vec4 world_pos = world * p;
    for (int i = 0; i < CLIP_PLANES; ++i)
      gl_ClipDistance[i] = (CLIP_MASK & (1 << i)) != 0 ? dot(clip_planes[i], world_pos) : 1.0;
#endif
    if (HAS_NORMAL) {
      n = mat3(normal_mat) * a_normal;
      if (NORMALIZE && dot(n, n) > 0.0) n = normalize(n);
    }
  }
#endif
  // Pixel centres lie at whole screen coordinates.
  gl_Position.x += gl_Position.w / vp.z;
  gl_Position.y -= gl_Position.w / vp.w;
  v_eye_z = eye.z;

  vec4 diffuse = HAS_DIFFUSE ? a_diffuse : vec4(1.0);
  vec4 specular = HAS_SPECULAR ? a_specular : vec4(0.0);
#if LIGHTING_ON
  {
    vec4 md = material_source(MATERIAL_SOURCE[0], mat_diffuse);
    vec4 ma = material_source(MATERIAL_SOURCE[1], mat_ambient);
    vec4 ms = material_source(MATERIAL_SOURCE[2], mat_specular);
    vec4 me = material_source(MATERIAL_SOURCE[3], mat_emissive);
    vec3 amb = global_ambient.rgb;
    vec3 dif = vec3(0.0);
    vec3 spe = vec3(0.0);
    vec3 to_eye = LOCAL_VIEWER ? normalize(-eye) : vec3(0.0, 0.0, -1.0);
    for (int i = 0; i < LIGHT_COUNT; ++i) {
      vec3 l;
      float att = 1.0;
      if (LIGHT_TYPE[i] == 3) {
        l = light_dir[i].xyz;
      } else {
        vec3 d = light_pos[i].xyz - eye;
        float dist = length(d);
        if (dist > light_atten[i].w) continue;
        l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
        float den = light_atten[i].x + light_atten[i].y * dist + light_atten[i].z * dist * dist;
        att = den > 0.0 ? 1.0 / den : 1.0;
        if (LIGHT_TYPE[i] == 2) {
          // Spot cone: full inside the inner angle, nothing outside the
          // outer one, a falloff power between.
          float rho = dot(l, light_dir[i].xyz);
          float ci = light_spot[i].x, co = light_spot[i].y;
          if (rho <= co) continue;
          if (rho < ci) att *= pow(clamp((rho - co) / max(ci - co, 1e-6), 0.0, 1.0), light_spot[i].z);
        }
      }
      amb += att * light_ambient[i].rgb;
      float ndl = dot(n, l);
      if (ndl > 0.0) {
        dif += att * ndl * light_diffuse[i].rgb;
        if (misc_f.y > 0.0) {
          vec3 h = normalize(to_eye + l);
          float ndh = max(dot(n, h), 0.0);
          spe += att * pow(ndh, misc_f.y) * light_specular[i].rgb;
        }
      }
    }
    diffuse = vec4(clamp(me.rgb + ma.rgb * amb + md.rgb * dif, 0.0, 1.0), md.a);
    specular = vec4(clamp(ms.rgb * spe, 0.0, 1.0), specular.a);
  }
#endif
  v_diffuse = diffuse;
  v_specular = specular;

  // Fog factor per vertex (vertex fog), or the specular alpha when no fog
  // mode is chosen.
#if VERTEX_FOG_ON
  {
    float d = RANGE_FOG ? length(eye) : eye.z;
    v_fog = fog_factor(VERTEX_FOG, d);
  }
#else
  v_fog = HAS_SPECULAR ? a_specular.a : 1.0;
#endif

#if POINTS
  float size = HAS_PSIZE ? a_psize : point_params.x;
  if (POINT_SCALE) {
    float de = length(eye);
    float k = point_scale.x + point_scale.y * de + point_scale.z * de * de;
    size = k > 0.0 ? vp.w * size * sqrt(1.0 / k) : size;
  }
  gl_PointSize = clamp(size, max(point_params.y, 1.0), max(point_params.z, 1.0));
#endif
)";

// The value of a stage argument: the source (diffuse, current, texture,
// factor, specular), then its complement, then its alpha in every channel.
std::string argument(int a) {
    // The low four bits pick the source: 0 diffuse, 2 texture, 3 factor, 4 specular, any other
    // value the current colour. The complement is applied before the alpha replication, so 50 (32
    // | 16 | 2) gives vec4((vec4(1.0) - t).a), one minus the texture's alpha.
    const int source = a & 15;
    std::string r = source == 0   ? "v_diffuse"
                    : source == 2 ? "t"
                    : source == 3 ? "tfactor"
                    : source == 4 ? "v_specular"
                                  : "cur";
    if (a & 16)
        r = "(vec4(1.0) - " + r + ")";
    if (a & 32)
        r = "vec4(" + r + ".a)";
    return r;
}

// A stage operation on two argument values.
std::string operation(int op, const std::string& a1, const std::string& a2) {
    // Returns GLSL text for the stage result, and any code not listed yields the first argument.
    // In the mix cases the named alpha weights a1, so an alpha of 1 gives a1 and 0 gives a2. Case
    // 24 writes its dot product to all four channels.
    switch (op) {
    case 3: return a2;
    case 4: return a1 + " * " + a2;
    case 5: return "2.0 * " + a1 + " * " + a2;
    case 6: return "4.0 * " + a1 + " * " + a2;
    case 7: return a1 + " + " + a2;
    case 8: return a1 + " + " + a2 + " - 0.5";
    case 10: return a1 + " - " + a2;
    case 12: return "mix(" + a2 + ", " + a1 + ", v_diffuse.a)";
    case 13: return "mix(" + a2 + ", " + a1 + ", t.a)";
    case 14: return "mix(" + a2 + ", " + a1 + ", tfactor.a)";
    case 16: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case 24: return "vec4(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5))";
    default: return a1;
    }
}

// The alpha test as the condition that rejects a fragment (a8 the alpha in
// 0..255, ref the reference).
const char* rejection(int func) {
    // Each case negates the comparison that keeps a fragment, so for 2 a fragment survives only
    // when a8 < ref. Function 1 rejects everything, and 0 or any unknown value rejects nothing.
    switch (func) {
    case 1: return "true";
    case 2: return "!(a8 < ref)";
    case 3: return "!(a8 == ref)";
    case 4: return "!(a8 <= ref)";
    case 5: return "!(a8 > ref)";
    case 6: return "!(a8 != ref)";
    case 7: return "!(a8 >= ref)";
    default: return "false";
    }
}

// The fog factor of a mode at distance d (the sources' fog_factor).
const char* fog_expression(int mode) {
    // The same formulas as the vertex body's fog_factor. Any mode besides 1 and 2 takes the linear
    // form, which becomes a step at the end distance when start equals end. The caller clamps the
    // result.
    switch (mode) {
    case 1: return "exp(-fog_params.z * d)";
    case 2: return "exp(-(fog_params.z * d) * (fog_params.z * d))";
    default:
        return "(fog_params.y != fog_params.x ? (fog_params.y - d) / (fog_params.y - fog_params.x)"
               " : (d < fog_params.y ? 1.0 : 0.0))";
    }
}

}  // namespace

// Stage entries stop at k.stages and lights at light_count, each capped at the array size. The
// coordinate fields are printed for all four stages regardless.
std::string ff_key_text(const ff_key& k) {
    std::string s;
    add(s, "stages %d", k.stages);
    for (int i = 0; i < ff_stages && i < k.stages; ++i)
        add(s, " [%d %d %d / %d %d %d%s]", k.color_op[i], k.color_arg1[i], k.color_arg2[i], k.alpha_op[i],
            k.alpha_arg1[i], k.alpha_arg2[i], k.texture[i] ? " tex" : "");
    add(s, ", coordinates");
    for (int i = 0; i < ff_stages; ++i)
        add(s, " %d/%d/%d/%d", k.tc_set[i], k.tc_gen[i], k.tc_count[i], k.tc_projected[i]);
    add(s, " sizes %d %d %d %d", k.tex_size[0], k.tex_size[1], k.tex_size[2], k.tex_size[3]);
    add(s, ", %s", k.pretransformed ? "pre-transformed" : "transformed");
    add(s, ", lighting %d lights %d (", k.lighting, k.light_count);
    for (int i = 0; i < ff_lights && i < k.light_count; ++i)
        add(s, i ? " %d" : "%d", k.light_type[i]);
    add(s, ") sources %d %d %d %d normal %d normalise %d local viewer %d", k.material_source[0],
        k.material_source[1], k.material_source[2], k.material_source[3], k.has_normal, k.normalize,
        k.local_viewer);
    add(s, ", colours %d %d specular add %d", k.has_diffuse, k.has_specular, k.specular);
    add(s, ", fog %d vertex %d table %d range %d", k.fog, k.vertex_fog, k.table_fog, k.range_fog);
    add(s, ", alpha test %d, clip %d, points %d sprite %d size %d scale %d", k.alpha_test, k.clip_mask, k.points,
        k.sprite, k.has_psize, k.point_scale);
    return s;
}

std::string ff_vertex_source(const ff_key& k) {
    std::string s = block_source;
    // The array size is the highest enabled plane plus one. Mask 5 (planes 0 and 2) gives 3, and
    // the body writes 1.0 for the disabled plane 1 in between.
    int clip_planes = 0;
    for (int i = 0; i < 6; ++i)
        if (k.clip_mask & (1 << i))
            clip_planes = i + 1;
    // These are switches the body tests with #if, so its fog, lighting and position paths are
    // dropped as text. The const values below steer ordinary if statements instead.
    add(s, "#define CLIP_PLANES %d\n#define POINTS %d\n", clip_planes, k.points ? 1 : 0);
    // The larger parts the state leaves out are left out of the text as
    // well: the compiler then never reads them.
    add(s, "#define PRETRANSFORMED_ON %d\n#define LIGHTING_ON %d\n#define VERTEX_FOG_ON %d\n", k.pretransformed ? 1 : 0,
        k.lighting ? 1 : 0, k.vertex_fog != 0 ? 1 : 0);
    // The built-in output block is redeclared with only the members the body writes: gl_PointSize
    // under POINTS and gl_ClipDistance when CLIP_PLANES > 0. Those are the same conditions the
    // body uses.
    s += "out gl_PerVertex {\n  vec4 gl_Position;\n";
    if (k.points)
        s += "  float gl_PointSize;\n";
    if (clip_planes > 0)
        add(s, "  float gl_ClipDistance[%d];\n", clip_planes);
    s += "};\n";
    add(s, "const bool PRETRANSFORMED = %s;\n", flag(k.pretransformed));
    add(s, "const bool LIGHTING = %s;\n", flag(k.lighting));
    add(s, "const int LIGHT_COUNT = %d;\n", k.light_count);
    // Always eight entries with unused ones at zero. The body's loop reads only the first
    // LIGHT_COUNT.
    add(s, "const int LIGHT_TYPE[8] = int[8](%d, %d, %d, %d, %d, %d, %d, %d);\n", k.light_type[0], k.light_type[1],
        k.light_type[2], k.light_type[3], k.light_type[4], k.light_type[5], k.light_type[6], k.light_type[7]);
    add(s, "const bool HAS_NORMAL = %s;\nconst bool NORMALIZE = %s;\nconst bool LOCAL_VIEWER = %s;\n",
        flag(k.has_normal), flag(k.normalize), flag(k.local_viewer));
    add(s, "const int MATERIAL_SOURCE[4] = int[4](%d, %d, %d, %d);\n", k.material_source[0], k.material_source[1],
        k.material_source[2], k.material_source[3]);
    add(s, "const bool HAS_DIFFUSE = %s;\nconst bool HAS_SPECULAR = %s;\n", flag(k.has_diffuse),
        flag(k.has_specular));
    add(s, "const int CLIP_MASK = %d;\n", k.clip_mask);
    add(s, "const bool HAS_PSIZE = %s;\nconst bool POINT_SCALE = %s;\n", flag(k.has_psize), flag(k.point_scale));
    add(s, "const int VERTEX_FOG = %d;\nconst bool RANGE_FOG = %s;\n", k.vertex_fog, flag(k.range_fog));
    // The body opens main and leaves it open, so the stage blocks below land inside it and the
    // brace at the end closes it.
    s += vertex_body;
    // The coordinates of the stages that sample a texture.
    for (int i = 0; i < ff_stages && i < k.stages; ++i) {
        // With sprites the fragment program reads gl_PointCoord, so no stage coordinates are
        // written.
        if (!k.texture[i] || k.sprite)
            continue;
        add(s, "  {  // stage %d\n", i);
        switch (k.tc_gen[i]) {
        case 1: s += "    vec4 t = vec4(n, 1.0);\n"; break;
        case 2: s += "    vec4 t = vec4(eye, 1.0);\n"; break;
        case 3: s += "    vec4 t = vec4(reflect(normalize(eye), n), 1.0);\n"; break;
        // The & 3 keeps the set index in 0..3, both for the a_tex input name and for the tex_size
        // lookup. tex_input then pads the coordinate from its component count.
        default: add(s, "    vec4 t = tex_input(a_tex%d, %d);\n", k.tc_set[i] & 3, k.tex_size[k.tc_set[i] & 3]);
        }
        // A nonzero count applies the stage's texture matrix. Projection divides by component
        // count − 1, so a count of 3 divides by t[2], and the division is skipped when that
        // component is zero.
        if (k.tc_count[i]) {
            add(s, "    t = tex_mat[%d] * t;\n", i);
            if (k.tc_projected[i])
                add(s, "    if (t[%d] != 0.0) t /= t[%d];\n", k.tc_count[i] - 1, k.tc_count[i] - 1);
        }
        add(s, "    v_tc[%d] = t;\n  }\n", i);
    }
    s += "}\n";
    return s;
}

std::string ff_fragment_source(const ff_key& k) {
    std::string s = block_source;
    s += R"(
in vec4 v_diffuse;
in vec4 v_specular;
in vec4 v_tc[4];
in float v_fog;
in float v_eye_z;
layout(location = 0) out vec4 o_color;
)";
    // The sampler binding is the stage index, so each texture must be bound to the unit of its
    // stage.
    for (int i = 0; i < ff_stages && i < k.stages; ++i)
        if (k.texture[i])
            add(s, "layout(binding = %d) uniform sampler2D tex%d;\n", i, i);
    s += "void main() {\n  vec4 cur = v_diffuse;\n";
    // Declared once at the top of main when any stage is a bump stage (op 22). Each stage is its
    // own block, and the offset must outlive it to reach the next stage.
    for (int i = 0; i < ff_stages && i < k.stages; ++i)
        if (k.color_op[i] == 22) {
            s += "  vec2 bump_offset = vec2(0.0);\n";
            break;
        }
    // Only the stage directly after a bump stage is shifted, because every non-bump stage clears
    // this flag.
    bool bump_before = false;  // the last stage shifts this one's coordinates
    for (int i = 0; i < ff_stages && i < k.stages; ++i) {
        const int op = k.color_op[i];
        add(s, "  {  // stage %d\n", i);
        std::string uv = k.sprite ? "gl_PointCoord" : "v_tc[" + std::to_string(i) + "].xy";
        if (bump_before)
            uv += " + bump_offset";
        if (k.texture[i])
            add(s, "    vec4 t = texture(tex%d, %s);\n", i, uv.c_str());
        else
            s += "    vec4 t = vec4(1.0);\n";
        // A bump stage writes only the offset and leaves cur untouched for the following stage.
        if (op == 22) {
            // Bump environment map: the texture's (du, dv) through the
            // stage's matrix shift the next stage's coordinates.
            add(s, "    bump_offset = vec2(t.r * bump[%d].x + t.g * bump[%d].z, t.r * bump[%d].y + t.g * bump[%d].w);\n",
                i, i, i, i);
            s += "  }\n";
            bump_before = true;
            continue;
        }
        bump_before = false;
        // Both colour arguments go through the same argument and operation text builders.
        add(s, "    vec4 c = %s;\n", operation(op, argument(k.color_arg1[i]), argument(k.color_arg2[i])).c_str());
        // Op 24 already fills alpha with the dot product, so the alpha operation is ignored. Alpha
        // op 1 keeps the previous alpha, and any other alpha op uses arguments forced to their
        // alpha by the | 32.
        if (op == 24)
            s += "    cur = clamp(c, 0.0, 1.0);\n";
        else if (k.alpha_op[i] != 1)
            add(s, "    cur = clamp(vec4(c.rgb, (%s).a), 0.0, 1.0);\n",
                operation(k.alpha_op[i], argument(k.alpha_arg1[i] | 32), argument(k.alpha_arg2[i] | 32)).c_str());
        else
            s += "    cur = vec4(clamp(c.rgb, 0.0, 1.0), cur.a);\n";
        s += "  }\n";
    }
    // The specular colour is added after all stages and before fog.
    if (k.specular)
        s += "  cur.rgb = clamp(cur.rgb + v_specular.rgb, 0.0, 1.0);\n";
    if (k.fog) {
        // Without table fog the pixel uses the interpolated v_fog, which is either the vertex fog
        // factor or the specular alpha. Otherwise the factor is computed per pixel from the eye
        // depth.
        if (k.table_fog == 0)
            s += "  float f = v_fog;\n";
        else
            add(s, "  float d = v_eye_z;\n  float f = clamp(%s, 0.0, 1.0);\n", fog_expression(k.table_fog));
        // A factor of 1 keeps the colour and 0 gives pure fog colour.
        s += "  cur.rgb = mix(fog_color.rgb, cur.rgb, f);\n";
    }
    if (k.alpha_test) {
        // Alpha is rounded to 0..255, so 0.5 becomes floor(128.0) = 128. The reference is
        // truncated toward zero from misc_f.x.
        s += "  int a8 = int(floor(cur.a * 255.0 + 0.5));\n  int ref = int(misc_f.x);\n";
        add(s, "  if (%s) discard;\n", rejection(k.alpha_test));
    }
    s += "  o_color = cur;\n}\n";
    return s;
}

}  // namespace gfx::detail
