/*
 * Loads .x model documents into one merged CPU model per mesh frame, turns its file materials into
 * device materials and cached textures, and draws it material by material using the scene's
 * reflection, glow and caustics state. Loading runs from load or load_from_data through
 * build_model, which flattens every Mesh of the Frame hierarchy with append_mesh, and then through
 * build_materials, which also applies the boat-scale option and the bounds. Every constructed mesh
 * links itself into a file-wide list headed by live_head. That list lets
 * release_mesh_device_objects and restore_mesh_device_objects reach each live mesh around a device
 * reset. Device buffers are made lazily by render whenever they are missing.
 */
#include "graphics/mesh.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/caustic_draw.h"
#include "graphics/d3d_app.h"
#include "graphics/model_buffers.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/xfile/xframes.h"

namespace {

using plat::xfile::mesh_data;

// Head of the intrusive list of live meshes, newest first; the constructor pushes at the front and
// the destructor unlinks.
mesh* live_head = nullptr;

// Models are built in feet; under "Realistic boat scale" they are shrunk to
// metres as they load.
constexpr float realistic_model_scale = 1.0f / 3.2808399f;

std::string lower(std::string s) {
    // Works byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
    // 127.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void set_frame_name(frame& f, const std::string& s) {
    std::string l = lower(s);
    // At most sizeof(name) - 1 bytes are copied so the terminator always fits; a longer path keeps
    // only its leading characters.
    size_t n = std::min(l.size(), sizeof(f.name) - 1);
    std::memcpy(f.name, l.data(), n);
    f.name[n] = '\0';
}

std::string folder_of(const std::string& path) {
    // Either separator counts; "models/boat.x" yields "models", and a path without a separator
    // yields ".".
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? std::string(".") : path.substr(0, sep);
}

gfx::color_value colour(const plat::xfile::colour4& c) { return {c.r, c.g, c.b, c.a}; }

// Appends src, placed by the matrix m, to dst: a file of several Meshes
// becomes one model, each Mesh in the place its Frames give it.
// With fill_missing, a Mesh without materials gets a plain grey one.
bool append_mesh(mesh_data& dst, const mesh_data& src, const mat4& m, bool fill_missing, std::string& error) {
    // base is where src's vertices start in dst; every index, point rep and vertex range of src is
    // shifted by it.
    const size_t base = dst.vertices.size();
    // The limit applies to the merged total: 40000 vertices already in dst plus 30000 in src fail,
    // although each part fits alone.
    if (base + src.vertices.size() > 65535) {
        error = "the model needs more than 65535 vertices; indices are 16-bit";
        return false;
    }
    // face_base and material_base shift face numbers (adjacency, attribute table) and material ids
    // the same way base shifts vertices.
    const uint32_t face_base = dst.face_count();
    const uint32_t material_base = static_cast<uint32_t>(dst.materials.size());
    // The merged model takes the name of the part appended while dst still had no vertex.
    if (dst.vertices.empty())
        dst.name = src.name;
    // An identity matrix skips the transform; otherwise positions go through the full matrix and
    // normals through its rotation part, renormalised because scaling changes their length.
    const bool placed = !mat4_is_identity(m);
    for (auto v : src.vertices) {
        if (placed) {
            v.pos = vec3_transform_coord(v.pos, m);
            v.normal = vec3_normalize(vec3_transform_normal(v.normal, m));
        }
        dst.vertices.push_back(v);
    }
    for (uint16_t i : src.indices)
        dst.indices.push_back(static_cast<uint16_t>(i + base));
    for (uint32_t a : src.attributes)
        dst.attributes.push_back(a + material_base);
    for (uint32_t a : src.adjacency)
        dst.adjacency.push_back(a == plat::xfile::no_adjacent_face ? a : a + face_base);
    for (uint32_t r : src.point_reps)
        dst.point_reps.push_back(static_cast<uint32_t>(r + base));
    for (auto r : src.attribute_table) {
        r.attrib += material_base;
        r.face_start += face_base;
        r.vertex_start += static_cast<uint32_t>(base);
        dst.attribute_table.push_back(r);
    }
    dst.materials.insert(dst.materials.end(), src.materials.begin(), src.materials.end());
    // The grey material lands at index material_base, which is the id a zero attribute of src
    // becomes after shifting.
    if (fill_missing && src.materials.empty() && !src.attributes.empty()) {
        // A Mesh without materials among others that have them: its faces
        // get a plain grey one, so that no face names a material that is
        // not there.
        plat::xfile::mesh_material grey;
        grey.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
        dst.materials.push_back(grey);
    }
    // Normals count as coming from the file only if every appended part has them (the first part
    // sets the flag alone); texture coordinates count if any part has them.
    dst.file_normals = (base == 0 || dst.file_normals) && src.file_normals;
    dst.file_texcoords = dst.file_texcoords || src.file_texcoords;
    return true;
}

// A Mesh object paired with the accumulated transform of the Frames above it.
struct placed_mesh {
    const plat::xfile::object* obj;
    mat4 matrix;
};

void collect_meshes(const plat::xfile::frame_node& node, const mat4& parent, std::vector<placed_mesh>& out) {
    // Accumulates the node's matrix before its parent's, in that multiplication order, and passes
    // the product down to the children.
    mat4 m = node.matrix * parent;
    for (const auto* o : node.meshes)
        out.push_back({o, m});
    for (const auto& c : node.children)
        collect_meshes(c, m, out);
}

// Every Mesh of the document (top level and inside Frames, with their
// Frames' transforms) as one model.
bool build_model(const plat::xfile::document& doc, mesh_data& out, std::string& error) {
    plat::xfile::frame_node root;
    plat::xfile::extract_hierarchy(doc, root);
    std::vector<placed_mesh> meshes;
    collect_meshes(root, mat4{}, meshes);
    if (meshes.empty()) {
        error = "no Mesh in the file";
        return false;
    }
    // A single unplaced Mesh is built straight into out, skipping the copy and the merge, and with
    // them the grey-material fill.
    if (meshes.size() == 1 && mat4_is_identity(meshes[0].matrix))
        return plat::xfile::build_mesh(doc, *meshes[0].obj, out, error);
    // Every Mesh is built first, so any_materials is known before the merge decides whether
    // material-less parts get grey.
    std::vector<mesh_data> built(meshes.size());
    bool any_materials = false;
    for (size_t i = 0; i < meshes.size(); ++i) {
        if (!plat::xfile::build_mesh(doc, *meshes[i].obj, built[i], error))
            return false;
        any_materials = any_materials || !built[i].materials.empty();
    }
    // A file whose Meshes name no material at all stays without one.
    out = mesh_data{};
    for (size_t i = 0; i < meshes.size(); ++i)
        if (!append_mesh(out, built[i], meshes[i].matrix, any_materials, error))
            return false;
    // Bounds are recomputed over the merged, transformed vertices.
    plat::xfile::compute_bounds(out);
    return true;
}

}  // namespace

