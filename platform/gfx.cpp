/*
 * Implements the gfx device over one OpenGL context: textures, vertex and index buffers,
 * render-to-surface targets and shader programs are GL objects made by the device, and their sizes
 * are counted in a shared memory tally. Render, stage and sampler states, transforms, lights and
 * the material are stored in the device and only marked dirty when set. prepare_draw, run by every
 * draw, turns dirty state into GL state, two uniform blocks and a fixed-function program cached by
 * a key of that state, unless a shader program is set. present only flushes; the swap happens when
 * the next clear or draw on the back buffer, present, finish, reset or destruction shows the
 * frame, and each pass boundary waits on a fence from an earlier pass. Textures keep a memory copy
 * of a level only while it is locked, while buffers not made write-only keep a full copy and
 * upload the locked range on unlock.
 */
#include "platform/gfx.h"

#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/gfx_shader.h"
#include "platform/gl_context.h"

namespace gfx {

namespace {
// Where log_line sends its lines; while it is null, log_line formats nothing at all.
log_sink g_sink = nullptr;
// Set by create_device and cleared by the device's destructor; textures, buffers and shader
// programs read it to unbind themselves from the device when they are destroyed.
device* g_device = nullptr;  // the one device (one GL context)

// Byte counts of GL texture storage and of the memory copies kept by textures and buffers; each
// creation or lock adds, each destructor or dropped copy subtracts, and device_memory_use hands
// out a copy of the whole.
memory_use g_memory;

// Seconds since an earlier reading of the steady clock.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

memory_use device_memory_use() { return g_memory; }

// Formats like printf into a 1024-byte buffer, so a longer line is cut to 1023 characters, and
// hands the result to the sink; without a sink the arguments are never formatted.
void log_line(const char* fmt, ...) {
    if (!g_sink)
        return;
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    g_sink(buf);
}

namespace {

// The GL upload parameters of one device format: internal format, pixel format and type for
// uncompressed data, and the channel swizzle applied to the texture.
struct gl_format {
    GLenum internal = 0, format = 0, type = 0;
    bool compressed = false;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// Maps a device format code to GL parameters; false for codes with no mapping, which is how
// check_format and create_texture refuse a format. The swizzle fixes what GL would read otherwise:
// the x formats force alpha to one, a8 reads as black with its byte as alpha, l8 copies its byte
// into red, green and blue, and v8u8 is a signed two-channel texture with blue and alpha of one.
// Compressed formats need only the internal format.
bool gl_format_of(int32_t fmt, gl_format& g) {
    g = gl_format{};
    switch (fmt) {
    case fmt_r5g6b5: g.internal = GL_RGB565; g.format = GL_RGB; g.type = GL_UNSIGNED_SHORT_5_6_5; return true;
    case fmt_x1r5g5b5:
        g.internal = GL_RGB5_A1; g.format = GL_BGRA; g.type = GL_UNSIGNED_SHORT_1_5_5_5_REV; g.swizzle[3] = GL_ONE;
        return true;
    case fmt_a1r5g5b5: g.internal = GL_RGB5_A1; g.format = GL_BGRA; g.type = GL_UNSIGNED_SHORT_1_5_5_5_REV; return true;
    case fmt_a4r4g4b4: g.internal = GL_RGBA4; g.format = GL_BGRA; g.type = GL_UNSIGNED_SHORT_4_4_4_4_REV; return true;
    case fmt_a8r8g8b8: g.internal = GL_RGBA8; g.format = GL_BGRA; g.type = GL_UNSIGNED_BYTE; return true;
    case fmt_x8r8g8b8:
        g.internal = GL_RGBA8; g.format = GL_BGRA; g.type = GL_UNSIGNED_BYTE; g.swizzle[3] = GL_ONE;
        return true;
    case fmt_r8g8b8: g.internal = GL_RGB8; g.format = GL_BGR; g.type = GL_UNSIGNED_BYTE; return true;
    case fmt_a8:
        g.internal = GL_R8; g.format = GL_RED; g.type = GL_UNSIGNED_BYTE;
        g.swizzle[0] = g.swizzle[1] = g.swizzle[2] = GL_ZERO; g.swizzle[3] = GL_RED;
        return true;
    case fmt_l8:
        g.internal = GL_R8; g.format = GL_RED; g.type = GL_UNSIGNED_BYTE;
        g.swizzle[1] = g.swizzle[2] = GL_RED; g.swizzle[3] = GL_ONE;
        return true;
    case fmt_v8u8:
        g.internal = GL_RG8_SNORM; g.format = GL_RG; g.type = GL_BYTE; g.swizzle[2] = GL_ONE; g.swizzle[3] = GL_ONE;
        return true;
    case fmt_dxt1: g.internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; g.compressed = true; return true;
    case fmt_dxt3: g.internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; g.compressed = true; return true;
    case fmt_dxt5: g.internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; g.compressed = true; return true;
    default: return false;
    }
}

// Device comparison codes to GL depth functions; cmp_always and any code not listed compare as
// GL_ALWAYS.
GLenum gl_compare(uint32_t f) {
    switch (f) {
    case cmp_never: return GL_NEVER;
    case cmp_less: return GL_LESS;
    case cmp_equal: return GL_EQUAL;
    case cmp_lessequal: return GL_LEQUAL;
    case cmp_greater: return GL_GREATER;
    case cmp_notequal: return GL_NOTEQUAL;
    case cmp_greaterequal: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Blend factor codes to GL factors; an unknown code acts as GL_ONE.
GLenum gl_blend(uint32_t b) {
    switch (b) {
    case blend_zero: return GL_ZERO;
    case blend_one: return GL_ONE;
    case blend_srccolor: return GL_SRC_COLOR;
    case blend_invsrccolor: return GL_ONE_MINUS_SRC_COLOR;
    case blend_srcalpha: return GL_SRC_ALPHA;
    case blend_invsrcalpha: return GL_ONE_MINUS_SRC_ALPHA;
    case blend_destalpha: return GL_DST_ALPHA;
    case blend_invdestalpha: return GL_ONE_MINUS_DST_ALPHA;
    case blend_destcolor: return GL_DST_COLOR;
    case blend_invdestcolor: return GL_ONE_MINUS_DST_COLOR;
    case blend_srcalphasat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Blend operation codes; blendop_add and any unknown code fall to GL_FUNC_ADD.
GLenum gl_blend_op(uint32_t o) {
    switch (o) {
    case blendop_subtract: return GL_FUNC_SUBTRACT;
    case blendop_revsubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case blendop_min: return GL_MIN;
    case blendop_max: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Texture address modes; wrap and any unknown code repeat.
GLenum gl_address(uint32_t a) {
    switch (a) {
    case tadd_mirror: return GL_MIRRORED_REPEAT;
    case tadd_clamp: return GL_CLAMP_TO_EDGE;
    case tadd_border: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// The GL primitive for a primitive-type code, 0 for an unknown one; prepare_draw refuses types
// outside the point-list to triangle-fan range before any draw reaches GL.
GLenum gl_primitive(uint32_t t) {
    switch (t) {
    case pt_pointlist: return GL_POINTS;
    case pt_linelist: return GL_LINES;
    case pt_linestrip: return GL_LINE_STRIP;
    case pt_trianglelist: return GL_TRIANGLES;
    case pt_trianglestrip: return GL_TRIANGLE_STRIP;
    case pt_trianglefan: return GL_TRIANGLE_FAN;
    default: return 0;
    }
}

// Vertices a draw of prims primitives reads: lists take one, two or three per primitive, while
// strips and fans share them, so 10 triangles take 30 vertices as a list and 12 as a strip or fan.
// 0 for an unknown type.
uint32_t vertex_count(uint32_t t, uint32_t prims) {
    switch (t) {
    case pt_pointlist: return prims;
    case pt_linelist: return prims * 2;
    case pt_linestrip: return prims + 1;
    case pt_trianglelist: return prims * 3;
    case pt_trianglestrip:
    case pt_trianglefan: return prims + 2;
    default: return 0;
    }
}

// Splits a packed ARGB colour into RGBA floats in 0..1: 0x80FF0000 gives red 1, green 0, blue 0
// and alpha 128/255, about 0.502.
void color_of(uint32_t argb, float out[4]) {
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

void copy_cv(const color_value& c, float out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

void copy_mat(const mat4& m, float out[16]) { std::memcpy(out, m.m, sizeof(float) * 16); }

// Row-major product a*b, r[i][j] being row i of a times column j of b; with row vectors v*a*b
// applies a first, so mul(world_, view_) carries a vertex through the world matrix, then the view.
mat4 mul(const mat4& a, const mat4& b) {
    mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// The matrix that carries normals (row vectors) by the upper 3x3 of m:
// the transpose of its inverse, as a 4x4 with an identity fourth row.
mat4 normal_matrix(const mat4& m) {
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // A..I are the signed cofactors of the upper 3x3, and det is its determinant expanded along
    // the first row.
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    mat4 r;
    // A 3x3 whose determinant is near zero has no inverse; its own rows are used instead, so the
    // result stays finite rather than dividing by about zero.
    if (std::fabs(det) < 1e-20f) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                r.m[row][col] = m.m[row][col];
        return r;
    }
    float k = 1.0f / det;
    // inverse = adj^T / det; its transpose is the cofactor matrix / det.
    r.m[0][0] = A * k; r.m[0][1] = B * k; r.m[0][2] = C * k;
    r.m[1][0] = D * k; r.m[1][1] = E * k; r.m[1][2] = F * k;
    r.m[2][0] = G * k; r.m[2][1] = H * k; r.m[2][2] = I * k;
    return r;
}

// Compiles one stage; on failure the info log, cut to 2047 characters, goes to log_line, the
// shader is deleted and 0 is returned.
GLuint compile(GLenum kind, const char* src) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[2048];
        glGetShaderInfoLog(s, sizeof info, nullptr, info);
        log_line("Shader compile failed: %s", info);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A program of a vertex and a fragment source; 0 (the compiler's or the
// linker's message logged) when either fails.
GLuint link_program(const char* vertex_source, const char* fragment_source) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source);
    GLuint prog = 0;
    // Linking is tried only when both stages compiled; a failed link deletes the program, so 0 is
    // the only failure result.
    if (vs && fs) {
        prog = glCreateProgram();
        glAttachShader(prog, vs);
        glAttachShader(prog, fs);
        glLinkProgram(prog);
        GLint ok = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (!ok) {
            char info[2048];
            glGetProgramInfoLog(prog, sizeof info, nullptr, info);
            log_line("Shader link failed: %s", info);
            glDeleteProgram(prog);
            prog = 0;
        }
    }
    // Both shaders are deleted whatever happened: a linked program keeps what it needs, and
    // deleting the name 0 of a failed stage is ignored by GL.
    glDeleteShader(vs);
    glDeleteShader(fs);
    return prog;
}

// The operation of a stage's code: codes the pipeline does not know act as
// "select argument 1".
uint8_t known_op(uint32_t op) {
    switch (op) {
    case top_disable:
    case top_selectarg1:
    case top_selectarg2:
    case top_modulate:
    case top_modulate2x:
    case top_modulate4x:
    case top_add:
    case top_addsigned:
    case top_subtract:
    case top_blenddiffusealpha:
    case top_blendtexturealpha:
    case top_blendfactoralpha:
    case top_blendcurrentalpha:
    case top_bumpenvmap:
    case top_dotproduct3: return static_cast<uint8_t>(op);
    default: return top_selectarg1;
    }
}

// An argument with the sources the pipeline does not know read as the
// current colour, and its two modifiers.
uint8_t known_arg(uint32_t a) {
    // The low four bits name the source; diffuse, texture, texture factor and specular are kept,
    // every other source becomes ta_current. Of the modifier bits only complement and
    // alpha-replicate survive, so arguments differing only in other bits give the same program
    // key.
    uint32_t source = a & 15;
    if (source != ta_diffuse && source != ta_texture && source != ta_tfactor && source != ta_specular)
        source = ta_current;
    return static_cast<uint8_t>(source | (a & (ta_complement | ta_alphareplicate)));
}
}  // namespace

namespace detail {
// The fixed-function programs made so far by the state they were made for
// (0: the program failed to build; its draws are skipped), the state of the
// draws and the uniform values last sent.
struct fixed_programs {
    // Every key built so far maps to its linked program, or to 0 when the build failed, so a
    // failing state is built and logged once rather than at every draw.
    std::unordered_map<ff_key, uint32_t, ff_key_hash> programs;
    // The key update_block built last; fixed_program finds or builds the program for it.
    ff_key key{};
    uint32_t program = 0;
    bool program_valid = false;  // `program` is the one of `key`
    // The uniform block update_block fills; it is compared whole with block_sent so an upload that
    // would send the same bytes is skipped.
    ff_block block{};
    ff_block block_sent{};
    bool block_sent_valid = false;
    // The transform block last uploaded, compared by update_xform the same way.
    ff_xform xform_sent{};
    bool xform_sent_valid = false;
};
}  // namespace detail

// Replaces the sink for every later line; null stops logging.
void set_log_sink(log_sink sink) { g_sink = sink; }

// ---- formats -------------------------------------------------------------------

int format_bytes(int32_t fmt) {
    // Bytes per pixel of an uncompressed format; 0 for the DXT formats and for unknown codes.
    // x8l8v8u8 and l6v5u5 have a size here but no GL mapping, so check_format still refuses them.
    switch (fmt) {
    case fmt_a8r8g8b8:
    case fmt_x8r8g8b8:
    case fmt_x8l8v8u8: return 4;
    case fmt_r8g8b8: return 3;
    case fmt_r5g6b5:
    case fmt_x1r5g5b5:
    case fmt_a1r5g5b5:
    case fmt_a4r4g4b4:
    case fmt_v8u8:
    case fmt_l6v5u5: return 2;
    case fmt_a8:
    case fmt_l8: return 1;
    default: return 0;
    }
}

bool format_is_compressed(int32_t fmt) { return fmt == fmt_dxt1 || fmt == fmt_dxt3 || fmt == fmt_dxt5; }

// Bytes in one row of a level: for DXT a row of 4x4 blocks, 8 bytes a block for DXT1 and 16 for
// DXT3/5, so a DXT1 level 10 wide has 3 blocks, 24 bytes; otherwise width times pixel size, 40
// bytes for a8r8g8b8 10 wide. Widths below 1 count as 1.
size_t level_pitch(int32_t fmt, int w) {
    if (w < 1)
        w = 1;
    if (format_is_compressed(fmt))
        return static_cast<size_t>((w + 3) / 4) * (fmt == fmt_dxt1 ? 8 : 16);
    return static_cast<size_t>(w) * format_bytes(fmt);
}

// Bytes of a whole level: pitch times rows, where a DXT row is 4 pixels high; a DXT1 10x10 level
// is 24 * 3 = 72 bytes, an a8r8g8b8 one 40 * 10 = 400.
size_t level_size(int32_t fmt, int w, int h) {
    if (h < 1)
        h = 1;
    if (format_is_compressed(fmt))
        return level_pitch(fmt, w) * static_cast<size_t>((h + 3) / 4);
    return level_pitch(fmt, w) * h;
}

// Bytes of one vertex of a flexible vertex format, adding the fields in the order prepare_draw
// lays them out; 0, which prepare_draw refuses, without an xyz or xyzrhw position or with more
// than 8 texture sets.
uint32_t fvf_stride(uint32_t fvf) {
    uint32_t s = 0;
    uint32_t pos = fvf & fvf_position_mask;
    if (pos == fvf_xyz)
        s = 12;
    else if (pos == fvf_xyzrhw)
        s = 16;
    else
        return 0;
    if (fvf & fvf_normal)
        s += 12;
    if (fvf & fvf_psize)
        s += 4;
    if (fvf & fvf_diffuse)
        s += 4;
    if (fvf & fvf_specular)
        s += 4;
    uint32_t n = (fvf & fvf_texcount_mask) >> fvf_texcount_shift;
    if (n > 8)
        return 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Each texture set has a two-bit size code from bit 16 on: 0 means 2 floats, 1 three, 2
        // four, 3 one. xyz with a normal, a diffuse colour and one 2-float set is 12 + 12 + 4 + 8
        // = 36 bytes.
        uint32_t size_code = (fvf >> (16 + 2 * i)) & 3;
        static const uint32_t comps[4] = {2, 3, 4, 1};
        s += 4 * comps[size_code];
    }
    return s;
}

// Depth-stencil formats are only the 16-bit and 24-bit depth ones; colour formats are those
// gl_format_of maps.
bool check_format(int32_t fmt, bool depth_stencil) {
    if (depth_stencil)
        return fmt == fmt_d16 || fmt == fmt_d24x8;
    gl_format g;
    return gl_format_of(fmt, g);
}

// ---- resources -------------------------------------------------------------------

uint32_t resource::release() {
    // A count already at 0 is not taken below zero and nothing is deleted; the release that takes
    // it to 0 deletes the object, which the create functions made with new. The count left is
    // returned, and after 0 the caller must not touch the object.
    if (refs_ == 0)
        return 0;
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

// The texture's GL storage and any locked copies leave the memory tally before the GL objects go.
texture::~texture() {
    g_memory.textures -= gl_bytes_;
    g_memory.texture_copies -= copy_bytes_;
    // Unbinds the texture from every sampler slot still holding it, so the device never draws with
    // a freed texture.
    if (g_device) {
        for (int s = 0; s < max_sampler_count; ++s)
            if (g_device->get_texture(s) == this)
                g_device->set_texture(s, nullptr);
    }
    // Without a current context the GL deletes are skipped; the tally above is corrected either
    // way.
    if (plat::gl_current()) {
        if (fbo_)
            glDeleteFramebuffers(1, &fbo_);
        if (tex_)
            glDeleteTextures(1, &tex_);
    }
}

// Size of a mip level: the full size halved per level, never below 1, with the shift clamped to
// 0..30; 256 wide gives 32 at level 3 and 1 from level 8 on.
int texture::width(int level) const { return std::max(1, w_ >> std::clamp(level, 0, 30)); }
int texture::height(int level) const { return std::max(1, h_ >> std::clamp(level, 0, 30)); }

plat::result texture::lock_rect(int level, locked_rect& out, uint32_t flags) {
    out = locked_rect{};
    // Render targets and levels without a memory slot cannot be locked, nor can a level already
    // locked; each lock must be matched by unlock_rect on the same level.
    if (level < 0 || level >= levels_ || is_render_target() || static_cast<size_t>(level) >= data_.size())
        return plat::err_invalid_call;
    if (locked_ & (1u << level))
        return plat::err_invalid_call;
    std::vector<uint8_t>& d = data_[level];
    const size_t bytes = level_size(format_, width(level), height(level));
    // A level still blank, or a discarding lock, gets zeros without reading GL; otherwise the
    // level is read back, and a read of the wrong size fails the lock with no copy kept.
    if ((blank_ & (1u << level)) || (flags & lock_discard)) {
        d.assign(bytes, 0);
    } else if (!download(level, d) || d.size() != bytes) {
        d.clear();
        return plat::err_invalid_call;
    }
    // The copy counts in the memory tally until unlock_rect drops it.
    copy_bytes_ += d.size();
    g_memory.texture_copies += d.size();
    locked_ |= 1u << level;
    // A read-only lock is remembered so unlock_rect skips the upload.
    if (flags & lock_readonly)
        read_only_ |= 1u << level;
    else
        read_only_ &= ~(1u << level);
    // bits points into the level's copy and stays valid only until the level is unlocked; pitch is
    // level_pitch's row, a row of 4x4 blocks for DXT.
    out.bits = d.data();
    out.pitch = static_cast<int>(level_pitch(format_, width(level)));
    return plat::ok;
}

plat::result texture::unlock_rect(int level) {
    if (level < 0 || level >= levels_ || !(locked_ & (1u << level)))
        return plat::err_invalid_call;
    locked_ &= ~(1u << level);
    // Unless the lock was read-only, the copy is sent to the texture and the level stops being
    // blank, so the next lock reads it back instead of handing out zeros.
    if (!(read_only_ & (1u << level))) {
        upload(level);
        blank_ &= ~(1u << level);
    }
    // The copy is freed after every unlock; the content then lives only in GL.
    drop_copy(level);
    return plat::ok;
}

void texture::drop_copy(int level) {
    if (static_cast<size_t>(level) >= data_.size())
        return;
    copy_bytes_ -= data_[level].size();
    g_memory.texture_copies -= data_[level].size();
    // Swapping with an empty vector frees the capacity as well, which clear() would keep.
    std::vector<uint8_t>().swap(data_[level]);
}

// Sends a level's memory copy to GL; nothing happens without a texture, a context, a mapped format
// or a copy of exactly the level's size.
void texture::upload(int level) {
    if (!tex_ || static_cast<size_t>(level) >= data_.size() || !plat::gl_current())
        return;
    gl_format g;
    if (!gl_format_of(format_, g))
        return;
    const auto& d = data_[level];
    if (d.size() != level_size(format_, width(level), height(level)))
        return;
    if (g.compressed) {
        glCompressedTextureSubImage2D(tex_, level, 0, 0, width(level), height(level), g.internal,
                                      static_cast<GLsizei>(d.size()), d.data());
    } else {
        // The copy's rows are packed with no padding (a 5-pixel r8g8b8 row is 15 bytes), so GL
        // must not assume 4-byte row alignment.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTextureSubImage2D(tex_, level, 0, 0, width(level), height(level), g.format, g.type, d.data());
    }
}

// A level's bytes as the device sees them: the memory copy while locked, zeros while blank,
// otherwise the GL texture read back; false for render targets, bad levels or when GL cannot be
// asked.
bool texture::download(int level, std::vector<uint8_t>& out) const {
    const size_t bytes = level_size(format_, width(level), height(level));
    if (level < 0 || level >= levels_ || is_render_target())
        return false;
    if (locked_ & (1u << level)) {
        out = data_[level];
        return true;
    }
    if (blank_ & (1u << level)) {
        out.assign(bytes, 0);
        return true;
    }
    gl_format g;
    if (!tex_ || !plat::gl_current() || !gl_format_of(format_, g))
        return false;
    out.assign(bytes, 0);
    if (g.compressed) {
        glGetCompressedTextureImage(tex_, level, static_cast<GLsizei>(bytes), out.data());
    } else {
        // Packed rows, as level_pitch counts them.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(tex_, level, g.format, g.type, static_cast<GLsizei>(bytes), out.data());
    }
    return true;
}

bool texture::read_level(int level, std::vector<uint8_t>& out) const {
    out.clear();
    return download(level, out);
}

// The level as w*h 32-bit ARGB pixels, first row first.
bool texture::read_argb(int level, std::vector<uint32_t>& out) const {
    out.clear();
    if (level < 0 || level >= levels_)
        return false;
    int w = width(level), h = height(level);
    out.resize(static_cast<size_t>(w) * h);
    // Render targets have no memory copy; their texels are read straight as BGRA bytes, which on a
    // little-endian machine form 0xAARRGGBB words.
    if (is_render_target()) {
        if (!tex_ || !plat::gl_current())
            return false;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(tex_, level, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(out.size() * 4), out.data());
        return true;
    }
    std::vector<uint8_t> d;
    if (!download(level, d))
        return false;
    // Other textures are read with download and converted by decode_dxt or convert_to_argb, whose
    // result is returned.
    if (format_is_compressed(format_))
        return decode_dxt(d.data(), d.size(), w, h, format_, out.data());
    return convert_to_argb(d.data(), w, h, static_cast<int>(level_pitch(format_, w)), format_, out.data());
}

// The memory copy leaves the tally, and the device drops any stream, index or layout reference to
// this buffer before its GL name goes.
buffer::~buffer() {
    g_memory.buffer_copies -= data_.size();
    if (g_device)
        g_device->forget_buffer(this);
    if (buf_ && plat::gl_current())
        glDeleteBuffers(1, &buf_);  // unmaps a range still locked
}

// Locks bytes from offset, where bytes 0 means to the end: a 100-byte buffer locked at 40 with 0
// locks 60. One lock at a time, and the range must lie inside the buffer.
plat::result buffer::lock(uint32_t offset, uint32_t bytes, void** out, uint32_t flags) {
    if (!out || locked_ || offset > size_)
        return plat::err_invalid_call;
    if (bytes == 0)
        bytes = size_ - offset;
    if (bytes > size_ - offset)
        return plat::err_invalid_call;
    if (data_.empty()) {
        // Write-only: the driver's own storage.
        if (bytes == 0 || !buf_ || !plat::gl_current())
            return plat::err_invalid_call;
        // A discard lets GL drop the old contents so the write need not wait for draws still
        // reading them; no-overwrite maps without synchronising, the caller keeping clear of bytes
        // a queued draw reads.
        GLbitfield access = GL_MAP_WRITE_BIT;
        if (flags & lock_discard)
            access |= GL_MAP_INVALIDATE_BUFFER_BIT;
        else if (flags & lock_nooverwrite)
            access |= GL_MAP_UNSYNCHRONIZED_BIT;
        void* p = glMapNamedBufferRange(buf_, offset, bytes, access);
        // A failed map leaves the buffer unlocked.
        if (!p)
            return plat::err_invalid_call;
        locked_ = mapped_ = true;
        *out = p;
        return plat::ok;
    }
    // Buffers with a copy hand out a pointer into it and remember the range, which unlock sends to
    // GL.
    locked_ = true;
    dirty_lo_ = offset;
    dirty_hi_ = offset + bytes;
    *out = data_.data() + offset;
    return plat::ok;
}

// A mapped lock is unmapped; a copied lock uploads its remembered range, nothing for an empty one.
// The lock flags are cleared even without a context.
plat::result buffer::unlock() {
    if (!locked_)
        return plat::err_invalid_call;
    locked_ = false;
    if (mapped_) {
        mapped_ = false;
        if (plat::gl_current())
            glUnmapNamedBuffer(buf_);
        return plat::ok;
    }
    if (buf_ && dirty_hi_ > dirty_lo_ && plat::gl_current())
        glNamedBufferSubData(buf_, dirty_lo_, dirty_hi_ - dirty_lo_, data_.data() + dirty_lo_);
    return plat::ok;
}

// A scene still open is ended first, so the device returns to the back buffer rather than keep
// drawing into this surface's target.
render_to_surface::~render_to_surface() {
    if (target_ && dev_)
        end_scene();
    if (depth_rb_ && plat::gl_current())
        glDeleteRenderbuffers(1, &depth_rb_);
}

// Starts drawing into a render-target texture through the device, with this surface's depth buffer
// and size; a second begin before end_scene fails. Without vp the viewport stays the whole target,
// as bind_target sets it.
plat::result render_to_surface::begin_scene(texture* target, const viewport* vp) {
    if (!dev_ || !target || !target->is_render_target() || target_)
        return plat::err_invalid_call;
    target_ = target;
    dev_->bind_target(target, depth_rb_, w_, h_);
    if (vp)
        dev_->set_viewport(*vp);
    return plat::ok;
}

// Returns the device to the back buffer; fails when no scene is open.
plat::result render_to_surface::end_scene() {
    if (!dev_ || !target_)
        return plat::err_invalid_call;
    target_ = nullptr;
    dev_->bind_target(nullptr, 0, 0, 0);
    return plat::ok;
}

// ---- device creation -----------------------------------------------------------

namespace {
// The software rasteriser allocates its binned triangles and vertices anew
// for every frame (tens of megabytes for the sea) and frees them once the
// frame is drawn. The C library's allocator hands freed memory at the top of
// its heap back to the system beyond a threshold that it raises only when
// the program happens to free a large block (opening a window did): until
// then that memory went back after every frame and was faulted in again on
// the next, thousands of page faults a frame that made the sea's draw ten
// times dearer. Fixed thresholds, above a frame's needs, keep it from the
// first frame on. The peak the process reaches is the same; what it keeps
// between frames is what the next frame takes again.
constexpr int kept_heap_top = 64 << 20;    // bytes freed at the top kept for reuse
constexpr int mapped_block_min = 16 << 20;  // blocks from this size on are mapped on their own

// Only under glibc; other C libraries keep their own policy.
void keep_frame_memory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, mapped_block_min);
    mallopt(M_TRIM_THRESHOLD, kept_heap_top);
#endif
}
}  // namespace

// Creates the single device and its GL context on the focus window; a second device while one
// lives is refused.
plat::result create_device(uint32_t device_type, plat::window* focus, uint32_t behaviour, present_parameters& pp,
                           device** out) {
    if (!out)
        return plat::err_invalid_call;
    *out = nullptr;
    if (g_device || !focus)
        return plat::err_invalid_call;
    plat::gl_context_desc desc;
    // A non-hardware device type or software vertex processing asks for a software context.
    desc.software = device_type != devtype_hal || (behaviour & create_software_vertexprocessing) != 0;
    desc.fullscreen = !pp.windowed;
    // A zero back-buffer dimension asks for 640 wide or 480 high.
    desc.width = static_cast<int>(pp.back_buffer_width ? pp.back_buffer_width : 640);
    desc.height = static_cast<int>(pp.back_buffer_height ? pp.back_buffer_height : 480);
    desc.refresh_rate = static_cast<int>(pp.refresh_rate);
    // Only d24x8 gets 24 depth bits; any other auto depth format gets 16.
    desc.depth_bits = pp.auto_depth_stencil_format == fmt_d24x8 ? 24 : 16;
    if (!plat::gl_create(focus, desc))
        return plat::err_not_available;
    // The allocator thresholds are set once the context exists, before the first frame's
    // allocations.
    keep_frame_memory();
    device* d = new device();
    d->pp_ = pp;
    d->caps_.device_type = device_type;
    // init_gl refuses a context without clip control; the device and the context are then torn
    // down and err_not_available returned.
    if (!d->init_gl()) {
        delete d;
        plat::gl_destroy();
        return plat::err_not_available;
    }
    g_device = d;
    *out = d;
    return plat::ok;
}

device::~device() {
    if (plat::gl_current()) {
        // A frame still waiting is shown first; then every binding is reset to 0 before the
        // objects are deleted, along with any pass fences left in the ring.
        show_presented_frame();
        if (setup_query_)
            glDeleteQueries(1, &setup_query_);
        if (fragment_query_)
            glDeleteQueries(1, &fragment_query_);
        glUseProgram(0);
        glBindVertexArray(0);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
        for (int s = 0; s < max_sampler_count; ++s) {
            glBindSampler(s, 0);
            glBindTextureUnit(s, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (fixed_)
            for (const auto& p : fixed_->programs)
                glDeleteProgram(p.second);
        glDeleteVertexArrays(1, &vao_);
        glDeleteBuffers(1, &ubo_);
        glDeleteBuffers(1, &xform_ubo_);
        glDeleteBuffers(1, &up_vbo_);
        glDeleteBuffers(1, &up_ibo_);
        glDeleteSamplers(max_sampler_count, samplers_);
        glDeleteBuffers(1, &instance_vbo_);
        for (void* q : queued_)
            if (q)
                glDeleteSync(static_cast<GLsync>(q));
    }
    // The global is cleared only if it names this device, and the context goes last, after all its
    // objects.
    if (g_device == this)
        g_device = nullptr;
    plat::gl_destroy();
}

bool device::init_gl() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Needs OpenGL 4.5 or the clip-control extension, because bind_target sets the vertical origin
    // with glClipControl; 4.6 gives 46 and passes, 4.3 without the extension fails.
    if (major * 10 + minor < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
        log_line("OpenGL %d.%d lacks clip control", major, minor);
        return false;
    }
    fixed_ = std::make_unique<detail::fixed_programs>();
    glCreateVertexArrays(1, &vao_);
    // The uniform buffers are sized once to the C++ blocks; update_block and update_xform replace
    // their contents, and fixed_program checks every program's blocks have these sizes.
    glCreateBuffers(1, &ubo_);
    glNamedBufferData(ubo_, sizeof(detail::ff_block), nullptr, GL_DYNAMIC_DRAW);
    glCreateBuffers(1, &xform_ubo_);
    glNamedBufferData(xform_ubo_, sizeof(detail::ff_xform), nullptr, GL_DYNAMIC_DRAW);
    glCreateBuffers(1, &up_vbo_);
    glCreateBuffers(1, &up_ibo_);
    glCreateSamplers(max_sampler_count, samplers_);
    glCreateBuffers(1, &instance_vbo_);
    // One vertex array object stays bound for the device's life; prepare_draw rewrites its
    // attributes.
    glBindVertexArray(vao_);
    // Binding points 0 and 1 hold the state block and the transform block, where the programs read
    // them.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, xform_ubo_);
    // Each texture unit keeps its own sampler object; apply_sampler changes that object's
    // parameters, never the binding.
    for (int s = 0; s < max_sampler_count; ++s)
        glBindSampler(s, samplers_[s]);
    bound_program_ = 0;
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_DEPTH_CLAMP);
    glDisable(GL_DEPTH_CLAMP);

    // Capabilities: what this layer can do on this context.
    GLint max_tex = 0, max_units = 0, max_clip = 0;
    GLfloat point_range[2] = {1, 1};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &max_units);
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &max_clip);
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, point_range);
    // A negative GL answer becomes 0.
    caps_.max_texture_width = caps_.max_texture_height = static_cast<uint32_t>(std::max(0, max_tex));
    // Stages are capped by this layer's arrays as well as GL's units, clip planes by the six
    // clip_planes_ holds.
    caps_.max_simultaneous_textures = static_cast<uint32_t>(std::min(max_units, max_stage_count));
    caps_.max_texture_blend_stages = max_stage_count;
    caps_.max_user_clip_planes = static_cast<uint32_t>(std::min(max_clip, 6));
    caps_.max_active_lights = max_active_lights;
    caps_.max_point_size = point_range[1];
    caps_.raster_caps = rastercaps_fogvertex | rastercaps_fogtable | rastercaps_zfog | rastercaps_wfog;
    caps_.texture_op_caps = texopcaps_bumpenvmap;
    // GLSL from OpenGL 3 on does what shader model 3 did; OpenGL 2, model 2.
    uint32_t sm = major >= 3 ? 0x300 : major >= 2 ? 0x200 : 0;
    caps_.vertex_shader_version = caps_.pixel_shader_version = sm;
    adapter_ = plat::gl_renderer_name();
    defaults();
    return true;
}

// Puts every state back to its initial value, as after creation or reset, and marks every cache
// dirty so the next draw sends everything again.
void device::defaults() {
    std::fill(std::begin(rs_), std::end(rs_), 0u);
    // Depth testing starts on only when the back buffer got a depth buffer.
    rs_[rs_zenable] = pp_.enable_auto_depth_stencil ? 1 : 0;
    rs_[rs_fillmode] = fill_solid;
    rs_[rs_shademode] = shade_gouraud;
    rs_[rs_zwriteenable] = 1;
    rs_[rs_srcblend] = blend_one;
    rs_[rs_destblend] = blend_zero;
    rs_[rs_cullmode] = cull_ccw;
    rs_[rs_zfunc] = cmp_lessequal;
    rs_[rs_alphafunc] = cmp_always;
    // Float states are stored as their bit patterns in the 32-bit state words, and update_block
    // reads them back with bits_float.
    rs_[rs_fogend] = float_bits(1.0f);
    rs_[rs_fogdensity] = float_bits(1.0f);
    rs_[rs_texturefactor] = 0xFFFFFFFFu;
    rs_[rs_lighting] = 1;
    rs_[rs_colorvertex] = 1;
    rs_[rs_localviewer] = 1;
    rs_[rs_diffusematerialsource] = mcs_color1;
    rs_[rs_specularmaterialsource] = mcs_color2;
    rs_[rs_pointsize] = float_bits(1.0f);
    rs_[rs_pointsize_min] = float_bits(1.0f);
    rs_[rs_pointscale_a] = float_bits(1.0f);
    rs_[rs_pointsize_max] = float_bits(64.0f);
    rs_[rs_colorwriteenable] = 0xF;
    rs_[rs_blendop] = blendop_add;
    // Stage 0 modulates texture by current colour and takes alpha from the texture; later stages
    // are disabled, so the key stops after stage 0. Stage s reads texture set s.
    for (int s = 0; s < max_stage_count; ++s) {
        std::fill(std::begin(tss_[s]), std::end(tss_[s]), 0u);
        tss_[s][tss_colorop] = s == 0 ? top_modulate : top_disable;
        tss_[s][tss_colorarg1] = ta_texture;
        tss_[s][tss_colorarg2] = ta_current;
        tss_[s][tss_alphaop] = s == 0 ? top_selectarg1 : top_disable;
        tss_[s][tss_alphaarg1] = ta_texture;
        tss_[s][tss_alphaarg2] = ta_current;
        tss_[s][tss_texcoordindex] = static_cast<uint32_t>(s);
        texm_[s] = mat4{};
    }
    // Samplers wrap and filter by point without mipmaps, and every texture slot is emptied.
    for (int s = 0; s < max_sampler_count; ++s) {
        std::fill(std::begin(samp_[s]), std::end(samp_[s]), 0u);
        samp_[s][samp_addressu] = samp_[s][samp_addressv] = samp_[s][samp_addressw] = tadd_wrap;
        samp_[s][samp_magfilter] = samp_[s][samp_minfilter] = texf_point;
        samp_[s][samp_mipfilter] = texf_none;
        samp_dirty_[s] = true;
        textures_[s] = nullptr;
    }
    program_set_ = nullptr;
    std::memset(vc_, 0, sizeof vc_);
    std::memset(pc_, 0, sizeof pc_);
    constants_dirty_ = true;
    world_ = view_ = proj_ = mat4{};
    lights_.clear();
    material_ = material{};
    std::memset(clip_planes_, 0, sizeof clip_planes_);
    fvf_ = 0;
    stream_ = nullptr;
    indices_ = nullptr;
    target_ = nullptr;
    int w = 0, h = 0;
    // The back buffer is as large as the drawable really is, which may differ from the size asked
    // for.
    plat::gl_drawable_size(w, h);
    bb_w_ = w;
    bb_h_ = h;
    // Binding the back buffer sets the viewport to all of it.
    bind_target(nullptr, 0, 0, 0);
    block_dirty_ = true;
    xform_dirty_ = true;
    gl_states_dirty_ = true;
    layout_valid_ = false;
}

plat::result device::test_cooperative_level() const {
    switch (status_) {
    case status_lost: return plat::err_device_lost;
    case status_needs_reset: return plat::err_device_not_reset;
    default: return plat::ok;
    }
}

// Applies a new mode to the existing context, always asking for a hardware one.
plat::result device::reset(present_parameters& pp) {
    plat::gl_context_desc desc;
    desc.software = false;
    desc.fullscreen = !pp.windowed;
    desc.width = static_cast<int>(pp.back_buffer_width ? pp.back_buffer_width : 640);
    desc.height = static_cast<int>(pp.back_buffer_height ? pp.back_buffer_height : 480);
    desc.refresh_rate = static_cast<int>(pp.refresh_rate);
    desc.depth_bits = pp.auto_depth_stencil_format == fmt_d24x8 ? 24 : 16;
    // A pending frame is shown before the mode changes.
    show_presented_frame();
    // On failure the device keeps its old parameters and states.
    if (!plat::gl_apply_mode(desc))
        return plat::err_invalid_call;
    pp_ = pp;
    // A reset loses every state set before it; callers must set them again.
    defaults();
    // Where the caller left a size of 0, the drawable's real size is written back into its
    // parameters.
    if (pp.back_buffer_width == 0 || pp.back_buffer_height == 0) {
        pp.back_buffer_width = static_cast<uint32_t>(bb_w_);
        pp.back_buffer_height = static_cast<uint32_t>(bb_h_);
    }
    status_ = status_ok;
    return plat::ok;
}

// The software rasteriser draws a pass on its threads while the program
// queues the next one, and keeps every queued pass's binned triangles (tens
// of megabytes for the sea) until it is drawn. Left alone, a program that
// queues faster than the threads draw runs several passes ahead and holds
// all of them at once. Before a new pass is queued, the one queued two
// passes ago must be drawn: one pass drawing while the next is queued is
// what keeps the threads busy; more ahead only holds memory.
void device::pace_queue() {
    // The ring holds passes_ahead fences and each call takes the oldest slot; with two slots, the
    // third call reuses the first call's slot and waits for that pass.
    void*& slot = queued_[queue_next_ % passes_ahead];
    queue_next_ = (queue_next_ + 1) % passes_ahead;
    // The wait flushes commands so a fence not yet sent cannot block forever; its time goes to
    // wait_seconds_.
    if (slot) {
        const auto t0 = std::chrono::steady_clock::now();
        glClientWaitSync(static_cast<GLsync>(slot), GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        wait_seconds_ += seconds_since(t0);
        glDeleteSync(static_cast<GLsync>(slot));
    }
    // The new fence marks the end of everything queued so far, the pass just ended.
    slot = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void device::bind_target(texture* target, uint32_t depth_rb, int w, int h) {
    if (trace_)
        tracef("target %s %dx%d", target ? "texture" : "back buffer", w, h);
    // Every change of target is a pass boundary and is paced like one.
    pace_queue();
    if (target) {
        // A target's framebuffer is made at its first use with the colour texture attached, and
        // kept with the texture.
        if (!target->fbo_) {
            glCreateFramebuffers(1, &target->fbo_);
            glNamedFramebufferTexture(target->fbo_, GL_COLOR_ATTACHMENT0, target->tex_, 0);
        }
        // The depth attachment is set on every bind, since surfaces with their own depth buffers
        // may draw into the same texture; 0 leaves the framebuffer without depth.
        glNamedFramebufferRenderbuffer(target->fbo_, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_rb);
        glBindFramebuffer(GL_FRAMEBUFFER, target->fbo_);
        // Render targets keep the first row at the top, as textures do.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        // The sprite coordinate origin flips together with the clip-control origin.
        glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
        target_ = target;
        // The drawn area is the smaller of texture and surface: a 512 texture through a 256
        // surface draws 256, and a size of 0 means the whole texture.
        target_w_ = std::min(target->width(), w > 0 ? w : target->width());
        target_h_ = std::min(target->height(), h > 0 ? h : target->height());
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_UPPER_LEFT);
        target_ = nullptr;
        target_w_ = bb_w_;
        target_h_ = bb_h_;
    }
    // Any target change resets the viewport to the whole target with depth 0..1, and the block is
    // marked for the viewport it carries.
    viewport_ = viewport{0, 0, static_cast<uint32_t>(target_w_), static_cast<uint32_t>(target_h_), 0, 1};
    apply_viewport();
    block_dirty_ = true;
}

// Device viewports count y from the top. Render targets already draw with an upper-left origin; on
// the back buffer GL counts from the bottom, so with a 600-high buffer a viewport at y 100, 200
// high, becomes GL y 600 - 300 = 300.
void device::apply_viewport() {
    GLint y = static_cast<GLint>(viewport_.y);
    if (!target_)
        y = bb_h_ - static_cast<GLint>(viewport_.y + viewport_.height);
    glViewport(static_cast<GLint>(viewport_.x), y, static_cast<GLsizei>(viewport_.width),
               static_cast<GLsizei>(viewport_.height));
    glDepthRange(viewport_.min_z, viewport_.max_z);
}

// A zero-sized viewport is refused; others are taken as given, not clipped to the target.
plat::result device::set_viewport(const viewport& vp) {
    if (vp.width == 0 || vp.height == 0)
        return plat::err_invalid_call;
    viewport_ = vp;
    apply_viewport();
    block_dirty_ = true;
    return plat::ok;
}

void device::trace_note(const char* text) {
    if (trace_ && text)
        trace_->emplace_back(text);
}

// Formats into 160 bytes, so trace lines are cut to 159 characters; nothing is formatted without a
// trace.
void device::tracef(const char* format, ...) {
    if (!trace_)
        return;
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    trace_->emplace_back(line);
}

plat::result device::clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
    // Clearing the back buffer shows the pending frame first, so the presented frame is swapped
    // before it is overwritten.
    if (present_pending_ && !target_)
        show_presented_frame();
    if (trace_)
        tracef("clear %u %08X %g", flags, argb, z);
    GLbitfield mask = 0;
    if (flags & clear_target) {
        float c[4];
        color_of(argb, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // A clear obeys the write masks, so the masks the render states set are opened for it and
        // restored from those states after it.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & clear_zbuffer) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & clear_stencil) {
        glClearStencil(static_cast<GLint>(stencil));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask)
        return plat::err_invalid_call;
    // A clear covers the viewport.
    GLint y = static_cast<GLint>(viewport_.y);
    if (!target_)
        y = bb_h_ - static_cast<GLint>(viewport_.y + viewport_.height);
    // The scissor limits the clear to the viewport and is turned off again, as no other state here
    // uses it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(viewport_.x), y, static_cast<GLsizei>(viewport_.width),
              static_cast<GLsizei>(viewport_.height));
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(rs_[rs_zwriteenable] ? GL_TRUE : GL_FALSE);
    uint32_t cw = rs_[rs_colorwriteenable];
    glColorMask(cw & 1, cw & 2, cw & 4, cw & 8);
    return plat::ok;
}

plat::result device::present() {
    // Presenting is refused while a render target is bound.
    if (target_)
        return plat::err_invalid_call;
    show_presented_frame();  // two presents without drawing between
    // The rasteriser's threads start on the frame's last pass now.
    glFlush();
    // The swap waits for show_presented_frame, run by the next clear or draw on the back buffer,
    // the next present, finish, reset or destruction, so the program can queue work in between.
    present_pending_ = true;
    if (trace_)
        tracef("present");
    return status_ == status_lost ? plat::err_device_lost : plat::ok;
}

// Swaps the pending frame once; the swap's time counts as waiting, and the swap closes a pass for
// pace_queue.
void device::show_presented_frame() {
    if (!present_pending_)
        return;
    present_pending_ = false;
    if (trace_)
        tracef("show frame");
    const auto t0 = std::chrono::steady_clock::now();
    plat::gl_present();
    wait_seconds_ += seconds_since(t0);
    pace_queue();
}

// Shows a pending frame, then waits until GL has done all queued work, the wait counted in
// wait_seconds_.
void device::finish() {
    if (!plat::gl_current())
        return;
    show_presented_frame();
    const auto t0 = std::chrono::steady_clock::now();
    glFinish();
    wait_seconds_ += seconds_since(t0);
}

namespace {
// A running query of the given kind in the named query object (made at its
// first use); false where the driver cannot count.
bool begin_count(GLenum kind, uint32_t& query) {
    if (!plat::gl_current())
        return false;
    // The query object is made at the first count and reused after.
    if (!query)
        glGenQueries(1, &query);
    if (!query)
        return false;
    glBeginQuery(kind, query);
    // Any GL error reported here makes the count unavailable.
    return glGetError() == GL_NO_ERROR;
}

// Ends the query and waits for its count (0 where it cannot count).
uint64_t end_count(GLenum kind, uint32_t query) {
    if (!query || !plat::gl_current())
        return 0;
    // Reading GL_QUERY_RESULT blocks until the work inside the query is done.
    glEndQuery(kind);
    GLuint64 n = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &n);
    return glGetError() == GL_NO_ERROR ? static_cast<uint64_t>(n) : 0;
}
}  // namespace

// Setup count: primitives leaving the clipping stage, from the pipeline-statistics query.
bool device::begin_setup_count() { return begin_count(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB, setup_query_); }

uint64_t device::end_setup_count() { return end_count(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB, setup_query_); }

// Fragment count: samples that passed the depth and stencil tests.
bool device::begin_fragment_count() { return begin_count(GL_SAMPLES_PASSED, fragment_query_); }

uint64_t device::end_fragment_count() { return end_count(GL_SAMPLES_PASSED, fragment_query_); }

// Only triangle types count, each instance again: 100 triangles drawn 5 times add 500.
void device::count_triangles(uint32_t type, uint32_t primitives, uint32_t instances) {
    if (type == pt_trianglelist || type == pt_trianglestrip || type == pt_trianglefan)
        triangles_submitted_ += static_cast<uint64_t>(primitives) * instances;
}

// Reads the bound target, texture or back buffer, at its drawn size from its origin, as ARGB rows
// with the first row on top.
bool device::read_back_buffer(std::vector<uint32_t>& out) {
    out.clear();
    int w = target_w_, h = target_h_;
    if (w <= 0 || h <= 0)
        return false;
    std::vector<uint32_t> raw(static_cast<size_t>(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, raw.data());
    if (target_) {
        out = std::move(raw);  // first row at the top already
        return true;
    }
    out.resize(raw.size());
    // The back buffer is read bottom row first, so rows are reversed: with 3 rows, out row 0 is
    // raw row 2.
    for (int row = 0; row < h; ++row)
        std::memcpy(&out[static_cast<size_t>(row) * w], &raw[static_cast<size_t>(h - 1 - row) * w],
                    sizeof(uint32_t) * w);
    return true;
}

// ---- states ------------------------------------------------------------------------

plat::result device::set_render_state(uint32_t state, uint32_t value) {
    if (state >= render_state_count)
        return plat::err_invalid_call;
    // An unchanged value returns early, so setting the same state every frame marks nothing dirty.
    if (rs_[state] == value)
        return plat::ok;
    if (trace_)
        tracef("rs %u %u", state, value);
    rs_[state] = value;
    // Any state may change the block or the program key; the states listed below also need
    // apply_fixed_states.
    block_dirty_ = true;
    switch (state) {  // the states apply_fixed_states sets
    case rs_zenable:
    case rs_zfunc:
    case rs_zwriteenable:
    case rs_alphablendenable:
    case rs_srcblend:
    case rs_destblend:
    case rs_blendop:
    case rs_cullmode:
    case rs_fillmode:
    case rs_colorwriteenable:
    case rs_clipplaneenable: gl_states_dirty_ = true; break;
    default: break;
    }
    return plat::ok;
}

uint32_t device::get_render_state(uint32_t state) const { return state < render_state_count ? rs_[state] : 0; }

// Stage states reach GL only through the block and the key update_block builds.
plat::result device::set_texture_stage_state(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= max_stage_count || state >= stage_state_count)
        return plat::err_invalid_call;
    if (tss_[stage][state] != value) {
        tss_[stage][state] = value;
        block_dirty_ = true;
    }
    return plat::ok;
}

uint32_t device::get_texture_stage_state(uint32_t stage, uint32_t state) const {
    return stage < max_stage_count && state < stage_state_count ? tss_[stage][state] : 0;
}

// A changed sampler state is applied by apply_sampler at the next draw.
plat::result device::set_sampler_state(uint32_t sampler, uint32_t state, uint32_t value) {
    if (sampler >= max_sampler_count || state >= sampler_state_count)
        return plat::err_invalid_call;
    if (samp_[sampler][state] != value) {
        samp_[sampler][state] = value;
        samp_dirty_[sampler] = true;
    }
    return plat::ok;
}

uint32_t device::get_sampler_state(uint32_t sampler, uint32_t state) const {
    return sampler < max_sampler_count && state < sampler_state_count ? samp_[sampler][state] : 0;
}

plat::result device::set_transform(uint32_t kind, const mat4& m) {
    // The world matrix goes only into the transform block, not the state block.
    if (kind == ts_world) {
        world_ = m;
        xform_dirty_ = true;
        return plat::ok;
    }
    if (kind == ts_view) {
        view_ = m;  // lights are carried into camera space too
        xform_dirty_ = true;
    } else if (kind == ts_projection)
        proj_ = m;
    else if (kind >= ts_texture0 && kind < ts_texture0 + max_stage_count)
        texm_[kind - ts_texture0] = m;
    else
        return plat::err_invalid_call;
    block_dirty_ = true;
    return plat::ok;
}

plat::result device::get_transform(uint32_t kind, mat4& out) const {
    if (kind == ts_world)
        out = world_;
    else if (kind == ts_view)
        out = view_;
    else if (kind == ts_projection)
        out = proj_;
    else if (kind >= ts_texture0 && kind < ts_texture0 + max_stage_count)
        out = texm_[kind - ts_texture0];
    else
        return plat::err_invalid_call;
    return plat::ok;
}

// Only point, spot and directional lights are taken. An index set before keeps its enabled flag
// and gets the new values; a new index starts disabled.
plat::result device::set_light(uint32_t index, const light& l) {
    if (l.type != light_point && l.type != light_spot && l.type != light_directional) {
        log_line("Light %u: type %u is not supported", index, l.type);
        return plat::err_invalid_call;
    }
    for (auto& s : lights_)
        if (s.index == index) {
            s.l = l;
            block_dirty_ = true;
            return plat::ok;
        }
    lights_.push_back({index, l, false});
    block_dirty_ = true;
    return plat::ok;
}

// Fails for an index never set or enabled.
plat::result device::get_light(uint32_t index, light& out) const {
    for (const auto& s : lights_)
        if (s.index == index) {
            out = s.l;
            return plat::ok;
        }
    return plat::err_invalid_call;
}

plat::result device::light_enable(uint32_t index, bool enable) {
    // The loop keeps the last slot with the index; set_light and this function never add a second
    // one.
    light_slot* slot = nullptr;
    for (auto& s : lights_)
        if (s.index == index)
            slot = &s;
    if (!slot) {
        // Enabling a light never set gives the default light: white,
        // directional, along +z.
        light l;
        l.diffuse = {1, 1, 1, 0};
        lights_.push_back({index, l, false});
        slot = &lights_.back();
    }
    // Only turning a light on counts the lights already on; at max_active_lights more are refused,
    // while turning one off or re-enabling a lit one always succeeds.
    if (enable && !slot->enabled) {
        int on = 0;
        for (const auto& s : lights_)
            on += s.enabled ? 1 : 0;
        if (on >= max_active_lights)
            return plat::err_invalid_call;
    }
    slot->enabled = enable;
    block_dirty_ = true;
    return plat::ok;
}

bool device::light_enabled(uint32_t index) const {
    for (const auto& s : lights_)
        if (s.index == index)
            return s.enabled;
    return false;
}

plat::result device::set_material(const material& m) {
    material_ = m;
    block_dirty_ = true;
    return plat::ok;
}

// Six planes; each acts only while its bit is set in rs_clipplaneenable.
plat::result device::set_clip_plane(uint32_t index, const float plane[4]) {
    if (index >= 6 || !plane)
        return plat::err_invalid_call;
    if (trace_)
        tracef("clip %u %g %g %g %g", index, plane[0], plane[1], plane[2], plane[3]);
    std::memcpy(clip_planes_[index], plane, sizeof(float) * 4);
    block_dirty_ = true;
    return plat::ok;
}

bool device::get_clip_plane(uint32_t index, float plane[4]) const {
    if (index >= 6 || !plane)
        return false;
    std::memcpy(plane, clip_planes_[index], sizeof(float) * 4);
    return true;
}

// Only slots below max_stage_count feed the key's texture flags.
plat::result device::set_texture(uint32_t stage, texture* t) {
    if (stage >= max_sampler_count)
        return plat::err_invalid_call;
    if (textures_[stage] != t) {
        if (trace_)
            tracef("texture %u %s", stage, t ? "set" : "none");
        if (stage < max_stage_count && (textures_[stage] == nullptr) != (t == nullptr))
            block_dirty_ = true;  // the stage's "texture bound" flag changes
        textures_[stage] = t;
        // The unit is bound at once; sampler state follows at the next draw.
        if (plat::gl_current())
            glBindTextureUnit(stage, t ? t->tex_ : 0);
    }
    return plat::ok;
}

texture* device::get_texture(uint32_t stage) const { return stage < max_sampler_count ? textures_[stage] : nullptr; }

// ---- objects --------------------------------------------------------------------------

plat::result device::create_texture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, int32_t fmt,
                                    uint32_t pool, texture** out) {
    if (!out)
        return plat::err_invalid_call;
    *out = nullptr;
    gl_format g;
    // Sizes above the GL limit and formats gl_format_of does not know are refused.
    if (w == 0 || h == 0 || w > caps_.max_texture_width || h > caps_.max_texture_height || !gl_format_of(fmt, g))
        return plat::err_invalid_call;
    bool rt = (usage & usage_rendertarget) != 0;
    // Render targets cannot be compressed or v8u8.
    if (rt && (g.compressed || fmt == fmt_v8u8))
        return plat::err_invalid_call;
    // full counts the levels of a complete chain: 256x64 gives 256, 128 and so on to 1, nine
    // levels. 0 asks for all of them, more than the chain is cut to it, and a render target has
    // one.
    int full = 1;
    for (uint32_t m = std::max(w, h); m > 1; m >>= 1)
        ++full;
    int n = levels == 0 ? full : std::min<int>(static_cast<int>(levels), full);
    if (rt)
        n = 1;
    texture* t = new texture();
    t->w_ = static_cast<int>(w);
    t->h_ = static_cast<int>(h);
    t->levels_ = n;
    t->format_ = fmt;
    t->usage_ = usage;
    // Errors left by earlier calls are drained, so an error after the calls below is this
    // creation's.
    while (glGetError() != GL_NO_ERROR) {
    }  // only this creation's errors count below
    glCreateTextures(GL_TEXTURE_2D, 1, &t->tex_);
    glTextureStorage2D(t->tex_, n, g.internal, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glTextureParameteriv(t->tex_, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
    // Any GL error in the three calls is reported as err_out_of_video_memory and the texture
    // deleted.
    if (glGetError() != GL_NO_ERROR) {
        delete t;
        return plat::err_out_of_video_memory;
    }
    // gl_bytes_ is the sum of every level's size, taken off again by the destructor.
    for (int l = 0; l < n; ++l)
        t->gl_bytes_ += level_size(fmt, t->width(l), t->height(l));
    g_memory.textures += t->gl_bytes_;
    if (!rt) {
        // Every level starts as zero bytes, without a memory copy: the
        // first lock of a level hands out zeros without reading back.
        t->data_.resize(static_cast<size_t>(n));
        // Every level starts blank; with 32 or more levels all bits are set, avoiding a shift by
        // 32.
        t->blank_ = n >= 32 ? ~0u : (1u << n) - 1u;
        for (int l = 0; l < n; ++l) {
            // glClearTexImage does not take compressed formats, so DXT levels are zeroed by
            // uploading zero blocks.
            if (g.compressed) {
                const std::vector<uint8_t> zeros(level_size(fmt, t->width(l), t->height(l)), 0);
                glCompressedTextureSubImage2D(t->tex_, l, 0, 0, t->width(l), t->height(l), g.internal,
                                              static_cast<GLsizei>(zeros.size()), zeros.data());
            } else {
                glClearTexImage(t->tex_, l, g.format, g.type, nullptr);
            }
        }
    }
    (void)pool;
    *out = t;
    return plat::ok;
}

// A new buffer's zeroed storage: with the driver only when write-only, else
// with a memory copy too.
void device::make_storage(buffer& b, uint32_t bytes, uint32_t usage) {
    // Buffers not created write-only keep a zeroed memory copy of the full size, counted in the
    // tally, that their locks write into.
    b.size_ = bytes;
    if (!(usage & usage_writeonly)) {
        b.data_.assign(bytes, 0);
        g_memory.buffer_copies += bytes;
    }
    glCreateBuffers(1, &b.buf_);
    glNamedBufferData(b.buf_, bytes, b.data(), (usage & usage_dynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    // A write-only buffer has no copy to start from, so its GL storage is cleared to zero bytes.
    if (b.data_.empty())
        glClearNamedBufferData(b.buf_, GL_R8, GL_RED, GL_UNSIGNED_BYTE, nullptr);
}

plat::result device::create_vertex_buffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                          vertex_buffer** out) {
    if (!out)
        return plat::err_invalid_call;
    *out = nullptr;
    // Sizes from 1 byte to 256 MiB are accepted.
    if (bytes == 0 || bytes > (256u << 20))
        return plat::err_invalid_call;
    vertex_buffer* vb = new vertex_buffer();
    make_storage(*vb, bytes, usage);
    // The buffer remembers its format, but draws use the format set with set_fvf.
    vb->fvf_ = fvf;
    (void)pool;
    *out = vb;
    return plat::ok;
}

plat::result device::create_index_buffer(uint32_t bytes, uint32_t usage, uint32_t pool, index_buffer** out) {
    if (!out)
        return plat::err_invalid_call;
    *out = nullptr;
    if (bytes == 0 || bytes > (256u << 20))
        return plat::err_invalid_call;
    index_buffer* ib = new index_buffer();
    make_storage(*ib, bytes, usage);
    (void)pool;
    *out = ib;
    return plat::ok;
}

plat::result device::create_render_to_surface(uint32_t w, uint32_t h, int32_t fmt, bool depth, int32_t depth_fmt,
                                              render_to_surface** out) {
    if (!out)
        return plat::err_invalid_call;
    *out = nullptr;
    if (w == 0 || h == 0 || w > caps_.max_texture_width || h > caps_.max_texture_height)
        return plat::err_invalid_call;
    // The surface keeps only its sizes and, when asked, a depth renderbuffer of that size, 24-bit
    // for d24x8 and 16-bit otherwise; the colour target comes with begin_scene.
    render_to_surface* r = new render_to_surface();
    r->dev_ = this;
    r->w_ = static_cast<int>(w);
    r->h_ = static_cast<int>(h);
    r->format_ = fmt;
    if (depth) {
        glCreateRenderbuffers(1, &r->depth_rb_);
        glNamedRenderbufferStorage(r->depth_rb_, depth_fmt == fmt_d24x8 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                                   static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    }
    *out = r;
    return plat::ok;
}

// ---- drawing ----------------------------------------------------------------------------

plat::result device::set_fvf(uint32_t fvf) {
    // The format changes the vertex layout and the program key, which update_block rebuilds.
    fvf_ = fvf;
    block_dirty_ = true;
    return plat::ok;
}

// Only stream 0; offset and stride are checked against the buffer at each draw.
plat::result device::set_stream_source(uint32_t stream, vertex_buffer* vb, uint32_t offset, uint32_t stride) {
    if (stream != 0)
        return plat::err_invalid_call;
    stream_ = vb;
    stream_offset_ = offset;
    stream_stride_ = stride;
    return plat::ok;
}

// Run by a buffer's destructor. The layout cache is dropped when it used the buffer's GL name,
// since a later buffer may get the same name.
void device::forget_buffer(const buffer* b) {
    if (stream_ == b)
        stream_ = nullptr;
    if (indices_ == b)
        indices_ = nullptr;
    if (b && layout_buf_ == b->buf_)
        layout_valid_ = false;
}

plat::result device::set_indices(index_buffer* ib) {
    indices_ = ib;
    return plat::ok;
}

// Writes the sampler state of slot s into its sampler object.
void device::apply_sampler(int s) {
    GLuint sm = samplers_[s];
    const uint32_t* st = samp_[s];
    bool has_mips = textures_[s] && textures_[s]->levels() > 1;
    GLenum min;
    bool lin = st[samp_minfilter] >= texf_linear;
    // Mipmapped filtering is used only when the texture has more than one level; texf_linear and
    // any higher filter code count as linear.
    if (st[samp_mipfilter] == texf_none || !has_mips)
        min = lin ? GL_LINEAR : GL_NEAREST;
    else if (st[samp_mipfilter] == texf_point)
        min = lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        min = lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
    glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, st[samp_magfilter] >= texf_linear ? GL_LINEAR : GL_NEAREST);
    // Only the u and v address modes are set; the textures here are 2D.
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl_address(st[samp_addressu])));
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl_address(st[samp_addressv])));
    float border[4];
    color_of(st[samp_bordercolor], border);
    glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
    // The bias is stored as float bits.
    glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, bits_float(st[samp_mipmaplodbias]));
    // The largest level used (0 = the full-size level).
    glSamplerParameterf(sm, GL_TEXTURE_MIN_LOD, static_cast<float>(st[samp_maxmiplevel]));
    samp_dirty_[s] = false;
}

// Sends the render states that map to fixed GL state; prepare_draw runs it only when one of them
// changed.
void device::apply_fixed_states() {
    if (rs_[rs_zenable]) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(gl_compare(rs_[rs_zfunc]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs_[rs_zwriteenable] ? GL_TRUE : GL_FALSE);
    if (rs_[rs_alphablendenable]) {
        glEnable(GL_BLEND);
        glBlendFunc(gl_blend(rs_[rs_srcblend]), gl_blend(rs_[rs_destblend]));
        glBlendEquation(gl_blend_op(rs_[rs_blendop]));
    } else {
        glDisable(GL_BLEND);
    }
    // Culling is decided on the screen's orientation: "counter-clockwise"
    // culls the triangles that appear counter-clockwise.
    uint32_t cull = rs_[rs_cullmode];
    // cull_ccw makes clockwise triangles the front faces and culls the back ones, the
    // counter-clockwise; cull_cw does the reverse.
    if (cull == cull_cw || cull == cull_ccw) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(cull == cull_ccw ? GL_CW : GL_CCW);
    } else {
        glDisable(GL_CULL_FACE);
    }
    uint32_t fill = rs_[rs_fillmode];
    glPolygonMode(GL_FRONT_AND_BACK, fill == fill_wireframe ? GL_LINE : fill == fill_point ? GL_POINT : GL_FILL);
    uint32_t cw = rs_[rs_colorwriteenable];
    // Write-enable bits 1, 2, 4 and 8 are red, green, blue and alpha.
    glColorMask(cw & 1, cw & 2, cw & 4, cw & 8);
    // Bit i of the clip-plane state enables GL clip distance i, for the six planes.
    for (int i = 0; i < 6; ++i) {
        if (rs_[rs_clipplaneenable] & (1u << i))
            glEnable(GL_CLIP_DISTANCE0 + i);
        else
            glDisable(GL_CLIP_DISTANCE0 + i);
    }
}

// Fills the state block and builds the program key from every state, for a draw of the given type.
void device::update_block(uint32_t type) {
    detail::ff_block& b = fixed_->block;
    // The block is zeroed whole, padding included, so two fills of the same state compare equal
    // byte for byte below.
    std::memset(&b, 0, sizeof b);
    copy_mat(proj_, b.proj);
    for (int s = 0; s < max_stage_count; ++s)
        copy_mat(texm_[s], b.tex_mat[s]);
    std::memcpy(b.clip_planes, clip_planes_, sizeof clip_planes_);
    int n = 0;
    // Enabled lights go in the order they were first set or enabled, up to max_active_lights; n
    // counts them.
    for (const auto& s : lights_) {
        if (!s.enabled || n >= max_active_lights)
            continue;
        const light& l = s.l;
        const vec3& p = l.position;
        const vec3& d = l.direction;
        float vp[3], vd[3];
        for (int c = 0; c < 3; ++c) {
            // Position and direction are carried into camera space by the view matrix as row
            // vectors, the direction without the translation row.
            vp[c] = p.x * view_.m[0][c] + p.y * view_.m[1][c] + p.z * view_.m[2][c] + view_.m[3][c];
            vd[c] = d.x * view_.m[0][c] + d.y * view_.m[1][c] + d.z * view_.m[2][c];
        }
        // The direction is normalised and reversed to point toward the light: (0, 0, 2) under an
        // identity view becomes (0, 0, -1). A zero direction stays zero.
        float len = std::sqrt(vd[0] * vd[0] + vd[1] * vd[1] + vd[2] * vd[2]);
        if (len > 0)
            for (float& c : vd)
                c = -c / len;
        b.light_pos[n][0] = vp[0];
        b.light_pos[n][1] = vp[1];
        b.light_pos[n][2] = vp[2];
        // The light's type rides in the position's fourth component.
        b.light_pos[n][3] = static_cast<float>(l.type);
        b.light_dir[n][0] = vd[0];
        b.light_dir[n][1] = vd[1];
        b.light_dir[n][2] = vd[2];
        copy_cv(l.diffuse, b.light_diffuse[n]);
        copy_cv(l.specular, b.light_specular[n]);
        copy_cv(l.ambient, b.light_ambient[n]);
        b.light_atten[n][0] = l.attenuation0;
        b.light_atten[n][1] = l.attenuation1;
        b.light_atten[n][2] = l.attenuation2;
        b.light_atten[n][3] = l.range;
        // Spot cones go as cosines of their half angles: theta of 1 radian gives cos 0.5, about
        // 0.878.
        b.light_spot[n][0] = std::cos(l.theta / 2);
        b.light_spot[n][1] = std::cos(l.phi / 2);
        b.light_spot[n][2] = l.falloff;
        ++n;
    }
    copy_cv(material_.diffuse, b.mat_diffuse);
    copy_cv(material_.ambient, b.mat_ambient);
    copy_cv(material_.specular, b.mat_specular);
    copy_cv(material_.emissive, b.mat_emissive);
    color_of(rs_[rs_ambient], b.global_ambient);
    color_of(rs_[rs_fogcolor], b.fog_color);
    b.fog_params[0] = bits_float(rs_[rs_fogstart]);
    b.fog_params[1] = bits_float(rs_[rs_fogend]);
    b.fog_params[2] = bits_float(rs_[rs_fogdensity]);
    color_of(rs_[rs_texturefactor], b.tfactor);
    b.vp[0] = static_cast<float>(viewport_.x);
    b.vp[1] = static_cast<float>(viewport_.y);
    // Viewport sizes below 1 are sent as 1.
    b.vp[2] = static_cast<float>(std::max(1u, viewport_.width));
    b.vp[3] = static_cast<float>(std::max(1u, viewport_.height));
    b.point_params[0] = bits_float(rs_[rs_pointsize]);
    b.point_params[1] = bits_float(rs_[rs_pointsize_min]);
    b.point_params[2] = bits_float(rs_[rs_pointsize_max]);
    b.point_scale[0] = bits_float(rs_[rs_pointscale_a]);
    b.point_scale[1] = bits_float(rs_[rs_pointscale_b]);
    b.point_scale[2] = bits_float(rs_[rs_pointscale_c]);
    for (int s = 0; s < max_stage_count; ++s) {
        b.bump[s][0] = bits_float(tss_[s][tss_bumpenvmat00]);
        b.bump[s][1] = bits_float(tss_[s][tss_bumpenvmat01]);
        b.bump[s][2] = bits_float(tss_[s][tss_bumpenvmat10]);
        b.bump[s][3] = bits_float(tss_[s][tss_bumpenvmat11]);
    }
    // The alpha reference uses its low byte.
    b.misc_f[0] = static_cast<float>(rs_[rs_alpharef] & 0xFF);
    b.misc_f[1] = material_.power;
    // The program's state.
    const bool rhw = (fvf_ & fvf_position_mask) == fvf_xyzrhw;
    detail::ff_key k{};
    k.pretransformed = rhw;
    k.has_diffuse = (fvf_ & fvf_diffuse) != 0;
    k.has_specular = (fvf_ & fvf_specular) != 0;
    // The stages up to the first disabled one, with only what their
    // operations read.
    bool tc_normal = false;  // a sampled stage's coordinates come from the normal
    // Stages count from 0 up to the first whose colour operation is disabled; a disabled stage 0
    // leaves zero stages.
    for (int s = 0; s < max_stage_count; ++s) {
        const uint8_t op = known_op(tss_[s][tss_colorop]);
        if (op == top_disable)
            break;
        k.stages = static_cast<uint8_t>(s + 1);
        k.color_op[s] = op;
        // Arguments are recorded only where the operation reads them, others staying 0, so states
        // that differ only in unread arguments share a program; bump mapping reads the texture
        // without arguments.
        bool reads_texture = op == top_bumpenvmap || op == top_blendtexturealpha;
        if (op != top_bumpenvmap) {
            if (op != top_selectarg2)
                k.color_arg1[s] = known_arg(tss_[s][tss_colorarg1]);
            if (op != top_selectarg1)
                k.color_arg2[s] = known_arg(tss_[s][tss_colorarg2]);
            reads_texture = reads_texture || (op != top_selectarg2 && (k.color_arg1[s] & 15) == ta_texture) ||
                            (op != top_selectarg1 && (k.color_arg2[s] & 15) == ta_texture);
        }
        // Bump-mapping and dot-product stages set no alpha operation; an alpha bump map acts as
        // select argument 1, and alpha arguments always read the alpha channel.
        if (op != top_bumpenvmap && op != top_dotproduct3) {
            const uint8_t aop = known_op(tss_[s][tss_alphaop]);
            const uint8_t alpha_op = aop == top_bumpenvmap ? static_cast<uint8_t>(top_selectarg1) : aop;
            k.alpha_op[s] = alpha_op;
            if (alpha_op != top_disable) {
                if (alpha_op != top_selectarg2)
                    k.alpha_arg1[s] = known_arg(tss_[s][tss_alphaarg1]) | ta_alphareplicate;
                if (alpha_op != top_selectarg1)
                    k.alpha_arg2[s] = known_arg(tss_[s][tss_alphaarg2]) | ta_alphareplicate;
                reads_texture = reads_texture || alpha_op == top_blendtexturealpha ||
                                (alpha_op != top_selectarg2 && (k.alpha_arg1[s] & 15) == ta_texture) ||
                                (alpha_op != top_selectarg1 && (k.alpha_arg2[s] & 15) == ta_texture);
            }
        }
        // A stage samples only when it reads the texture and one is bound.
        k.texture[s] = reads_texture && textures_[s] != nullptr;
    }
    // Points are a point list or any primitive drawn in point fill mode; sprites need a point
    // list.
    const bool points = type == pt_pointlist || rs_[rs_fillmode] == fill_point;
    k.sprite = type == pt_pointlist && rs_[rs_pointspriteenable] != 0;
    static const uint8_t comps[4] = {2, 3, 4, 1};
    // Stages that sample get a coordinate source, except for sprites, whose coordinates come from
    // the point.
    for (int s = 0; s < k.stages; ++s) {
        if (!k.texture[s] || k.sprite)
            continue;  // no coordinates read
        const uint32_t tci = tss_[s][tss_texcoordindex];
        // Bits 16 and 17 of the texcoord index select generated coordinates; 0 reads a vertex set,
        // whose number is the low two bits and whose float count comes from the format's size
        // code.
        k.tc_gen[s] = static_cast<uint8_t>((tci >> 16) & 3);
        if (k.tc_gen[s] == 0) {
            k.tc_set[s] = static_cast<uint8_t>(tci & 3);
            k.tex_size[k.tc_set[s]] = comps[(fvf_ >> (16 + 2 * k.tc_set[s])) & 3];
        }
        // Generation modes 1 and 3 read the normal, so the normal must be passed.
        tc_normal = tc_normal || k.tc_gen[s] == 1 || k.tc_gen[s] == 3;
        const uint32_t ttff = tss_[s][tss_texturetransformflags];
        // The low byte of the transform flags gives the output components, capped at 4; the
        // projected flag counts only with a count.
        k.tc_count[s] = static_cast<uint8_t>(std::min(ttff & 0xFF, 4u));
        k.tc_projected[s] = k.tc_count[s] != 0 && (ttff & ttff_projected) != 0;
    }
    // Lighting applies only to untransformed vertices, with the lights placed above.
    if (rs_[rs_lighting] && !rhw) {
        k.lighting = 1;
        k.light_count = static_cast<uint8_t>(n);
        int i = 0;
        for (const auto& s : lights_)
            if (s.enabled && i < n)
                k.light_type[i++] = static_cast<uint8_t>(s.l.type);
        k.local_viewer = rs_[rs_localviewer] != 0;
        // A vertex colour that the format lacks reads as the material.
        if (rs_[rs_colorvertex]) {
            const uint32_t sources[4] = {rs_[rs_diffusematerialsource], rs_[rs_ambientmaterialsource],
                                         rs_[rs_specularmaterialsource], rs_[rs_emissivematerialsource]};
            // Each material colour comes from a vertex colour only when the format has it: 1
            // diffuse, 2 specular, 0 the material. A diffuse source of colour 1 without a diffuse
            // colour in the format reads the material.
            for (int i2 = 0; i2 < 4; ++i2)
                k.material_source[i2] = (sources[i2] == mcs_color1 && k.has_diffuse)    ? 1
                                        : (sources[i2] == mcs_color2 && k.has_specular) ? 2
                                                                                         : 0;
        }
    }
    // The normal goes in only where lighting or coordinate generation reads it.
    if ((fvf_ & fvf_normal) && !rhw && (k.lighting || tc_normal)) {
        k.has_normal = 1;
        k.normalize = rs_[rs_normalizenormals] != 0;
    }
    k.clip_mask = static_cast<uint8_t>(rs_[rs_clipplaneenable] & 63);
    if (points) {
        k.points = 1;
        k.has_psize = (fvf_ & fvf_psize) != 0;
        k.point_scale = rs_[rs_pointscaleenable] != 0 && !rhw;
    }
    if (rs_[rs_fogenable]) {
        k.fog = 1;
        // Table fog takes the place of vertex fog; vertex fog, and range fog with it, count only
        // when table fog is off.
        k.table_fog = static_cast<uint8_t>(rs_[rs_fogtablemode] & 3);
        if (k.table_fog == 0)
            k.vertex_fog = static_cast<uint8_t>(rs_[rs_fogvertexmode] & 3);
        k.range_fog = k.vertex_fog != 0 && rs_[rs_rangefogenable] != 0;
    }
    // Without lighting or a specular colour there is nothing to add.
    k.specular = rs_[rs_specularenable] != 0 && (k.lighting || k.has_specular);
    const uint32_t func = rs_[rs_alphafunc];
    // Alpha testing is kept only with a function that can fail; always, or a code out of range,
    // tests nothing.
    if (rs_[rs_alphatestenable] && func >= cmp_never && func < cmp_always)
        k.alpha_test = static_cast<uint8_t>(func);
    // A changed key makes fixed_program find or build the program at this draw.
    if (!(k == fixed_->key)) {
        fixed_->key = k;
        fixed_->program_valid = false;
    }
    // New storage for every change: the draws still queued keep theirs, so
    // nothing waits for them.
    if (!fixed_->block_sent_valid || std::memcmp(&b, &fixed_->block_sent, sizeof b) != 0) {
        glNamedBufferData(ubo_, sizeof b, &b, GL_STREAM_DRAW);
        fixed_->block_sent = b;
        fixed_->block_sent_valid = true;
    }
    block_dirty_ = false;
    // The type is remembered so prepare_draw can tell when a switch between points and other
    // primitives changes the key.
    last_type_ = type;
}

// Sends world times view, world, and the normal matrix of world times view; only world and view
// changes mark it dirty.
void device::update_xform() {
    detail::ff_xform x;
    mat4 wv = mul(world_, view_);
    copy_mat(wv, x.world_view);
    copy_mat(world_, x.world);
    copy_mat(normal_matrix(wv), x.normal_mat);
    // Identical matrices are not sent again.
    if (!fixed_->xform_sent_valid || std::memcmp(&x, &fixed_->xform_sent, sizeof x) != 0) {
        glNamedBufferData(xform_ubo_, sizeof x, &x, GL_STREAM_DRAW);
        fixed_->xform_sent = x;
        fixed_->xform_sent_valid = true;
    }
    xform_dirty_ = false;
}

// The program for the current key, looked up once after each key change.
uint32_t device::fixed_program() {
    detail::fixed_programs& f = *fixed_;
    if (f.program_valid)
        return f.program;
    f.program_valid = true;
    auto found = f.programs.find(f.key);
    if (found != f.programs.end())
        return f.program = found->second;
    f.program = 0;
    const std::string vs_text = detail::ff_vertex_source(f.key);
    const std::string fs_text = detail::ff_fragment_source(f.key);
    GLuint prog = link_program(vs_text.c_str(), fs_text.c_str());
    if (prog) {
        // Every program lays the blocks out as the device fills them (a
        // block the program does not read is not there to ask).
        const char* names[2] = {"ff_block", "ff_xform"};
        // Each block the program has must be as large as the C++ struct filled for it, or its
        // members would be read at other offsets; a mismatch logs and discards the program.
        const GLint sizes[2] = {static_cast<GLint>(sizeof(detail::ff_block)),
                                static_cast<GLint>(sizeof(detail::ff_xform))};
        for (int i = 0; i < 2 && prog; ++i) {
            const GLuint index = glGetUniformBlockIndex(prog, names[i]);
            if (index == GL_INVALID_INDEX)
                continue;
            GLint size = 0;
            glGetActiveUniformBlockiv(prog, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            if (size != sizes[i]) {
                log_line("Uniform block %s has %d bytes, expected %d", names[i], size, sizes[i]);
                glDeleteProgram(prog);
                prog = 0;
            }
        }
    }
    if (prog)
        ++programs_compiled_;
    else
        log_line("The fixed-function program for this state failed to build; its draws are skipped: %s",
                 detail::ff_key_text(f.key).c_str());
    // Failures are cached as 0 too, so the message appears once per key and prepare_draw skips
    // that key's draws.
    f.programs.emplace(f.key, prog);
    return f.program = prog;
}

// Brings GL to the device's state before each draw, in order: fixed GL state, state block,
// transform block, program, constants, samplers, vertex layout. false refuses the draw: a format
// without a stride, a stride below the format's vertex size, an unknown type or a program that
// failed to build.
bool device::prepare_draw(uint32_t type, uint32_t fvf, uint32_t stride, const uint8_t* base, uint32_t vbuf) {
    uint32_t need = fvf_stride(fvf);
    if (need == 0 || stride < need || type < pt_pointlist || type > pt_trianglefan)
        return false;
    // Drawing to the back buffer shows a pending frame first.
    if (present_pending_ && !target_)
        show_presented_frame();
    bool points = type == pt_pointlist;
    if (gl_states_dirty_) {
        apply_fixed_states();
        gl_states_dirty_ = false;
    }
    // A switch between points and other primitives changes the key even when no state changed.
    if (block_dirty_ || points != (last_type_ == pt_pointlist))
        update_block(type);
    if (xform_dirty_)
        update_xform();
    // A program set with set_shader_program replaces the fixed-function one.
    const uint32_t want = program_set_ ? program_set_->prog_ : fixed_program();
    if (!want)
        return false;
    if (want != bound_program_) {
        glUseProgram(want);
        bound_program_ = want;
    }
    // Every constant register is sent when any changed or the program changed; a program without
    // vc or pc has location -1 and gets none.
    if (program_set_ && constants_dirty_) {
        if (program_set_->vc_loc_ >= 0)
            glProgramUniform4fv(program_set_->prog_, program_set_->vc_loc_, constant_register_count, &vc_[0][0]);
        if (program_set_->pc_loc_ >= 0)
            glProgramUniform4fv(program_set_->prog_, program_set_->pc_loc_, constant_register_count, &pc_[0][0]);
        constants_dirty_ = false;
    }
    // A sampler is reapplied also when its texture gains or loses mip levels, since the minifying
    // filter depends on that.
    for (int s = 0; s < max_sampler_count; ++s) {
        bool mips = textures_[s] && textures_[s]->levels() > 1;
        if (samp_dirty_[s] || mips != samp_mips_[s]) {
            samp_mips_[s] = mips;
            apply_sampler(s);
        }
    }
    // The vertex layout is set again only when it changes.
    const uintptr_t base_off = reinterpret_cast<uintptr_t>(base);
    // base is a byte offset into the buffer, passed where GL takes a pointer.
    if (layout_valid_ && fvf == layout_fvf_ && vbuf == layout_buf_ && stride == layout_stride_ &&
        base_off == layout_base_)
        return true;
    layout_valid_ = true;
    layout_fvf_ = fvf;
    layout_buf_ = vbuf;
    layout_stride_ = stride;
    layout_base_ = base_off;
    glBindBuffer(GL_ARRAY_BUFFER, vbuf);
    const GLsizei st = static_cast<GLsizei>(stride);
    uintptr_t off = reinterpret_cast<uintptr_t>(base);
    auto ptr = [&](uintptr_t o) { return reinterpret_cast<const void*>(o); };
    // Attributes: 0 position, 1 normal, 2 point size, 3 diffuse, 4 specular, 5 to 8 texture sets 0
    // to 3, 9 left to instanced draws. All are disabled, then those the format has are enabled in
    // its field order.
    for (GLuint a = 0; a < 10; ++a)
        glDisableVertexAttribArray(a);
    if ((fvf & fvf_position_mask) == fvf_xyzrhw) {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, st, ptr(off));
        off += 16;
    } else {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, st, ptr(off));
        off += 12;
    }
    if (fvf & fvf_normal) {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, st, ptr(off));
        off += 12;
    }
    if (fvf & fvf_psize) {
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, st, ptr(off));
        off += 4;
    }
    if (fvf & fvf_diffuse) {
        glEnableVertexAttribArray(3);
        // Size GL_BGRA reads the colour's bytes as B, G, R, A into normalised RGBA.
        glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, st, ptr(off));
        off += 4;
    }
    if (fvf & fvf_specular) {
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, st, ptr(off));
        off += 4;
    }
    uint32_t ntex = (fvf & fvf_texcount_mask) >> fvf_texcount_shift;
    static const GLint comps[4] = {2, 3, 4, 1};
    // Sets beyond the fourth have no attribute but still advance the offset.
    for (uint32_t i = 0; i < ntex; ++i) {
        GLint c = comps[(fvf >> (16 + 2 * i)) & 3];
        if (i < 4) {
            glEnableVertexAttribArray(5 + i);
            glVertexAttribPointer(5 + i, c, GL_FLOAT, GL_FALSE, st, ptr(off));
        }
        off += 4 * static_cast<uintptr_t>(c);
    }
    return true;
}

