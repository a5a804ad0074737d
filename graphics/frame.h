#pragma once
#include <cstdint>
#include <new>

#include "platform/math3d.h"
#include "platform/result.h"

// The scene-graph node. Every drawable or placeable object (models, lights,
// the camera, sky objects, effects, boat parts, scenery objects) is a frame
// or derives from one. A frame holds its transform relative to its parent,
// the derived world transform, a growable array of children, bounds for
// distance culling and hit tests, a constant velocity and spin, and flags.
// A parent destroys the children marked owned.
//
// Matrices are row-vector: rows 1 to 3 of a matrix are the frame's x, y and
// z axes (their lengths are its scale), row 4 its translation.

class mesh;  // a frame that draws a model; the hit tests hand the mesh hit back

// Eye position the culling passes measure from; the camera copies its world
// position here on every update.
extern vec3 eye_position;
// The current drawing distance (25,000 at load); the sky update sets it every
// frame from the fog distance.
extern float global_view_range;
class frame;
// The frame the last shell hit (a boat's hull or a scenery object), or null;
// set by the scene's hit step, cleared when that frame is deleted.
extern frame* last_hit;

class frame {
public:
    static constexpr int32_t child_block = 256;  // initial capacity and growth step

    frame();
    // Releases the children (destroying the owned ones) and leaves the
    // parent's child array.
    virtual ~frame();
    frame(const frame&) = delete;
    frame& operator=(const frame&) = delete;

    // ---- Overridable operations. Overrides of update_transform and animate
    // also run the base operation. ----

    // Releases every child (its own release first), destroys the owned ones
    // and empties the child array; the capacity stays. Children that are not
    // owned are detached (their parent pointer cleared).
    virtual void release();
    // Distance test, then the children's render. The base frame draws
    // nothing; drawing subclasses run this first, then draw themselves when
    // in_range is set and the camera's frustum test accepts them.
    virtual void render();
    // world = local x parent's world (parent's scale removed under no_scale),
    // then the axis-aligned or upright rule, then the children.
    virtual void update_transform();
    // The distance test of render without drawing: brings in_range and
    // camera_distance of the subtree up to date.
    virtual void cull();
    // box_min/box_max = the local box through the local matrix, widened by
    // the children's boxes.
    virtual void update_bbox(bool without_translation);
    // world_radius from local_radius, the local scale and the children;
    // sets `scaled`.
    virtual void update_radius();
    // Spin, constant velocity, the children's animation and the removal of
    // children that asked for it; then the displacement since the last pass.
    virtual void animate();
    // Point test: the base frame only asks its children when the point lies
    // within the world-radius cube around the world position.
    virtual bool hit_point(float x, float y, float z, mesh** out);
    // The same test with the other frame's world position.
    virtual bool hit_frame(frame* other, mesh** out);
    // Ray test: the children are asked when the ray's line passes within
    // world_radius of the world position. `direction` is of unit length.
    virtual bool hit_ray(const vec3* direction, const vec3* origin, mesh** out, float* t);

    // ---- Child list. Null children are ignored. ----

    // Appends the child (taking it from its previous parent), then updates
    // this frame's transform and so the child's. A frame cannot become a
    // child of itself or of one of its descendants: such a call does nothing.
    void add_child(frame* child);
    // Detaches the child (its world becomes its local matrix) and compacts
    // the array.
    void remove_child(frame* child);
    // remove_child on the parent, when there is one.
    void detach();
    // The child becomes the last entry (drawn last). A frame that is not yet
    // a child of this one is added with add_child.
    void move_child_to_end(frame* child);
    // The child becomes the first entry (drawn first). A frame that is not
    // yet a child of this one is added with add_child first.
    void move_child_to_front(frame* child);
    // The top-most ancestor (this frame when it has no parent).
    frame* root();

    // ---- Placement. Each ends with update_transform unless said. ----

    void set_position(float x, float y, float z);           // local row 4
    void move_by(float dx, float dy, float dz);             // local row 4 += d
    void translate_local(float x, float y, float z);        // a move along the own axes
    // Local axes from yaw, pitch, roll; a scaled frame keeps its axis lengths.
    void set_orientation(float yaw, float pitch, float roll);
    void rotate(float yaw, float pitch, float roll);        // a turn about the own axes
    void scale(float sx, float sy, float sz);               // multiplies; not under no_scale
    void set_scale(float sx, float sy, float sz);           // sets; not under no_scale
    // Identity local matrix, enabled, not upright, axis-aligned nor scaled, no motion.
    void reset_transform();
    // Forward axis along the direction, up as near `up` as it can be.
    void set_direction(float dx, float dy, float dz, float ux, float uy, float uz);
    // Turns the forward axis toward the target's world position, the right
    // axis horizontal; scale is not kept.
    void look_at(frame* target);
    void set_velocity(float vx, float vy, float vz);           // no update
    void set_axis_rotation(float ax, float ay, float az, float rate);  // rad/s; no update

    // ---- Conversions (no update) ----

    void world_to_local_point(vec3& p);      // p x world_inverse
    void world_to_local_dir(vec3& v);        // v x upper 3x3 of world_inverse
    void to_local(const frame* other, vec3* out);   // other's world position in this frame
    void offset_to(const frame* other, vec3* out) const;  // other's world position - this one's
    // world_inverse, recomputed first when stale.
    const mat4& inverse_world();

    vec3 world_position() const { return {world.m[3][0], world.m[3][1], world.m[3][2]}; }
    vec3 local_position() const { return {local.m[3][0], local.m[3][1], local.m[3][2]}; }

    // ---- Fields ----
    frame* parent = nullptr;
    int32_t child_capacity = 0;
    int32_t child_count = 0;
    frame** children = nullptr;  // child_capacity entries, the first child_count in use
    mat4 local;
    mat4 world;
    mat4 world_inverse;
    char name[128] = {};
    int32_t hit_count = 0;  // damage taken from weapon hits (the scene's hit registration)
    vec3 box_min, box_max;
    vec3 local_box_min, local_box_max;
    float local_radius = 0;
    float world_radius = 0;
    float camera_distance = 0;
    float view_range = 1000000.0f;
    bool has_box = true;
    bool upright = false;
    bool enabled = true;
    bool owned = false;
    bool no_scale = false;
    bool axis_aligned = false;
    bool inverse_stale = true;
    bool remove_request = false;
    bool never_cull = false;
    bool in_range = true;
    bool scaled = false;
    vec3 previous_position;
    vec3 displacement;
    vec3 velocity;
    float spin_rate = 0;
    vec3 spin_axis;
    bool moving = false;
    bool spinning = false;

private:
    void distance_test();
    bool grow_children();
    void compact_children();
    // Nulls every entry equal to child; true when there was one.
    bool clear_entries(const frame* child);
};

// The factory behind every create_* of a frame kind: a new T attached to
// parent when one is given and then owned by it. A frame without a parent is
// marked owned too unless owned_alone is false. plat::ok, or plat::e_fail
// when allocation fails (*out is then null).
template <class T>
plat::result make_frame(frame* parent, T** out, bool owned_alone = true) {
    T* f = new (std::nothrow) T;
    if (f && !f->children) {
        delete f;
        f = nullptr;
    }
    if (out)
        *out = f;
    if (!f)
        return plat::e_fail;
    if (parent)
        parent->add_child(f);
    if (parent || owned_alone)
        f->owned = true;
    return plat::ok;
}

// Makes a plain frame, owned, attached to parent when one is given.
plat::result create_frame(frame* parent, frame** out);
