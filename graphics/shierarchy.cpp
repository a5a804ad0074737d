/*
 * Loads a .x model document (or its scrambled ".xx" form) into a tree of nodes per file, with
 * Meshes hung on Frame nodes and each Animation node linked into its file's animation list, then
 * draws the tree. load_document builds the tree, replaces the current file, takes the largest key
 * time as the period and only then computes matrices and box, since compute_box reads the combined
 * matrices. Each frame, animate advances the time, set_time evaluates the keys into their target
 * nodes' local matrices, and update_tree multiplies them down the tree. render sets each node's
 * combined matrix and draws its meshes' material subsets that belong to the current boat pass.
 * Every mesh sits on one global live list, so device buffers can be given back around a reset and
 * made again on the next draw.
 */
#include "graphics/shierarchy.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/caustic_draw.h"
#include "graphics/d3d_app.h"
#include "graphics/model_buffers.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/xfile/xframes.h"

// Starts at the "on" value, so switched models play forward at any camera distance below a
// million.
float animation_limit = 1000000.0f;

namespace {

using plat::xfile::data_cursor;
using plat::xfile::document;
using plat::xfile::object;

// Head of the doubly linked list of every sframe_mesh alive: constructors push at the head and
// destructors unlink, so release_shierarchy_device_objects reaches the buffers of every model.
sframe_mesh* live_meshes = nullptr;

// The material of a Mesh that names none.
gfx::material grey_material() {
    gfx::material m;
    // Opaque: with alpha 0 the alpha test would leave the model unseen.
    m.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    m.ambient = m.diffuse;
    m.specular = {0.5f, 0.5f, 0.5f, 0.0f};
    return m;
}

gfx::color_value colour(const plat::xfile::colour4& c) { return {c.r, c.g, c.b, c.a}; }

// Reads sixteen floats row by row; m is written only once all sixteen are read, so a truncated
// matrix leaves the caller's matrix as it was.
bool read_matrix(const object& o, mat4& m) {
    data_cursor cur(o);
    mat4 r;
    for (auto& row : r.m)
        for (float& v : row)
            if (!cur.f32(v))
                return false;
    m = r;
    return true;
}

// Frees a tree without recursing along its sibling chains.
void free_tree(sframe_node* root) {
    // Each node's child and sibling pointers are pushed before it is deleted; the node destructor
    // frees only its meshes, so freeing a whole tree is left to this walk.
    std::vector<sframe_node*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        sframe_node* n = stack.back();
        stack.pop_back();
        if (n->first_child)
            stack.push_back(n->first_child);
        if (n->sibling)
            stack.push_back(n->sibling);
        delete n;
    }
}

// Reads a model file; ".xx" files are unscrambled in memory.
bool read_model(const std::string& path, document& doc, std::string& error) {
    plat::xfile::read_limits limits;
    // A reference to a frame the file does not hold fails only the
    // animation that makes it.
    limits.keep_unresolved_references = true;
    // Lower-cased so that the extension test ignores case: "BOAT.XX" counts as ".xx". The test
    // matches ".xx" anywhere in the path.
    std::string lower = path;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.find(".xx") != std::string::npos) {
        std::string bytes;
        if (!read_unscrambled_file(path, bytes)) {
            error = "cannot be read";
            return false;
        }
        return plat::xfile::read_document(bytes, doc, error, limits);
    }
    return plat::xfile::read_document_file(path, doc, error, limits);
}

void log_load_error(const std::string& path, const std::string& what) {
    log_printf("Failed to load %s", path.c_str());
    if (!what.empty())
        log_printf("%s", what.c_str());
}

}  // namespace

// ---- Containers ----------------------------------------------------------------------

sframe_mesh::sframe_mesh() {
    live_next_ = live_meshes;
    if (live_meshes)
        live_meshes->live_prev_ = this;
    live_meshes = this;
}