// Draws from stream 0 at a start vertex; the stream must hold every vertex: offset 0, start 10 and
// 4 list triangles (12 vertices) at stride 32 need (10 + 12) * 32 = 704 bytes.
plat::result device::draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) {
    if (!stream_ || primitive_count == 0)
        return plat::err_invalid_call;
    uint32_t n = vertex_count(type, primitive_count);
    uint64_t end = stream_offset_ + static_cast<uint64_t>(start_vertex + n) * stream_stride_;
    if (end > stream_->size())
        return plat::err_invalid_call;
    if (!prepare_draw(type, fvf_, stream_stride_, reinterpret_cast<const uint8_t*>(uintptr_t(stream_offset_)),
                      stream_->buf_))
        return plat::err_invalid_call;
    // The stream offset is in the layout, so start_vertex is GL's first vertex.
    glDrawArrays(gl_primitive(type), static_cast<GLint>(start_vertex), static_cast<GLsizei>(n));
    count_triangles(type, primitive_count, 1);
    if (trace_)
        tracef("draw %u %u", type, primitive_count);
    return plat::ok;
}

// Indexed draw with 16-bit indices, base_vertex added to each; the index buffer must hold
// start_index + n indices of 2 bytes.
plat::result device::draw_indexed_primitive(uint32_t type, int32_t base_vertex, uint32_t min_index,
                                            uint32_t num_vertices, uint32_t start_index,
                                            uint32_t primitive_count) {
    if (!stream_ || !indices_ || primitive_count == 0)
        return plat::err_invalid_call;
    uint32_t n = vertex_count(type, primitive_count);
    if (static_cast<uint64_t>(start_index + n) * 2 > indices_->size())
        return plat::err_invalid_call;
    if (!prepare_draw(type, fvf_, stream_stride_, reinterpret_cast<const uint8_t*>(uintptr_t(stream_offset_)),
                      stream_->buf_))
        return plat::err_invalid_call;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->buf_);
    glDrawElementsBaseVertex(gl_primitive(type), static_cast<GLsizei>(n), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(start_index) * 2), base_vertex);
    count_triangles(type, primitive_count, 1);
    (void)min_index;
    (void)num_vertices;
    if (trace_)
        tracef("draw indexed %u %u", type, primitive_count);
    return plat::ok;
}