// ---- Rules -----------------------------------------------------------------------

bool material_in_pass(float alpha, int32_t pass, float threshold) {
    // Translucent means strictly between the threshold and 0.75: with the default threshold 0.05,
    // alpha 0.5 is translucent, while 0.05 and 0.75 are not.
    const bool translucent = alpha > threshold && alpha < 0.75f;
    if (pass == 1)
        return !translucent;
    if (pass == 2)
        return translucent;
    // Any other pass value draws every material.
    return true;
}

// For example, an untextured material with alpha 0.9 is glass, while one with 0.91 is not.
bool material_is_glass(bool has_texture, float alpha) { return !has_texture && alpha <= 0.9f; }

float glow_scale(float fov, float camera_distance) {
    // The 0.1 floor keeps the factor at least about 0.316; fov 1 at distance 4000 gives sqrt(4) =
    // 2.
    return std::sqrt(std::max(0.1f, fov * 0.001f * camera_distance));
}

bool find_model_file(std::string& path) { return find_file_with_ext(path, ".xx"); }

bool read_model_document(const std::string& path, plat::xfile::document& doc, std::string& error) {
    // Any path containing ".xx", not only one ending in it, is read through the unscrambler into
    // memory; other paths are read straight from disk.
    if (lower(path).find(".xx") != std::string::npos) {
        std::string bytes;
        if (!read_unscrambled_file(path, bytes)) {
            error = "cannot be read";
            return false;
        }
        return plat::xfile::read_document(bytes, doc, error);
    }
    return plat::xfile::read_document_file(path, doc, error);
}

// ---- Life ------------------------------------------------------------------------

