#include "platform/gfx_shader.h"

namespace gfx::detail {

#define FF_BLOCK                                                                                         \
    "layout(std140, binding = 0) uniform ff_block {\n"                                                   \
    "  mat4 proj; mat4 tex_mat[4];\n"                                                                    \
    "  vec4 clip_planes[6]; vec4 light_pos[8]; vec4 light_dir[8]; vec4 light_diffuse[8];\n"              \
    "  vec4 light_specular[8]; vec4 light_ambient[8]; vec4 light_atten[8]; vec4 light_spot[8];\n"      \
    "  vec4 mat_diffuse; vec4 mat_ambient; vec4 mat_specular; vec4 mat_emissive; vec4 global_ambient;\n" \
    "  vec4 fog_color; vec4 fog_params; vec4 tfactor; vec4 vp; vec4 point_params; vec4 point_scale;\n"   \
    "  vec4 bump[4]; vec4 misc_f;\n"                                                                     \
    "  ivec4 flags0; ivec4 flags1; ivec4 flags2; ivec4 flags3; ivec4 flags4; ivec4 flags5;\n"            \
    "  ivec4 tex_size; ivec4 stage_color[4]; ivec4 stage_alpha[4]; ivec4 stage_tc[4];\n"                 \
    "};\n"                                                                                              \
    "layout(std140, binding = 1) uniform ff_xform { mat4 world_view; mat4 world; mat4 normal_mat; };\n"

const char* const ff_vertex_source =
    "#version 450 core\n" FF_BLOCK
    R"(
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

out gl_PerVertex {
  vec4 gl_Position;
  float gl_PointSize;
  float gl_ClipDistance[6];
};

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

vec4 tex_input(int set) {
  vec4 t = set == 0 ? a_tex0 : set == 1 ? a_tex1 : set == 2 ? a_tex2 : a_tex3;
  int n = tex_size[set & 3];
  // Missing components: a pair (u, v) becomes (u, v, 1, 0), so that a
  // texture matrix translates 2D coordinates with its third row.
  if (n == 1) return vec4(t.x, 1.0, 0.0, 0.0);
  if (n == 2) return vec4(t.xy, 1.0, 0.0);
  if (n == 3) return vec4(t.xyz, 1.0);
  return t;
}

vec4 material_source(int src, vec4 mat) {
  if (src == 1 && flags5.x != 0) return a_diffuse;
  if (src == 2 && flags5.y != 0) return a_specular;
  return mat;
}

void main() {
  vec4 world_pos = vec4(0.0);
  vec3 eye = vec3(0.0);
  vec3 n = vec3(0.0);  // no normal: lights add nothing
  bool rhw = flags0.z != 0;
  if (rhw) {
    float w = a_pos.w > 0.0 ? 1.0 / a_pos.w : 1.0;
    float x = (a_pos.x - vp.x) / vp.z * 2.0 - 1.0;
    float y = 1.0 - (a_pos.y - vp.y) / vp.w * 2.0;
    gl_Position = vec4(x * w, y * w, a_pos.z * w, w);
    eye = vec3(0.0, 0.0, w);
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = 1.0;
  } else {
    vec4 p = vec4(a_pos.xyz, 1.0);
    world_pos = world * p;
    eye = (world_view * p).xyz;
    gl_Position = proj * vec4(eye, 1.0);
    // Planes that are off stay at 1: the software rasteriser also drops
    // primitives by the distances of planes that are not enabled.
    for (int i = 0; i < 6; ++i)
      gl_ClipDistance[i] = (flags4.x & (1 << i)) != 0 ? dot(clip_planes[i], world_pos) : 1.0;
    if (flags0.w != 0) {
      n = mat3(normal_mat) * a_normal;
      if (flags3.z != 0 && dot(n, n) > 0.0) n = normalize(n);
    }
  }
  // Pixel centres lie at whole screen coordinates.
  gl_Position.x += gl_Position.w / vp.z;
  gl_Position.y -= gl_Position.w / vp.w;
  v_eye_z = eye.z;

  vec4 diffuse = flags5.x != 0 ? a_diffuse : vec4(1.0);
  vec4 specular = flags5.y != 0 ? a_specular : vec4(0.0);
  if (flags0.x != 0 && !rhw) {
    vec4 md = material_source(flags2.x, mat_diffuse);
    vec4 ma = material_source(flags2.y, mat_ambient);
    vec4 ms = material_source(flags2.z, mat_specular);
    vec4 me = material_source(flags2.w, mat_emissive);
    vec3 amb = global_ambient.rgb;
    vec3 dif = vec3(0.0);
    vec3 spe = vec3(0.0);
    vec3 to_eye = flags3.w != 0 ? normalize(-eye) : vec3(0.0, 0.0, -1.0);
    for (int i = 0; i < flags0.y; ++i) {
      vec3 l;
      float att = 1.0;
      if (int(light_pos[i].w) == 3) {
        l = light_dir[i].xyz;
      } else {
        vec3 d = light_pos[i].xyz - eye;
        float dist = length(d);
        if (dist > light_atten[i].w) continue;
        l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
        float den = light_atten[i].x + light_atten[i].y * dist + light_atten[i].z * dist * dist;
        att = den > 0.0 ? 1.0 / den : 1.0;
        if (int(light_pos[i].w) == 2) {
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
  v_diffuse = diffuse;
  v_specular = specular;

  for (int s = 0; s < 4; ++s) {
    int mode = stage_tc[s].y;
    vec4 t;
    if (mode == 1) t = vec4(n, 1.0);
    else if (mode == 2) t = vec4(eye, 1.0);
    else if (mode == 3) t = vec4(reflect(normalize(eye), n), 1.0);
    else t = tex_input(stage_tc[s].x);
    int count = stage_tc[s].z;
    if (count != 0) {
      t = tex_mat[s] * t;
      if (stage_tc[s].w != 0) {
        float q = t[clamp(count - 1, 0, 3)];
        if (q != 0.0) t /= q;
      }
    }
    v_tc[s] = t;
  }

  // Fog factor per vertex (vertex fog), or the specular alpha when no fog
  // mode is chosen.
  if (flags1.y != 0 && flags1.z == 0) {
    float d = flags5.z != 0 ? length(eye) : eye.z;
    v_fog = fog_factor(flags1.y, d);
  } else {
    v_fog = flags5.y != 0 ? a_specular.a : 1.0;
  }

  float size = flags4.w != 0 ? a_psize : point_params.x;
  if (flags4.z != 0 && !rhw) {
    float de = length(eye);
    float k = point_scale.x + point_scale.y * de + point_scale.z * de * de;
    size = k > 0.0 ? vp.w * size * sqrt(1.0 / k) : size;
  }
  gl_PointSize = clamp(size, max(point_params.y, 1.0), max(point_params.z, 1.0));
}
)";

const char* const ff_fragment_source =
    "#version 450 core\n" FF_BLOCK
    R"(
in vec4 v_diffuse;
in vec4 v_specular;
in vec4 v_tc[4];
in float v_fog;
in float v_eye_z;
layout(location = 0) out vec4 o_color;
layout(binding = 0) uniform sampler2D tex0;
layout(binding = 1) uniform sampler2D tex1;
layout(binding = 2) uniform sampler2D tex2;
layout(binding = 3) uniform sampler2D tex3;

vec4 arg(int a, vec4 cur, vec4 t, vec4 diff, vec4 specular) {
  int s = a & 15;
  vec4 r = s == 0 ? diff : s == 2 ? t : s == 3 ? tfactor : s == 4 ? specular : cur;
  if ((a & 16) != 0) r = vec4(1.0) - r;
  if ((a & 32) != 0) r = vec4(r.a);
  return r;
}

vec4 op(int o, vec4 a1, vec4 a2, vec4 cur, vec4 t, vec4 diff) {
  if (o == 2) return a1;
  if (o == 3) return a2;
  if (o == 4) return a1 * a2;
  if (o == 5) return 2.0 * a1 * a2;
  if (o == 6) return 4.0 * a1 * a2;
  if (o == 7) return a1 + a2;
  if (o == 8) return a1 + a2 - 0.5;
  if (o == 10) return a1 - a2;
  if (o == 12) return mix(a2, a1, diff.a);
  if (o == 13) return mix(a2, a1, t.a);
  if (o == 14) return mix(a2, a1, tfactor.a);
  if (o == 16) return mix(a2, a1, cur.a);
  if (o == 24) return vec4(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5));
  return a1;
}

vec4 sample_stage(int i, vec2 uv) {
  if (i == 0) return texture(tex0, uv);
  if (i == 1) return texture(tex1, uv);
  if (i == 2) return texture(tex2, uv);
  return texture(tex3, uv);
}

bool compare(int func, int a, int ref) {
  if (func == 1) return false;
  if (func == 2) return a < ref;
  if (func == 3) return a == ref;
  if (func == 4) return a <= ref;
  if (func == 5) return a > ref;
  if (func == 6) return a != ref;
  if (func == 7) return a >= ref;
  return true;
}

void main() {
  vec4 cur = v_diffuse;
  vec2 bump_off = vec2(0.0);
  for (int i = 0; i < 4; ++i) {
    int cop = stage_color[i].x;
    if (cop == 1) break;
    vec2 uv = (flags4.y != 0 ? gl_PointCoord : v_tc[i].xy) + bump_off;
    bump_off = vec2(0.0);
    vec4 t = stage_color[i].w != 0 ? sample_stage(i, uv) : vec4(1.0);
    if (cop == 22) {
      bump_off = vec2(t.r * bump[i].x + t.g * bump[i].z, t.r * bump[i].y + t.g * bump[i].w);
      continue;
    }
    vec4 c = op(cop, arg(stage_color[i].y, cur, t, v_diffuse, v_specular),
                arg(stage_color[i].z, cur, t, v_diffuse, v_specular), cur, t, v_diffuse);
    float a = cur.a;
    int aop = stage_alpha[i].x;
    if (aop != 1) {
      a = op(aop, arg(stage_alpha[i].y | 32, cur, t, v_diffuse, v_specular),
             arg(stage_alpha[i].z | 32, cur, t, v_diffuse, v_specular), cur, t, v_diffuse).a;
    }
    cur = clamp(vec4(cop == 24 ? c.rgb : c.rgb, cop == 24 ? c.a : a), 0.0, 1.0);
  }
  if (flags1.w != 0) cur.rgb = clamp(cur.rgb + v_specular.rgb, 0.0, 1.0);
  if (flags1.x != 0) {
    float f = v_fog;
    int mode = flags1.z;
    if (mode != 0) {
      float d = v_eye_z;
      if (mode == 3) {
        float range = fog_params.y - fog_params.x;
        f = range != 0.0 ? (fog_params.y - d) / range : (d < fog_params.y ? 1.0 : 0.0);
      } else if (mode == 1) {
        f = exp(-fog_params.z * d);
      } else {
        float e = fog_params.z * d;
        f = exp(-e * e);
      }
      f = clamp(f, 0.0, 1.0);
    }
    cur.rgb = mix(fog_color.rgb, cur.rgb, f);
  }
  if (flags3.x != 0) {
    int a8 = int(floor(cur.a * 255.0 + 0.5));
    if (!compare(flags3.y, a8, int(misc_f.x))) discard;
  }
  o_color = cur;
}
)";

#undef FF_BLOCK

}  // namespace gfx::detail