// Draws vertices from caller memory, copied into up_vbo_ with new storage on each call.
plat::result device::draw_primitive_up(uint32_t type, uint32_t primitive_count, const void* vertices,
                                       uint32_t stride) {
    if (!vertices || primitive_count == 0)
        return plat::err_invalid_call;
    uint32_t n = vertex_count(type, primitive_count);
    size_t bytes = static_cast<size_t>(n) * stride;
    glNamedBufferData(up_vbo_, static_cast<GLsizeiptr>(bytes), vertices, GL_STREAM_DRAW);
    // The layout base is 0, since the copy starts at the buffer's start.
    if (!prepare_draw(type, fvf_, stride, nullptr, up_vbo_))
        return plat::err_invalid_call;
    glDrawArrays(gl_primitive(type), 0, static_cast<GLsizei>(n));
    count_triangles(type, primitive_count, 1);
    if (trace_)
        tracef("draw up %u %u", type, primitive_count);
    stream_ = nullptr;  // as the device does: drawing from memory unsets stream 0
    return plat::ok;
}

plat::result device::draw_indexed_primitive_up(uint32_t type, uint32_t min_index, uint32_t num_vertices,
                                               uint32_t primitive_count, const uint16_t* idx,
                                               const void* vertices, uint32_t stride) {
    if (!vertices || !idx || primitive_count == 0 || num_vertices == 0)
        return plat::err_invalid_call;
    uint32_t n = vertex_count(type, primitive_count);
    // Every index must fall below min_index + num_vertices, so only that many vertices are copied:
    // min 0 with 4 vertices at stride 24 copies 96 bytes.
    for (uint32_t i = 0; i < n; ++i)
        if (idx[i] >= min_index + num_vertices)
            return plat::err_invalid_call;
    size_t bytes = static_cast<size_t>(min_index + num_vertices) * stride;
    glNamedBufferData(up_vbo_, static_cast<GLsizeiptr>(bytes), vertices, GL_STREAM_DRAW);
    // The n indices are copied too; stream and indices are both unset after the draw.
    glNamedBufferData(up_ibo_, static_cast<GLsizeiptr>(n) * 2, idx, GL_STREAM_DRAW);
    if (!prepare_draw(type, fvf_, stride, nullptr, up_vbo_))
        return plat::err_invalid_call;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, up_ibo_);
    glDrawElements(gl_primitive(type), static_cast<GLsizei>(n), GL_UNSIGNED_SHORT, nullptr);
    count_triangles(type, primitive_count, 1);
    if (trace_)
        tracef("draw indexed up %u %u", type, primitive_count);
    stream_ = nullptr;
    indices_ = nullptr;
    return plat::ok;
}