sframe_mesh::~sframe_mesh() {
    // Buffers and cached textures are given back before the mesh leaves the live list.
    release_device_objects();
    for (auto*& t : textures)
        release_texture(&t);
    // Without a predecessor the mesh is the head only when live_meshes points at it, so the head
    // moves on to its successor.
    if (live_prev_)
        live_prev_->live_next_ = live_next_;
    else if (live_meshes == this)
        live_meshes = live_next_;
    if (live_next_)
        live_next_->live_prev_ = live_prev_;
}

void sframe_mesh::release_device_objects() { release_model_buffers(&vertex_buffer, &index_buffer); }

bool sframe_mesh::restore_device_objects() {
    // Builds both buffers from the model kept in memory; draw_container calls it whenever either
    // buffer is missing.
    return make_model_buffers(model.get(), &vertex_buffer, &index_buffer, "sframe");
}

void sframe_mesh::draw_subset(uint32_t k) {
    // Draws every attribute range of subset k, skipping empty ones; face_start * 3 turns a face
    // index into an index-buffer position, since each triangle takes three indices (face 10 starts
    // at index 30).
    for (const auto& r : model->attribute_table) {
        if (r.attrib != k || r.face_count == 0)
            continue;
        d3d_device->draw_indexed_primitive(gfx::pt_trianglelist, 0, r.vertex_start, r.vertex_count,
                                           r.face_start * 3, r.face_count);
    }
}

void release_shierarchy_device_objects() {
    // Only the buffers go; the model stays, so restore_device_objects can rebuild them.
    for (sframe_mesh* m = live_meshes; m; m = m->live_next_)
        m->release_device_objects();
}

// ---- Nodes -------------------------------------------------------------------------

sframe_node::~sframe_node() {
    while (meshes) {
        sframe_mesh* n = meshes->next;
        delete meshes;
        meshes = n;
    }
}

void sframe_node::add_child(sframe_node* child) {
    if (!child)
        return;
    // The first child stays first and each later one goes right after it, so reading A, B, C gives
    // the order A, C, B.
    if (!first_child) {
        first_child = child;
        return;
    }
    child->sibling = first_child->sibling;
    first_child->sibling = child;
}

sframe_file::~sframe_file() { free_tree(root); }

sframe_node* find_sframe_node(sframe_node* from, const std::string& name) {
    // The sibling is pushed before the first child, so the child's subtree is searched first; the
    // search also covers the siblings of from itself.
    std::vector<sframe_node*> stack;
    if (from)
        stack.push_back(from);
    while (!stack.empty()) {
        sframe_node* n = stack.back();
        stack.pop_back();
        if (n->name == name)
            return n;
        if (n->sibling)
            stack.push_back(n->sibling);
        if (n->first_child)
            stack.push_back(n->first_child);
    }
    return nullptr;
}

void sframe_node::apply_keys(float t) {
    if (!target)
        return;
    // Matrix keys are not blended: the nearer key of the pair wins. With keys at 0 and 10, t = 4
    // gives frac 0.4 and key a, while t = 6 gives key b; outside the keys both indices are 0.
    if (!matrix_keys.empty()) {
        const key_bracket k = bracket_keys(matrix_keys, t);
        target->local = (k.same_time || k.frac <= 0.5f) ? matrix_keys[k.a].m : matrix_keys[k.b].m;
        return;
    }
    if (scale_keys.empty() && rotation_keys.empty() && position_keys.empty())
        return;
    // Built as scale × rotation × translation, so, with row vectors, a point is scaled, then
    // turned, then moved.
    mat4 m;
    if (!scale_keys.empty()) {
        const key_bracket k = bracket_keys(scale_keys, t);
        const vec3 s = vec3_lerp(scale_keys[k.a].v, scale_keys[k.b].v, k.frac);
        m = m * mat4_scaling(s.x, s.y, s.z);
    }
    if (!rotation_keys.empty()) {
        const key_bracket k = bracket_keys(rotation_keys, t);
        // The file's rotations turn the other way round from the matrices
        // they are drawn with: their conjugates are interpolated.
        const quat q = quat_slerp(quat_conjugate(rotation_keys[k.a].q), quat_conjugate(rotation_keys[k.b].q), k.frac);
        m = m * mat4_rotation_quaternion(q);
    }
    if (!position_keys.empty()) {
        const key_bracket k = bracket_keys(position_keys, t);
        m = m * mat4_translation(vec3_lerp(position_keys[k.a].v, position_keys[k.b].v, k.frac));
    } else {
        // Without position keys the node keeps only the translation row of its file matrix; the
        // file matrix's rotation and scale are replaced by the keyed ones.
        m = m * mat4_translation(target->file_matrix.m[3][0], target->file_matrix.m[3][1],
                                 target->file_matrix.m[3][2]);
    }
    target->local = m;
}