mesh::mesh() {
    // Until set_color is called, the colour material is white in both diffuse and ambient.
    colour_material.diffuse = {1, 1, 1, 1};
    colour_material.ambient = {1, 1, 1, 1};
    // Pushed at the list's front; the destructor relies on live_prev_ being null only for the
    // head.
    live_next_ = live_head;
    if (live_head)
        live_head->live_prev_ = this;
    live_head = this;
}

mesh::~mesh() {
    // Frees the children, model, textures and device buffers before the node leaves the list.
    mesh::release();
    // A node without a previous node is unlinked from the head only if live_head still points at
    // it.
    if (live_prev_)
        live_prev_->live_next_ = live_next_;
    else if (live_head == this)
        live_head = live_next_;
    if (live_next_)
        live_next_->live_prev_ = live_prev_;
}

plat::result create_mesh(frame* parent, mesh** out) {
    return make_frame(parent, out);
}

plat::result create_mesh_detached(mesh** out) { return create_mesh(nullptr, out); }

void mesh::release() {
    // The children go first, then the mesh's own model.
    frame::release();
    release_model();
}

void mesh::release_model() {
    // Each cached texture is given back through release_texture before the vector is cleared.
    for (auto*& t : textures)
        release_texture(&t);
    textures.clear();
    materials.clear();
    // A material_count of zero makes render and restore_mesh_device_objects skip this mesh.
    material_count = 0;
    release_device_objects();
    model.reset();
}

void mesh::release_device_objects() { release_model_buffers(&vertex_buffer, &index_buffer); }

bool mesh::restore_device_objects() {
    // make_model_buffers releases whatever the slots held first, and leaves both null when there
    // is no model.
    return make_model_buffers(model.get(), &vertex_buffer, &index_buffer, "mesh");
}

void release_mesh_device_objects() {
    for (mesh* m = live_head; m; m = m->live_next_)
        m->release_device_objects();
}

void restore_mesh_device_objects() {
    // Only meshes with a model and materials rebuild here; the rest are made later by render, if
    // at all.
    for (mesh* m = live_head; m; m = m->live_next_)
        if (m->model && m->material_count)
            m->restore_device_objects();
}

// ---- Loading ---------------------------------------------------------------------

bool mesh::load(std::string& path) {
    // The frame name and texture folder come from the path as given, before find_model_file may
    // rewrite it to its ".xx" namesake.
    release();
    set_frame_name(*this, path);
    texture_folder = folder_of(path);
    if (!find_model_file(path))
        return false;
    plat::xfile::document doc;
    std::string error;
    // The model is built into a temporary, so a failed read or build leaves model null, as release
    // already cleared it.
    auto m = std::make_unique<mesh_data>();
    if (!read_model_document(path, doc, error) || !build_model(doc, *m, error)) {
        log_printf("Failed to load %s", path.c_str());
        log_printf("%s", error.c_str());
        return false;
    }
    model = std::move(m);
    // A model without materials stays in model, but material_count stays zero, so render draws
    // nothing.
    if (model->materials.empty()) {
        log_printf("No materials found in mesh %s", name);
        return false;
    }
    build_materials();
    return true;
}

bool mesh::load_from_data(const plat::xfile::document& doc, const plat::xfile::object& mesh_object) {
    // Unlike load, there is no merge of Frames: one Mesh object is built as it stands.
    release_model();
    auto m = std::make_unique<mesh_data>();
    std::string error;
    if (!plat::xfile::build_mesh(doc, mesh_object, *m, error)) {
        // An unnamed Mesh object is logged as "Mesh".
        log_printf("Failed to load %s", mesh_object.name.empty() ? "Mesh" : mesh_object.name.c_str());
        log_printf("%s", error.c_str());
        return false;
    }
    model = std::move(m);
    if (model->materials.empty()) {
        log_printf("No materials found in mesh %s", name);
        return false;
    }
    build_materials();
    return true;
}