// ---- programs ---------------------------------------------------------------------------

shader_program::~shader_program() {
    // A program still set on the device is unset first, so later draws use the fixed-function
    // program.
    if (g_device && g_device->get_shader_program() == this)
        g_device->set_shader_program(nullptr);
    if (plat::gl_current() && prog_)
        glDeleteProgram(prog_);
}

// Compiles and links caller GLSL as version 4.50 core; the version line is prepended, so sources
// must not carry their own.
plat::result device::create_shader_program(const char* vertex_source, const char* pixel_source,
                                           shader_program** out) {
    if (!out)
        return plat::err_invalid_call;
    *out = nullptr;
    if (!vertex_source || !pixel_source)
        return plat::err_invalid_call;
    std::string vs_text = std::string("#version 450 core\n") + vertex_source;
    std::string fs_text = std::string("#version 450 core\n") + pixel_source;
    const GLuint prog = link_program(vs_text.c_str(), fs_text.c_str());
    if (!prog)
        return plat::err_invalid_call;
    ++programs_compiled_;
    auto* p = new shader_program();
    p->prog_ = prog;
    // The vertex and pixel constants are the uniform arrays vc and pc; either may be absent.
    p->vc_loc_ = glGetUniformLocation(prog, "vc");
    p->pc_loc_ = glGetUniformLocation(prog, "pc");
    *out = p;
    return plat::ok;
}