// ---- The model ---------------------------------------------------------------------

plat::result create_shierarchy(frame* parent, SHierarchy** out) { return make_frame(parent, out); }

bool shierarchy_material_in_pass(float alpha, int32_t pass) {
    // The translucent band is 0.05 < alpha < 0.75: alpha 1 and 0.05 draw in pass 1, 0.5 in pass 2,
    // and any other pass number draws all.
    const bool translucent = alpha > 0.05f && alpha < 0.75f;
    if (pass == 1)
        return !translucent;
    if (pass == 2)
        return translucent;
    return true;
}

SHierarchy::~SHierarchy() {
    // Each file's destructor frees its node tree, and the node destructors free the meshes.
    while (files) {
        sframe_file* n = files->next;
        delete files;
        files = n;
    }
    current_file = nullptr;
}

void SHierarchy::release() { frame::release(); }

plat::result SHierarchy::load(const char* path) {
    if (!path)
        return plat::e_invalidarg;
    std::string p = path;
    return load(p);
}

plat::result SHierarchy::load(std::string& path) {
    // The folder is the text before the last slash or backslash, "." when there is none; name
    // keeps the path as given, cut to fit the array with its terminator.
    const size_t sep = path.find_last_of("\\/");
    folder = sep == std::string::npos ? std::string(".") : path.substr(0, sep);
    const size_t n = std::min(path.size(), sizeof(name) - 1);
    std::memcpy(name, path.data(), n);
    name[n] = '\0';
    // May rewrite path to the ".xx" namesake, which is then read and stored as the file's path.
    if (!find_file_with_ext(path, ".xx"))
        return plat::e_fail;
    if (path.size() < 2)
        return plat::e_fail;

    document doc;
    std::string error;
    if (!read_model(path, doc, error)) {
        log_load_error(path, error);
        return plat::e_fail;
    }

    return load_document(doc, path);
}

plat::result SHierarchy::load_document(const document& doc, const std::string& path) {
    auto* file = new (std::nothrow) sframe_file;
    if (!file)
        return plat::e_outofmemory;
    file->root = new (std::nothrow) sframe_node;
    if (!file->root) {
        delete file;
        return plat::e_outofmemory;
    }
    // read_keys raises load_period_ to the largest key time; it reaches period only after the
    // whole document loads, so a failed load keeps the previous period.
    load_period_ = 0;
    // Each top-level object loads under a fresh root; the first failure deletes the whole partial
    // file and the previous model stays.
    for (uint32_t i : doc.top) {
        const plat::result r = load_object(doc, doc.at(i), file, file->root);
        if (r != plat::ok) {
            log_load_error(path, "");
            delete file;
            return r;
        }
    }
    file->path = path;

    // The new file replaces the current one.
    if (current_file) {
        // Unlinks the current file through a pointer to the link that holds it, then frees it.
        for (sframe_file** p = &files; *p; p = &(*p)->next) {
            if (*p == current_file) {
                *p = current_file->next;
                break;
            }
        }
        delete current_file;
    }
    // The new file goes to the head of the list and becomes current.
    file->next = files;
    files = file;
    current_file = file;
    period = load_period_;

    // Combined matrices first: compute_box transforms the mesh boxes through them.
    update_transform();
    compute_box();
    return plat::ok;
}