void mesh::build_materials() {
    // opaque starts set and is cleared by any texture whose load returns more than 1.
    opaque = 1;
    material_count = static_cast<uint32_t>(model->materials.size());
    // One device material and one texture slot per file material, at the same index as the model's
    // material ids.
    materials.assign(material_count, gfx::material{});
    textures.assign(material_count, nullptr);
    for (uint32_t i = 0; i < material_count; ++i) {
        const auto& fm = model->materials[i];
        gfx::material& m = materials[i];
        m.diffuse = colour(fm.diffuse);
        // Ambient is taken from the diffuse colour.
        m.ambient = m.diffuse;
        m.specular = colour(fm.specular);
        m.emissive = colour(fm.emissive);
        m.power = fm.power;
        if (fm.texture.empty())
            continue;
        std::string tex = fm.texture;
        if (load_texture(tex, &textures[i], 0, true) > 1)
            opaque = 0;
    }
    // The model is in the one layout (0x112) with normals, compacted and
    // sorted by material as it was built.
    if (options.realistic_boat_scale) {
        for (auto& v : model->vertices)
            v.pos = v.pos * realistic_model_scale;
    }
    compute_model_bounds();
}

void mesh::compute_model_bounds() {
    // An empty or missing model keeps the previous box and local_radius; world_radius is still
    // reset to local_radius.
    if (model && !model->vertices.empty()) {
        plat::xfile::compute_bounds(*model);
        local_box_min = model->box_min;
        local_box_max = model->box_max;
        box_min = local_box_min;
        box_max = local_box_max;
        // The radius runs from the origin to the farther box corner: a box from (-1,-2,-2) to
        // (3,0,4) gives max(3, 5) = 5.
        local_radius = std::max(0.0f, std::max(vec3_length(local_box_min), vec3_length(local_box_max)));
    }
    world_radius = local_radius;
}

bool mesh::save(const std::string& path) {
    if (!model)
        return false;
    if (!plat::xfile::save_mesh(path, *model)) {
        log_printf("Cannot save mesh %s", path.c_str());
        return false;
    }
    return true;
}

void mesh::offset_vertices(float dx, float dy, float dz) {
    if (!model)
        return;
    const vec3 d{dx, dy, dz};
    for (auto& v : model->vertices)
        v.pos = v.pos + d;
    // An existing device copy is rewritten in place; otherwise the moved vertices reach the device
    // when the buffers are next made.
    if (vertex_buffer) {
        void* p = nullptr;
        if (check_hresult(vertex_buffer->lock(0, 0, &p), "mesh", __LINE__)) {
            // The whole buffer is copied; the vertex count is unchanged, so the buffer made
            // earlier still fits.
            std::memcpy(p, model->vertices.data(), model->vertices.size() * sizeof(plat::xfile::mesh_vertex));
            vertex_buffer->unlock();
        }
    }
    compute_model_bounds();
}

void mesh::set_color(float r, float g, float b, float a) {
    // Each input is 0..255 per channel: (255, 128, 0, 255) gives (1, about 0.502, 0, 1).
    colour_material.diffuse = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    colour_material.ambient = colour_material.diffuse;
    // From now on render uses colour_material for every material; nothing here clears use_colour.
    use_colour = 1;
}

void mesh::set_flags(uint8_t self_lit_flag, uint8_t glow_flag) {
    self_lit = self_lit_flag;
    glow = glow_flag;
}

// ---- Drawing -----------------------------------------------------------------------

void mesh::draw_subset(uint32_t k) {
    // A material may own several ranges of the attribute table; each non-empty one is drawn,
    // starting at index face_start × 3 because each triangle has three indices.
    for (const auto& r : model->attribute_table) {
        if (r.attrib != k || r.face_count == 0)
            continue;
        d3d_device->draw_indexed_primitive(gfx::pt_trianglelist, 0, r.vertex_start, r.vertex_count,
                                           r.face_start * 3, r.face_count);
    }
}

