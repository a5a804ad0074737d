#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/frame.h"
#include "platform/gfx.h"
#include "platform/math3d.h"
#include "platform/result.h"
#include "platform/xfile/xfile.h"
#include "platform/xfile/xmesh.h"

// The animation limit: animated models with switched playback run forward
// while their camera distance is below it and back to their start beyond it.
// 1,000,000 while animation is on, 0 while it is off; the scene's key
// handler and the boat state set it.
extern float animation_limit;

// ---- The node tree of an animated model ----

// One Mesh of the file, as drawn: the model in the file's vertex layout
// (compacted and sorted by material), its materials and textures, and its
// model-space box.
struct sframe_mesh {
    sframe_mesh();
    ~sframe_mesh();
    sframe_mesh(const sframe_mesh&) = delete;
    sframe_mesh& operator=(const sframe_mesh&) = delete;

    std::unique_ptr<plat::xfile::mesh_data> model;
    std::vector<gfx::material> materials;  // ambient = diffuse
    std::vector<gfx::texture*> textures;   // from the texture cache, null when none
    uint32_t material_count = 0;
    std::string name;
    vec3 box_min, box_max;
    float radius = 0;  // of the bounding sphere (its centre is not kept)
    sframe_mesh* next = nullptr;

    // Device copies of the model, made on the first draw, released around a
    // device reset.
    gfx::vertex_buffer* vertex_buffer = nullptr;
    gfx::index_buffer* index_buffer = nullptr;
    void release_device_objects();
    bool restore_device_objects();
    void draw_subset(uint32_t k);

private:
    sframe_mesh* live_prev_ = nullptr;
    sframe_mesh* live_next_ = nullptr;
    friend void release_shierarchy_device_objects();
};

struct vector_key {
    uint32_t time = 0;
    vec3 v;
};
struct rotation_key {
    uint32_t time = 0;
    quat q;  // (x, y, z, w); the file stores w first
};
struct matrix_key {
    uint32_t time = 0;
    mat4 m;  // row by row
};

// One Frame, AnimationSet or Animation of the file.
struct sframe_node {
    sframe_node() = default;
    ~sframe_node();
    sframe_node(const sframe_node&) = delete;
    sframe_node& operator=(const sframe_node&) = delete;

    sframe_mesh* meshes = nullptr;  // the Frame's Meshes, the last read first
    mat4 local;        // the FrameTransformMatrix, later the animated matrix
    mat4 file_matrix;  // the FrameTransformMatrix as read
    mat4 combined;     // local x the parent's combined matrix
    std::vector<vector_key> position_keys;
    std::vector<rotation_key> rotation_keys;
    std::vector<vector_key> scale_keys;
    std::vector<matrix_key> matrix_keys;
    sframe_node* next_animated = nullptr;  // the file's animation list
    sframe_node* target = nullptr;         // the Frame node an Animation drives
    sframe_node* sibling = nullptr;
    sframe_node* first_child = nullptr;
    std::string name;  // whole, as the file has it (empty when none)

    // Evaluates the keys at time t (key ticks) into the target's local
    // matrix. Without a target, or without keys, nothing changes.
    void apply_keys(float t);
    // Adds a child right after the first child (the first stays first).
    void add_child(sframe_node* child);
};

// One loaded file: its tree, its path and its animations (the last read
// first).
struct sframe_file {
    sframe_file() = default;
    ~sframe_file();
    sframe_file(const sframe_file&) = delete;
    sframe_file& operator=(const sframe_file&) = delete;

    sframe_node* root = nullptr;
    std::string path;
    sframe_node* animations = nullptr;
    sframe_file* next = nullptr;
};

// The first node named `name` (exact, case-sensitive), depth first: the
// node, its first child's subtree, then its next sibling. Null when none.
sframe_node* find_sframe_node(sframe_node* from, const std::string& name);