plat::result device::set_shader_program(shader_program* p) {
    // A new program gets every constant at the next draw.
    if (program_set_ != p) {
        program_set_ = p;
        constants_dirty_ = true;
    }
    return plat::ok;
}

namespace {
// Copies count registers of four floats from start; the check is written as count > N - start so a
// huge count cannot overflow the sum.
plat::result set_constants(float (*regs)[4], uint32_t start, const float* values, uint32_t count) {
    if (!values || start >= constant_register_count || count > constant_register_count - start)
        return plat::err_invalid_call;
    std::memcpy(regs[start], values, count * 4 * sizeof(float));
    return plat::ok;
}
}  // namespace

plat::result device::set_vertex_constants(uint32_t start, const float* values, uint32_t count) {
    // The constants reach only a set program, at the next draw.
    constants_dirty_ = true;
    return set_constants(vc_, start, values, count);
}

plat::result device::set_pixel_constants(uint32_t start, const float* values, uint32_t count) {
    constants_dirty_ = true;
    return set_constants(pc_, start, values, count);
}

// An indexed draw repeated count times, each instance reading its 4 floats from instances at
// attribute 9.
plat::result device::draw_indexed_instanced(uint32_t type, int32_t base_vertex, uint32_t start_index,
                                            uint32_t primitive_count, const float* instances, uint32_t count) {
    if (!stream_ || !indices_ || primitive_count == 0 || !instances || count == 0)
        return plat::err_invalid_call;
    uint32_t n = vertex_count(type, primitive_count);
    if (static_cast<uint64_t>(start_index + n) * 2 > indices_->size())
        return plat::err_invalid_call;
    if (!prepare_draw(type, fvf_, stream_stride_, reinterpret_cast<const uint8_t*>(uintptr_t(stream_offset_)),
                      stream_->buf_))
        return plat::err_invalid_call;
    // The instance data is copied into new storage on each call, 16 bytes an instance.
    glNamedBufferData(instance_vbo_, static_cast<GLsizeiptr>(count) * 16, instances, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    // Divisor 1 advances attribute 9 once per instance, not per vertex.
    glVertexAttribDivisor(9, 1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->buf_);
    glDrawElementsInstancedBaseVertex(gl_primitive(type), static_cast<GLsizei>(n), GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(uintptr_t(start_index) * 2),
                                      static_cast<GLsizei>(count), base_vertex);
    count_triangles(type, primitive_count, count);
    // Attribute 9 is disabled and its divisor reset after the draw, so later draws through the
    // cached layout do not read it.
    glDisableVertexAttribArray(9);
    glVertexAttribDivisor(9, 0);
    if (trace_)
        tracef("draw instanced %u %u x%u", type, primitive_count, count);
    return plat::ok;
}

}  // namespace gfx