void mesh::render() {
    frame::render();
    // frame::render runs first, so the children draw even when this mesh is out of range, culled
    // or empty.
    if (!in_range || material_count == 0 || !model || !main_camera.sphere_visible(this))
        return;
    gfx::device* dev = d3d_device;
    if (!dev)
        return;
    // Buffers are made on the first draw and after a reset; if making them fails, this draw is
    // skipped and the next one tries again.
    if ((!vertex_buffer || !index_buffer) && !restore_device_objects())
        return;

    mat4 w = world;
    // Glow scales the model about its own origin (the scaling comes before the world matrix), adds
    // onto the target, uses a fog colour of 0 and does not write depth.
    if (glow) {
        const float s = glow_scale(camera_fov, camera_distance);
        w = mat4_scaling(s, s, s) * world;
        dev->set_render_state(gfx::rs_destblend, gfx::blend_one);
        dev->set_render_state(gfx::rs_fogcolor, 0);
        dev->set_render_state(gfx::rs_zwriteenable, 0);
    }
    dev->set_transform(gfx::ts_world, w);
    dev->set_render_state(gfx::rs_normalizenormals, 1);
    if (self_lit) {
        // Self-lit meshes get a fixed ambient and no specular; the ambient is set back to 0 at the
        // end.
        dev->set_render_state(gfx::rs_ambient, 0x00FFFFFFu);
        dev->set_render_state(gfx::rs_specularenable, 0);
    } else {
        dev->set_render_state(gfx::rs_specularenable, options.specular_lighting ? 1 : 0);
    }
    // The environment reflection on stage 1 is off while caustics are shown.
    const bool reflect = reflective && !caustics_visible;
    if (reflect) {
        dev->set_texture_stage_state(1, gfx::tss_texturetransformflags, gfx::ttff_count2);
        dev->set_texture_stage_state(1, gfx::tss_texcoordindex, gfx::tci_cameraspacenormal);
        dev->set_transform(gfx::ts_texture1, reflection_texture_matrix);
        dev->set_texture(1, reflection_map);
        dev->set_render_state(gfx::rs_texturefactor, 0x20202020u);
        // Stage 1 blends in the reflection map by the texture factor's alpha.
        dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_blendfactoralpha);
    }

    dev->set_fvf(plat::xfile::fvf_position_normal_tex1);
    dev->set_stream_source(0, vertex_buffer, 0, sizeof(plat::xfile::mesh_vertex));
    dev->set_indices(index_buffer);

    // Materials run from last to first; k-- > 0 stops after k = 0 without wrapping the unsigned
    // count.
    for (uint32_t k = material_count; k-- > 0;) {
        // With use_colour set, the same colour_material serves every subset, so the pass test and
        // the alpha floor apply to it each time.
        gfx::material& m = use_colour ? colour_material : materials[k];
        if (!material_in_pass(m.diffuse.a, boat_draw_pass, translucency_threshold))
            continue;
        // The floor is written into the stored material, so an alpha of 0 stays at 0.01 after this
        // draw.
        m.diffuse.a = std::max(m.diffuse.a, 0.01f);
        gfx::texture* tex = textures[k];
        // Glass is tested after the floor: an untextured material with alpha 0 becomes 0.01 and is
        // drawn as glass.
        if (material_is_glass(tex != nullptr, m.diffuse.a)) {
            // Glass: the reflection map by camera-space normal.
            dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_count2);
            dev->set_texture_stage_state(0, gfx::tss_texcoordindex, gfx::tci_cameraspacenormal);
            dev->set_transform(gfx::ts_texture0, reflection_texture_matrix);
            dev->set_material(m);
            dev->set_texture(0, reflection_map);
            draw_subset(k);
            // Stage 0 goes back to plain texture coordinates and the identity matrix before the
            // next material.
            dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_disable);
            dev->set_texture_stage_state(0, gfx::tss_texcoordindex, 0);
            dev->set_transform(gfx::ts_texture0, identity_texture_matrix);
            continue;
        }
        // The flag is true when caustics are hidden or the mesh is not opaque; the lambda draws
        // this material's ranges.
        draw_material_with_caustics(dev, m, tex, !caustics_visible || !opaque, [&] { draw_subset(k); });
    }

    // Every state that glow or self-lit may have changed is put back unconditionally, whether or
    // not this draw changed it.
    dev->set_render_state(gfx::rs_normalizenormals, 0);
    dev->set_render_state(gfx::rs_shademode, gfx::shade_gouraud);
    dev->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
    dev->set_render_state(gfx::rs_fogcolor, fog_color);
    dev->set_render_state(gfx::rs_specularenable, 0);
    dev->set_render_state(gfx::rs_ambient, 0);
    dev->set_render_state(gfx::rs_zwriteenable, 1);
    // Stage 1 is turned back off only when this draw turned it on.
    if (reflect) {
        dev->set_texture_stage_state(1, gfx::tss_texturetransformflags, gfx::ttff_disable);
        dev->set_texture_stage_state(1, gfx::tss_texcoordindex, 0);
        dev->set_transform(gfx::ts_texture1, identity_texture_matrix);
        dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_disable);
        dev->set_texture_stage_state(1, gfx::tss_alphaop, gfx::top_disable);
    }
}
