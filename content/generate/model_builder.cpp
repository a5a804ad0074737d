/*
 * Builds models out of flat-shaded triangles and writes them to files, and also writes multi-part
 * swinging figures and 24-bit BMP pictures. material registers a material and returns its index,
 * which the shape calls then take. Every shape ends in tri, which gives each triangle three
 * vertices of its own sharing the face normal, so faces never share vertices. save and save_text
 * write the built model, save_animated_figure nests each part's mesh in a Frame and adds rotation
 * keys, and all three first create the file's parent folders.
 */
#include "model_builder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "generators.h"

using namespace plat::xfile;

namespace {

vec3 cross(vec3 a, vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(vec3 a, vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Creates the folders above the file, not the file itself; folders that already exist are not an
// error, so this returns false only when creation reports one.
bool make_folder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return !ec;
}

}  // namespace

// Specular is fixed at 0.2 grey with no emission, and a null texture is stored as an empty name.
// Indices count from 0 in the order materials are added.
uint32_t model_builder::material(float r, float g, float b, float a, const char* texture, float power) {
    mesh_material mat;
    mat.diffuse = {r, g, b, a};
    mat.power = power;
    mat.specular = {0.2f, 0.2f, 0.2f, 1};
    mat.emissive = {0, 0, 0, 1};
    mat.texture = texture ? texture : "";
    m.materials.push_back(mat);
    return static_cast<uint32_t>(m.materials.size() - 1);
}

// The winding comes from `inside`: if the normal leans toward it, b and c swap so the face turns
// outward. Example: (0,0,0), (1,0,0), (0,1,0) gives normal (0,0,1) and centre (1/3,1/3,0); with
// inside (0,0,1) the dot is -1, so the swap makes the normal (0,0,-1), away from inside.
void model_builder::tri(vec3 a, vec3 b, vec3 c, uint32_t mat, vec3 inside) {
    // Faces run clockwise as seen from outside; the normal is (b - a) x (c - a).
    vec3 n = cross(b - a, c - a);
    const vec3 centre = (a + b + c) * (1.0f / 3.0f);
    if (dot(n, centre - inside) < 0) {
        std::swap(b, c);
        n = n * -1.0f;
    }
    // Collinear or repeated points give a zero normal; such a triangle is dropped and nothing is
    // appended.
    const float len = std::sqrt(dot(n, n));
    if (len <= 0)
        return;
    n = n * (1.0f / len);
    const uint16_t first = static_cast<uint16_t>(m.vertices.size());
    for (const vec3& p : {a, b, c}) {
        mesh_vertex v;
        v.pos = p;
        v.normal = n;
        m.vertices.push_back(v);
    }
    for (uint16_t k = 0; k < 3; ++k)
        m.indices.push_back(static_cast<uint16_t>(first + k));
    // One attribute per triangle holds its material, so attributes stay in step with each three
    // indices.
    m.attributes.push_back(mat);
}

// Splits into a-b-c and a-c-d, so corners must go round the quad in order. uv holds eight floats,
// a (u, v) pair for each of a, b, c, d.
void model_builder::quad(vec3 a, vec3 b, vec3 c, vec3 d, uint32_t mat, vec3 inside, const float* uv) {
    const size_t before = m.vertices.size();
    tri(a, b, c, mat, inside);
    tri(a, c, d, mat, inside);
    if (!uv)
        return;
    // Map the corners' coordinates onto the vertices just made.
    const vec3 corners[4] = {a, b, c, d};
    // Vertices are matched to corners by exact position, since tri may have swapped b and c; if
    // two corners share a position, the later corner's pair wins.
    for (size_t i = before; i < m.vertices.size(); ++i)
        for (int k = 0; k < 4; ++k)
            if (m.vertices[i].pos == corners[k]) {
                m.vertices[i].u = uv[2 * k];
                m.vertices[i].v = uv[2 * k + 1];
            }
}

// Places inside one normal behind, then in front of, the centre. The first triangle keeps normal n
// and the second swaps to -n, giving one face each way.
void model_builder::two_sided_tri(vec3 a, vec3 b, vec3 c, uint32_t mat) {
    const vec3 n = cross(b - a, c - a);
    const vec3 centre = (a + b + c) * (1.0f / 3.0f);
    tri(a, b, c, mat, centre - n);
    tri(a, b, c, mat, centre + n);
}

// The box's centre serves as inside for all six quads, so every face turns outward whatever order
// its corners are listed in.
void model_builder::box(vec3 lo, vec3 hi, uint32_t mat) {
    const vec3 c = (lo + hi) * 0.5f;
    const vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    quad(p[0], p[1], p[2], p[3], mat, c);
    quad(p[4], p[5], p[6], p[7], mat, c);
    quad(p[0], p[1], p[5], p[4], mat, c);
    quad(p[3], p[2], p[6], p[7], mat, c);
    quad(p[0], p[3], p[7], p[4], mat, c);
    quad(p[1], p[2], p[6], p[5], mat, c);
}

// A closed cylinder along z around (x, y) with n segments: side quads plus fan caps. Each cap uses
// the far end's centre as inside, so it faces out of its own end; n below 1 adds nothing.
void model_builder::tube_z(float x, float y, float z0, float z1, float r, int n, uint32_t mat) {
    const float tau = 6.2831853f;
    for (int i = 0; i < n; ++i) {
        const float a0 = tau * static_cast<float>(i) / static_cast<float>(n);
        const float a1 = tau * static_cast<float>(i + 1) / static_cast<float>(n);
        const vec3 p0{x + r * std::cos(a0), y + r * std::sin(a0), z0};
        const vec3 p1{x + r * std::cos(a1), y + r * std::sin(a1), z0};
        const vec3 q0{p0.x, p0.y, z1}, q1{p1.x, p1.y, z1};
        quad(p0, p1, q1, q0, mat, {x, y, (z0 + z1) * 0.5f});
        tri({x, y, z0}, p0, p1, mat, {x, y, z1});
        tri({x, y, z1}, q0, q1, mat, {x, y, z0});
    }
}

// Failure, from either the folder or the write, is reported on stderr with the path.
bool model_builder::save(const std::string& path) const {
    if (!make_folder(path) || !save_mesh(path, m)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool model_builder::save_text(const std::string& path) const {
    document doc;
    init_document(doc);
    mesh_to_document(m, doc);
    if (!make_folder(path) || !write_document_file(path, doc, encoding::text)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// A part's parent must be an earlier index, or negative for a top-level frame, since its frame
// index is looked up while parts are still being added.
bool save_animated_figure(const std::string& path, const std::vector<figure_part>& parts,
                          const std::vector<float>& swing, uint32_t period_ticks) {
    document doc;
    init_document(doc);
    std::vector<uint32_t> frame_index(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        const figure_part& p = parts[i];
        object* parent = p.parent >= 0 ? doc.objects[frame_index[static_cast<size_t>(p.parent)]].get() : nullptr;
        frame_index[i] = static_cast<uint32_t>(doc.objects.size());
        object& fr = add_object(doc, "Frame", p.name, parent);
        object& tm = add_object(doc, "FrameTransformMatrix", "", &fr);
        // Row-major matrix with the translation in the last row: the part is only moved by its
        // offset, not turned.
        const float mtx[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.offset.x, p.offset.y, p.offset.z, 1};
        for (float v : mtx)
            push_real(tm, v);
        // The part's mesh, moved from the top level into its Frame.
        const uint32_t mesh_index = static_cast<uint32_t>(doc.objects.size());
        mesh_to_document(p.model.m, doc);
        doc.top.pop_back();
        child c;
        c.target = mesh_index;
        doc.objects[frame_index[i]]->children.push_back(c);
    }
    object& set = add_object(doc, "AnimationSet", "Work", nullptr);
    // Only parts with a swing value get an animation; a zero swing adds none.
    for (size_t i = 0; i < parts.size() && i < swing.size(); ++i) {
        if (swing[i] == 0.0f)
            continue;
        object& an = add_object(doc, "Animation", parts[i].name + "Swing", &set);
        add_reference(doc, an, frame_index[i]);
        object& key = add_object(doc, "AnimationKey", "", &an);
        // Type 0 means rotation quaternions: three keys go from 0 to the swing angle at half the
        // period and back, turning about x. Swing 0.5 rad makes the middle key (0.969, 0.247, 0,
        // 0).
        push_int(key, 0);  // rotation keys (w, x, y, z)
        push_int(key, 3);
        const float angles[3] = {0.0f, swing[i], 0.0f};
        const uint32_t times[3] = {0, period_ticks / 2, period_ticks};
        for (int k = 0; k < 3; ++k) {
            push_int(key, times[k]);
            push_int(key, 4);
            push_real(key, std::cos(angles[k] * 0.5f));
            push_real(key, std::sin(angles[k] * 0.5f));
            push_real(key, 0.0);
            push_real(key, 0.0);
        }
    }
    if (!make_folder(path) || !write_document_file(path, doc, encoding::binary)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool write_bmp24(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
    // Rows are padded to 4 bytes: w = 10 gives 30 bytes, and (30 + 3) & ~3 = 32; the padding stays
    // zero from the string's fill.
    const int row = (w * 3 + 3) & ~3;
    const uint32_t data_size = static_cast<uint32_t>(row * h);
    std::string s(54 + data_size, '\0');
    auto put16 = [&](size_t at, uint32_t v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    s[0] = 'B';
    s[1] = 'M';
    put32(2, 54 + data_size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, data_size);
    // The argb input holds w * h entries with the top row first, written here bottom-up as blue,
    // green, red; alpha is dropped.
    for (int y = 0; y < h; ++y) {
        // Bottom-up rows.
        const size_t base = 54 + static_cast<size_t>(row) * static_cast<size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            s[base + static_cast<size_t>(x) * 3] = static_cast<char>(c & 0xFF);
            s[base + static_cast<size_t>(x) * 3 + 1] = static_cast<char>((c >> 8) & 0xFF);
            s[base + static_cast<size_t>(x) * 3 + 2] = static_cast<char>((c >> 16) & 0xFF);
        }
    }
    return write_text(path, s);
}