void SHierarchy::compute_box() {
    // any marks whether a corner has been taken yet, so the first corner seeds both lo and hi;
    // without meshes the boxes and radius stay as they were.
    bool any = false;
    vec3 lo, hi;
    std::vector<sframe_node*> stack;
    for (sframe_file* f = files; f; f = f->next)
        if (f->root)
            stack.push_back(f->root);
    while (!stack.empty()) {
        sframe_node* n = stack.back();
        stack.pop_back();
        if (n->sibling)
            stack.push_back(n->sibling);
        if (n->first_child)
            stack.push_back(n->first_child);
        for (sframe_mesh* c = n->meshes; c; c = c->next) {
            // The union of every container's box, each through its node's
            // matrix (all eight corners, so that a turned node still fits).
            for (int k = 0; k < 8; ++k) {
                // Bits 0, 1 and 2 of k pick the maximum x, y and z: k = 5 gives (max.x, min.y,
                // max.z).
                const vec3 corner{(k & 1) ? c->box_max.x : c->box_min.x, (k & 2) ? c->box_max.y : c->box_min.y,
                                  (k & 4) ? c->box_max.z : c->box_min.z};
                const vec3 p = vec3_transform_coord(corner, n->combined);
                lo = any ? vec3_minimize(lo, p) : p;
                hi = any ? vec3_maximize(hi, p) : p;
                any = true;
            }
        }
    }
    if (!any)
        return;
    box_min = lo;
    box_max = hi;
    local_box_min = lo;
    local_box_max = hi;
    // The distance of the farther box corner from the origin: lo (-1, -2, 0) and hi (3, 0, 0) give
    // max(2.24, 3) = 3.
    local_radius = world_radius = std::max(vec3_length(lo), vec3_length(hi));
}

plat::result SHierarchy::load_object(const document& doc, const object& o, sframe_file* file, sframe_node* parent) {
    // Object types not handled below are skipped without error.
    if (o.type == "Mesh")
        return load_mesh(doc, o, parent);
    if (o.type == "FrameTransformMatrix") {
        mat4 m;
        if (read_matrix(o, m)) {
            parent->local = m;
            parent->file_matrix = m;
        }
        return plat::ok;
    }
    if (o.type == "AnimationSet") {
        // Results of animation loading are dropped here, so an animation error leaves that
        // animation as far as it was read and the load goes on.
        load_animation_set(doc, o, file, parent);
        return plat::ok;
    }
    if (o.type == "Animation") {
        load_animation(doc, o, file, parent);
        return plat::ok;
    }
    if (o.type == "Frame") {
        auto* node = new (std::nothrow) sframe_node;
        if (!node)
            return plat::e_outofmemory;
        node->name = o.name;
        parent->add_child(node);
        for (const auto& c : o.children) {
            // References under a Frame are skipped; only embedded children are read.
            if (c.reference)
                continue;
            const plat::result r = load_object(doc, doc.target(c), file, node);
            if (r != plat::ok)
                return r;
        }
        return plat::ok;
    }
    return plat::ok;
}