// Wrapped time and bracketing keys of a key list at time t: t' = fmod(t,
// time of the last key) (0 when that time is 0); keys (i - 1, i) for the
// first key i whose time exceeds t' (both 0 when that is the first key or
// when none exceeds t'); frac between them (0 when their times are equal).
struct key_bracket {
    uint32_t a = 0, b = 0;
    float frac = 0;
    bool same_time = true;
};
template <class K>
key_bracket bracket_keys(const std::vector<K>& keys, float t) {
    key_bracket r;
    if (keys.empty())
        return r;
    const float last = static_cast<float>(keys.back().time);
    const float tw = last == 0.0f ? 0.0f : std::fmod(t, last);
    size_t i = 0;
    while (i < keys.size() && !(static_cast<float>(keys[i].time) > tw))
        ++i;
    if (i == 0 || i == keys.size())
        return r;
    r.a = static_cast<uint32_t>(i - 1);
    r.b = static_cast<uint32_t>(i);
    const float t0 = static_cast<float>(keys[i - 1].time), t1 = static_cast<float>(keys[i].time);
    r.same_time = t0 == t1;
    r.frac = r.same_time ? 0.0f : (tw - t0) / (t1 - t0);
    return r;
}

// ---- The animated model ----

// A frame that draws a .x model as a tree of its own nodes, so that the
// file's key-frame animations can drive the nodes' matrices. Time counts in
// key ticks; the default speed is 30 ticks a second.
class SHierarchy : public frame {
public:
    SHierarchy() = default;
    // Frees the loaded file.
    ~SHierarchy() override;

    // ---- Overridable operations ----
    // The child frames only; the loaded file stays.
    void release() override;
    // The child frames, then the tree: drawn while in range and the camera is
    // farther than the hide distance. No frustum test of its own.
    void render() override;
    // The frame, then (while a file is loaded and the frame is in range) the
    // nodes' combined matrices from the frame's world matrix.
    void update_transform() override;
    // Advances the time while in range and playing (looping, or following
    // the animation limit with a switch mode), then the frame's animation.
    void animate() override;

    // Loads a model file (its ".xx" namesake when the ".x" file is missing:
    // the path is rewritten). plat::ok; e_invalidarg for a null path; e_fail
    // when the file is missing or its path shorter than 2 characters; the
    // failing code of the file or of a Mesh. A failed load keeps the
    // previous model. Errors inside an animation stay there: it is left out
    // (or kept as far as it was read) and the rest loads.
    plat::result load(const char* path);
    plat::result load(std::string& path);
    // The steps of load after the file is read: the document becomes the
    // current file (path as given) unless one of its objects fails.
    plat::result load_document(const plat::xfile::document& doc, const std::string& path);
    // Evaluates every animation at time t when it is more than 0.5 ticks
    // from the time last evaluated, then recomputes the combined matrices.
    void set_time(float t);

    plat::result load_object(const plat::xfile::document& doc, const plat::xfile::object& o, sframe_file* file,
                             sframe_node* parent);
    plat::result load_mesh(const plat::xfile::document& doc, const plat::xfile::object& o, sframe_node* node);
    plat::result load_animation_set(const plat::xfile::document& doc, const plat::xfile::object& o,
                                    sframe_file* file, sframe_node* parent);
    plat::result load_animation(const plat::xfile::document& doc, const plat::xfile::object& o, sframe_file* file,
                                sframe_node* parent);

    // ---- Fields ----
    std::string folder = ".";  // the model's folder; textures are looked up under it
    uint8_t playing = 0;
    float time = 0;           // key ticks
    float speed = 30.0f;      // key ticks a second
    float switch_mode = 0;    // not 0: switched playback
    float hide_distance = 0;  // drawn only while the camera is farther than this
    float applied_time = 0;   // the time of the last key evaluation
    float period = 0;         // the largest key time of the file
    sframe_file* current_file = nullptr;
    sframe_file* files = nullptr;

private:
    void update_tree(sframe_node* node, const mat4& parent);
    // False when the device refuses a node's matrix: the walk stops.
    bool draw_tree(sframe_node* node);
    void draw_container(sframe_mesh& c);
    void compute_box();
    // The largest key time of the file being loaded.
    float load_period_ = 0;
};

// Makes an animated model, owned, attached to parent when one is given;
// plat::ok, or plat::e_fail when allocation fails (*out is then null).
plat::result create_shierarchy(frame* parent, SHierarchy** out);

// Around a device reset: the models' device buffers are given back before it
// and made again on their next draw.
void release_shierarchy_device_objects();

// The drawing filter of the animated models: in a boat pass, a material is
// translucent when its alpha lies above 0.05 and below 0.75.
bool shierarchy_material_in_pass(float alpha, int32_t pass);