plat::result SHierarchy::load_mesh(const document& doc, const object& o, sframe_node* node) {
    auto* c = new (std::nothrow) sframe_mesh;
    if (!c)
        return plat::e_outofmemory;
    c->name = o.name;
    c->model.reset(new (std::nothrow) plat::xfile::mesh_data);
    std::string error;
    // A Mesh that cannot be built fails the whole load; deleting the container also takes it off
    // the live list.
    if (!c->model || !plat::xfile::build_mesh(doc, o, *c->model, error)) {
        log_printf("Failed to load %s", o.name.empty() ? "Mesh" : o.name.c_str());
        log_printf("%s", error.c_str());
        delete c;
        return plat::e_fail;
    }
    // The model keeps the file's scale; it is compacted and sorted by
    // material as it was built.
    const auto& fm = c->model->materials;
    // A Mesh without materials gets one grey material, so subset 0 still draws.
    if (fm.empty()) {
        c->material_count = 1;
        c->materials.assign(1, grey_material());
        c->textures.assign(1, nullptr);
    } else {
        c->material_count = static_cast<uint32_t>(fm.size());
        c->materials.assign(fm.size(), gfx::material{});
        c->textures.assign(fm.size(), nullptr);
        for (size_t i = 0; i < fm.size(); ++i) {
            gfx::material& m = c->materials[i];
            m.diffuse = colour(fm[i].diffuse);
            m.ambient = m.diffuse;
            m.specular = colour(fm[i].specular);
            m.emissive = colour(fm[i].emissive);
            m.power = fm[i].power;
            if (fm[i].texture.empty())
                continue;
            // Texture names are taken relative to the model's folder.
            std::string tex = folder + "\\" + fm[i].texture;
            load_texture(tex, &c->textures[i], 0, true);
        }
    }
    c->box_min = c->model->box_min;
    c->box_max = c->model->box_max;
    c->radius = c->model->sphere_radius;
    // Pushed at the head, so a Frame's Meshes run from the last read to the first.
    c->next = node->meshes;
    node->meshes = c;
    return plat::ok;
}

plat::result SHierarchy::load_animation_set(const document& doc, const object& o, sframe_file* file,
                                            sframe_node* parent) {
    auto* node = new (std::nothrow) sframe_node;
    if (!node)
        return plat::e_outofmemory;
    node->name = o.name;
    parent->add_child(node);
    for (const auto& c : o.children) {
        if (c.reference)
            continue;
        const object& t = doc.target(c);
        // Only embedded Animation children are read; references and other types are skipped.
        if (t.type != "Animation")
            continue;
        const plat::result r = load_animation(doc, t, file, node);
        if (r != plat::ok)
            return r;
    }
    return plat::ok;
}

namespace {

// Reads the keys of an AnimationKey object into the node. A list of no keys
// counts as none.
plat::result read_keys(const object& o, sframe_node& node, float& period, std::string& why) {
    // Layout: key kind, key count, then for each key its time, its value count and that many
    // floats.
    data_cursor cur(o);
    uint32_t kind = 0, count = 0;
    if (!cur.u32(kind) || !cur.u32(count)) {
        why = "a malformed AnimationKey";
        return plat::e_invalidarg;
    }
    const uint32_t per = plat::xfile::key_value_count(kind);
    if (per == 0) {
        why = "an AnimationKey of type " + std::to_string(kind);
        return plat::e_invalidarg;
    }
    // An empty list is accepted and stores nothing, so a later list of the same kind is still
    // allowed.
    if (count == 0)
        return plat::ok;
    const bool taken = (kind == plat::xfile::key_rotation && !node.rotation_keys.empty()) ||
                       (kind == plat::xfile::key_scale && !node.scale_keys.empty()) ||
                       (kind == plat::xfile::key_position && !node.position_keys.empty()) ||
                       (kind == plat::xfile::key_matrix && !node.matrix_keys.empty());
    if (taken) {
        why = "a second AnimationKey of type " + std::to_string(kind);
        return plat::e_invalidarg;
    }
    // Each key needs at least per + 2 words (time, count, values): a position list with 12 words
    // left holds at most 12 / 5 = 2 keys. This rejects a huge count before any vector is sized.
    if (count > cur.remaining() / (per + 2)) {
        why = "an AnimationKey with more keys than values";
        return plat::e_invalidarg;
    }
    std::vector<uint32_t> times(count);
    std::vector<float> values(static_cast<size_t>(count) * per);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t n = 0;
        if (!cur.u32(times[k]) || !cur.u32(n)) {
            why = "a truncated AnimationKey";
            return plat::e_invalidarg;
        }
        if (n != per) {
            why = "a key of " + std::to_string(n) + " values in an AnimationKey of type " + std::to_string(kind);
            return plat::e_invalidarg;
        }
        for (uint32_t i = 0; i < per; ++i)
            if (!cur.f32(values[static_cast<size_t>(k) * per + i])) {
                why = "a truncated AnimationKey";
                return plat::e_invalidarg;
            }
    }
    // Keys are stored only after every value has been read, so a malformed list leaves the node's
    // lists and the period unchanged.
    for (uint32_t k = 0; k < count; ++k)
        period = std::max(period, static_cast<float>(times[k]));
    // The sizes are bounded by the values the file already holds.
    const float* v = values.data();
    {
        switch (kind) {
            case plat::xfile::key_rotation:
                node.rotation_keys.resize(count);
                for (uint32_t k = 0; k < count; ++k, v += 4)
                    node.rotation_keys[k] = {times[k], quat{v[1], v[2], v[3], v[0]}};
                break;
            case plat::xfile::key_scale:
            case plat::xfile::key_position: {
                auto& keys = kind == plat::xfile::key_scale ? node.scale_keys : node.position_keys;
                keys.resize(count);
                for (uint32_t k = 0; k < count; ++k, v += 3)
                    keys[k] = {times[k], vec3{v[0], v[1], v[2]}};
                break;
            }
            default:
                node.matrix_keys.resize(count);
                for (uint32_t k = 0; k < count; ++k, v += 16) {
                    node.matrix_keys[k].time = times[k];
                    std::memcpy(node.matrix_keys[k].m.m, v, sizeof(float) * 16);
                }
                break;
        }
    }
    return plat::ok;
}

}  // namespace

plat::result SHierarchy::load_animation(const document& doc, const object& o, sframe_file* file,
                                        sframe_node* parent) {
    // The node is linked into the tree and the animation list before its children are read, so a
    // later error leaves it there with what it has read.
    auto* node = new (std::nothrow) sframe_node;
    if (!node)
        return plat::e_outofmemory;
    parent->add_child(node);
    node->next_animated = file->animations;
    file->animations = node;
    const std::string what = o.name.empty() ? std::string("an animation") : "animation " + o.name;
    for (const auto& c : o.children) {
        if (c.reference) {
            // An unresolved reference fails this animation; keep_unresolved_references in
            // read_model lets the document load with it.
            if (!c.resolved) {
                log_printf("Model %s: %s names %s, which the file does not hold", name, what.c_str(),
                           c.ref_name.c_str());
                return plat::e_invalidarg;
            }
            const object& t = doc.target(c);
            if (t.type != "Frame")
                continue;
            // Target frames are looked up by name among the nodes already read from this file; an
            // unnamed frame counts as not found.
            sframe_node* found = t.name.empty() ? nullptr : find_sframe_node(file->root, t.name);
            if (node->target || !found) {
                log_printf("Model %s: %s names %s", name, what.c_str(),
                           node->target ? "a second frame" : ("no frame read before it: " + t.name).c_str());
                return plat::e_invalidarg;
            }
            node->target = found;
            continue;
        }
        const object& t = doc.target(c);
        if (t.type == "Frame") {
            // An embedded Frame becomes a child of the animation node.
            const plat::result r = load_object(doc, t, file, node);
            if (r != plat::ok)
                return r;
        } else if (t.type == "AnimationKey") {
            std::string why;
            const plat::result r = read_keys(t, *node, load_period_, why);
            if (r != plat::ok) {
                log_printf("Model %s: %s holds %s", name, what.c_str(), why.c_str());
                return r;
            }
        }
        // AnimationOptions and anything else: the animation always loops or
        // follows the switch.
    }
    return plat::ok;
}

// ---- Matrices and time -------------------------------------------------------------

void SHierarchy::update_tree(sframe_node* node, const mat4& parent_matrix) {
    for (sframe_node* n = node; n; n = n->sibling) {
        // Row-vector order: the node's local matrix, then its parent's combined matrix. Recursion
        // goes down the tree, while siblings are walked in a loop.
        n->combined = n->local * parent_matrix;
        if (n->first_child)
            update_tree(n->first_child, n->combined);
    }
}

void SHierarchy::update_transform() {
    frame::update_transform();
    // Skipped while no file is loaded or the frame is out of range; render refreshes the matrices
    // when the frame comes back into range.
    if (!current_file || !in_range)
        return;
    for (sframe_file* f = files; f; f = f->next)
        if (f->root)
            update_tree(f->root, world);
}

void SHierarchy::set_time(float t) {
    // Changes of 0.5 ticks or less are ignored: with applied time 10, t = 10.4 does nothing while
    // t = 10.6 evaluates.
    if (std::fabs(t - applied_time) <= 0.5f)
        return;
    for (sframe_file* f = files; f; f = f->next)
        for (sframe_node* a = f->animations; a; a = a->next_animated)
            a->apply_keys(t);
    applied_time = t;
    update_transform();
}

void SHierarchy::animate() {
    if (in_range && playing) {
        // At the default 30 ticks a second and a 0.02 s step the time advances 0.6 ticks.
        const float step = speed * smoothed_step;
        if (switch_mode == 0.0f) {
            time += step;
            if (time > period)
                time -= period;
        } else if (animation_limit > camera_distance) {
            time = std::min(time + step, period - 0.1f);
        } else {
            time = std::max(time - step, 0.0f);
        }
        set_time(time);
    }
    frame::animate();
}

// ---- Drawing -----------------------------------------------------------------------

void SHierarchy::render() {
    // frame::render can change in_range; matrices skipped while out of range are recomputed once
    // the frame is back in range.
    const bool was_in_range = in_range;
    frame::render();
    if (!was_in_range && in_range)
        update_transform();
    // The negated comparison also refuses to draw when the distance is not a number.
    if (!current_file || !in_range || !(camera_distance > hide_distance) || !d3d_device)
        return;
    // Normals are renormalized because node matrices may scale (the model keeps the file's scale).
    d3d_device->set_render_state(gfx::rs_normalizenormals, 1);
    for (sframe_file* f = files; f; f = f->next)
        if (f->root && !draw_tree(f->root))
            break;
    d3d_device->set_render_state(gfx::rs_normalizenormals, 0);
}

bool SHierarchy::draw_tree(sframe_node* node) {
    for (sframe_node* n = node; n; n = n->sibling) {
        if (n->meshes) {
            // The world matrix is set once per node that has meshes, and all of its meshes draw
            // with it.
            if (d3d_device->set_transform(gfx::ts_world, n->combined) != plat::ok)
                return false;
            for (sframe_mesh* c = n->meshes; c; c = c->next)
                draw_container(*c);
        }
        if (n->first_child && !draw_tree(n->first_child))
            return false;
    }
    return true;
}

void SHierarchy::draw_container(sframe_mesh& c) {
    gfx::device* dev = d3d_device;
    if (!c.model || c.material_count == 0)
        return;
    // Buffers are made on first use and after a device reset; when they cannot be made the
    // container is skipped and tried again on the next draw.
    if ((!c.vertex_buffer || !c.index_buffer) && !c.restore_device_objects())
        return;
    dev->set_fvf(plat::xfile::fvf_position_normal_tex1);
    dev->set_stream_source(0, c.vertex_buffer, 0, sizeof(plat::xfile::mesh_vertex));
    dev->set_indices(c.index_buffer);
    for (uint32_t i = 0; i < c.material_count; ++i) {
        const gfx::material& m = c.materials[i];
        // Subsets are filtered by diffuse alpha against the boat pass in force.
        if (!shierarchy_material_in_pass(m.diffuse.a, boat_draw_pass))
            continue;
        gfx::texture* tex = c.textures[i];
        // The subset's draw is handed over as a callback together with the material, texture and
        // whether caustics are off.
        draw_material_with_caustics(dev, m, tex, !caustics_visible, [&] { c.draw_subset(i); });
    }
}
