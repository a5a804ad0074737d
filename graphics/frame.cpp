/*
 * Keeps a tree of frames, each with a growable array of child pointers, a local matrix and a world
 * matrix derived from its parent's world. Every placement change goes through update_transform,
 * which rebuilds world, applies the axis_aligned or upright constraint, recurses into the children
 * and marks the cached inverse stale. The per-frame passes (animate, render, cull, update_bbox,
 * update_radius and the hit tests) walk the children in array order and skip null slots. Removal
 * nulls slots and then compacts them, so slots past child_count stay null. release frees owned
 * children recursively.
 */
#include "graphics/frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/clock.h"
#include "core/log.h"

// Read by distance_test as the viewer's position.
vec3 eye_position;
// Caps every frame's own view_range in distance_test: a frame with view_range 40000 is still
// limited to 25000.
float global_view_range = 25000.0f;

namespace {

// Length of row r's first three entries. For the upper 3x3 rows this is the scale along that axis,
// e.g. a row (0, 3, 4) gives 5.
float row_length(const mat4& m, int r) { return vec3_length({m.m[r][0], m.m[r][1], m.m[r][2]}); }

vec3 get_row(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

void set_row(mat4& m, int r, const vec3& v) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

}  // namespace

frame::frame() {
    // The () zero-fills the block, which keeps slots past child_count null. On failure children
    // stays null and child_capacity is left as it was.
    children = new (std::nothrow) frame*[child_block]();
    if (children)
        child_capacity = child_block;
}

frame* last_hit = nullptr;

frame::~frame() {
    // The last hit may be a scenery object of a cell that streams out or a
    // boat that is removed: it never names a deleted frame.
    if (last_hit == this)
        last_hit = nullptr;
    // Called as frame::release so that this version runs: the children are released and owned ones
    // deleted before the array is freed below.
    frame::release();
    // A frame deleted while still attached leaves its parent's array.
    if (parent) {
        // clear_entries nulls every slot naming this frame, so the parent compacts only when one
        // was found.
        if (parent->clear_entries(this))
            parent->compact_children();
        parent = nullptr;
    }
    delete[] children;
}

plat::result create_frame(frame* parent, frame** out) {
    return make_frame(parent, out);
}

// ---- Child array -------------------------------------------------------------

bool frame::grow_children() {
    // Capacity grows linearly by child_block. On failure the old array is kept untouched and false
    // is returned, so callers leave the list as it was.
    int32_t cap = child_capacity + child_block;
    frame** bigger = new (std::nothrow) frame*[cap]();
    if (!bigger) {
        log_printf("Out of memory growing a child list to %d", cap);
        return false;
    }
    if (children)
        std::memcpy(bigger, children, sizeof(frame*) * child_capacity);
    delete[] children;
    children = bigger;
    child_capacity = cap;
    return true;
}

// Nulls every slot equal to child, duplicates included, but does not pack. Callers follow it with
// compact_children.
bool frame::clear_entries(const frame* child) {
    bool found = false;
    for (int32_t i = 0; i < child_count; ++i) {
        if (children[i] == child) {
            children[i] = nullptr;
            found = true;
        }
    }
    return found;
}

// Packs live entries in order. For example, [A, null, B] with count 3 becomes [A, B, null] with
// count 2.
void frame::compact_children() {
    // Entries at and above child_count are always null: only the used part
    // needs packing.
    int32_t n = 0;
    for (int32_t i = 0; i < child_count; ++i) {
        if (children[i])
            children[n++] = children[i];
    }
    for (int32_t i = n; i < child_count; ++i)
        children[i] = nullptr;
    child_count = n;
}

void frame::add_child(frame* child) {
    if (!child)
        return;
    // Refuse a cycle: the child may not be this frame or one of its ancestors.
    for (frame* a = this; a; a = a->parent) {
        if (a == child)
            return;
    }
    // Capacity is checked before the child leaves its old parent, so a failed grow leaves the
    // child where it was.
    if (child_count >= child_capacity && !grow_children())
        return;
    // A child already in this list is removed here too and then appended, so it ends up last.
    if (child->parent)
        child->parent->remove_child(child);
    children[child_count++] = child;
    child->parent = this;
    // Rebuilding this world also rebuilds the new child's through update_transform's recursion. A
    // disabled parent returns early, so the child's world is not rebuilt then.
    update_transform();
}

void frame::remove_child(frame* child) {
    // A child not found in this list is left untouched, parent pointer included.
    if (!child || !clear_entries(child))
        return;
    // The removed child becomes a root: its world is rebuilt from local alone.
    child->parent = nullptr;
    child->update_transform();
    compact_children();
}

void frame::detach() {
    if (parent)
        parent->remove_child(this);
}

void frame::move_child_to_end(frame* child) {
    if (!child)
        return;
    if (child->parent != this) {
        add_child(child);
        return;
    }
    clear_entries(child);
    compact_children();
    // Clearing freed at least one slot, so there is room here without growing.
    if (child_count >= child_capacity && !grow_children())
        return;
    children[child_count++] = child;
}

void frame::move_child_to_front(frame* child) {
    if (!child)
        return;
    if (child->parent != this) {
        add_child(child);
        if (child->parent != this)
            return;  // refused (a cycle) or out of memory
    }
    clear_entries(child);
    compact_children();
    if (child_count >= child_capacity && !grow_children())
        return;
    // Shifts the entries up one slot. For example, moving C in [A, B, C]: clear and compact give
    // [A, B], the shift gives [A, A, B], and the store gives [C, A, B].
    for (int32_t i = child_count; i > 0; --i)
        children[i] = children[i - 1];
    children[0] = child;
    ++child_count;
}

frame* frame::root() {
    frame* f = this;
    while (f->parent)
        f = f->parent;
    return f;
}

// ---- Overridable operations ----------------------------------------------------

void frame::release() {
    for (int32_t i = 0; i < child_count; ++i) {
        frame* c = children[i];
        if (!c)
            continue;
        children[i] = nullptr;
        // Released depth first, so grandchildren are gone before the child itself is deleted.
        c->release();
        // Not in this list any more: no parent pointer may be left behind,
        // owned or not.
        c->parent = nullptr;
        if (c->owned)
            delete c;
    }
    // Clears the whole capacity, not just the used part, restoring the null-past-count rule.
    if (children)
        std::fill(children, children + child_capacity, nullptr);
    child_count = 0;
}

void frame::update_transform() {
    // A disabled frame neither rebuilds its subtree nor marks its inverse stale.
    if (!enabled)
        return;
    if (!parent) {
        world = local;
    } else if (!no_scale) {
        // Row-vector order: local is applied first, then the parent's world.
        world = local * parent->world;
    } else {
        // The parent's world without its scale: each column of the upper
        // 3x3 part normalised; the translation stays.
        mat4 p = parent->world;
        for (int c = 0; c < 3; ++c) {
            vec3 col = vec3_normalize({p.m[0][c], p.m[1][c], p.m[2][c]});
            p.m[0][c] = col.x;
            p.m[1][c] = col.y;
            p.m[2][c] = col.z;
        }
        world = local * p;
    }

    // Keeps each axis's scale and the translation but drops the rotation. When the x or z axis has
    // zero length, world is left rotated.
    if (axis_aligned) {
        float sx = row_length(world, 0), sy = row_length(world, 1), sz = row_length(world, 2);
        if (sx != 0.0f && sz != 0.0f) {
            set_row(world, 0, {sx, 0, 0});
            set_row(world, 1, {0, sy, 0});
            set_row(world, 2, {0, 0, sz});
        }
    } else if (upright) {
        // Flattens the forward axis onto the level plane and makes up the world y axis, keeping
        // each axis's scale. For example, forward (0.6, 0.8, 0) levels to (1, 0, 0) and the right
        // axis (f.z, 0, -f.x) becomes (0, 0, -1).
        float sx = row_length(world, 0), sy = row_length(world, 1), sz = row_length(world, 2);
        vec3 f = get_row(world, 2);
        f.y = 0;
        if (vec3_length(f) <= 1e-4f * sz) {
            // Forward axis vertical (its level part is rounding noise): the
            // heading comes from the right axis.
            vec3 r = get_row(world, 0);
            r.y = 0;
            r = vec3_normalize(r);
            // For example, a right axis of (1, 0, 0) gives a forward axis of (0, 0, 1).
            f = {-r.z, 0, r.x};
        } else {
            f = vec3_normalize(f);
        }
        // Zero only when the right axis is vertical as well; then world keeps its unconstrained
        // axes.
        if (!(f == vec3{0, 0, 0})) {
            set_row(world, 0, vec3{f.z, 0, -f.x} * sx);
            set_row(world, 1, {0, sy, 0});
            set_row(world, 2, f * sz);
        }
    }

    for (int32_t i = 0; i < child_count; ++i) {
        if (children[i])
            children[i]->update_transform();
    }
    // The inverse is recomputed lazily, in inverse_world.
    inverse_stale = true;
}

void frame::distance_test() {
    camera_distance = vec3_length(world_position() - eye_position);
    if (never_cull) {
        in_range = true;
    } else {
        // In range when the nearer limit exceeds the distance minus the radius. For example,
        // distance 100, radius 10 and limit 95 give 95 > 90, so in range. The parent's flag must
        // already be current, which holds because render and cull test a parent before its
        // children.
        in_range = std::min(view_range, global_view_range) > camera_distance - world_radius;
        if (parent)
            in_range = in_range && parent->in_range;
    }
}

void frame::render() {
    // A disabled frame's subtree is not visited, so its children keep their in_range from the last
    // pass.
    if (!enabled) {
        in_range = false;
        return;
    }
    distance_test();
    for (int32_t i = 0; i < child_count; ++i) {
        if (children[i])
            children[i]->render();
    }
}

void frame::cull() {
    if (!enabled) {
        in_range = false;
        return;
    }
    distance_test();
    for (int32_t i = 0; i < child_count; ++i) {
        if (children[i])
            children[i]->cull();
    }
}

void frame::update_bbox(bool without_translation) {
    // A frame without a box stops the pass for its whole subtree as well.
    if (!enabled || !has_box)
        return;
    if (without_translation) {
        box_min = vec3_transform_normal(local_box_min, local);
        box_max = vec3_transform_normal(local_box_max, local);
    } else {
        box_min = vec3_transform_coord(local_box_min, local);
        box_max = vec3_transform_coord(local_box_max, local);
    }
    for (int32_t i = 0; i < child_count; ++i) {
        frame* c = children[i];
        if (!c)
            continue;
        // Children always include their translation, since their boxes are merged into this one.
        c->update_bbox(false);
        box_min = vec3_minimize(box_min, c->box_min);
        box_max = vec3_maximize(box_max, c->box_max);
    }
}

void frame::update_radius() {
    if (!enabled)
        return;
    float sx = row_length(local, 0), sy = row_length(local, 1), sz = row_length(local, 2);
    // local_radius times the largest axis scale, widened to reach each child's radius plus its
    // offset. For example, radius 2 with scales (1, 3, 1) gives 6; a child of radius 1 at distance
    // 10 raises it to 11.
    world_radius = local_radius * std::max({sx, sy, sz});
    scaled = std::fabs(sx - 1.0f) > 0.0001f || std::fabs(sy - 1.0f) > 0.0001f || std::fabs(sz - 1.0f) > 0.0001f;
    for (int32_t i = 0; i < child_count; ++i) {
        frame* c = children[i];
        if (!c)
            continue;
        c->update_radius();
        world_radius = std::max(world_radius, c->world_radius + vec3_length(c->local_position()));
    }
}

void frame::animate() {
    if (!enabled)
        return;
    if (spinning) {
        // Premultiplied, so the spin turns about spin_axis in the frame's own axes by spin_rate ×
        // sim_step.
        local = mat4_rotation_axis(spin_axis, spin_rate * sim_step) * local;
        update_transform();
    }
    if (moving) {
        local = mat4_translation(velocity * sim_step) * local;
        update_transform();
    }
    // Children that asked for removal leave the list as it is walked; the
    // index only advances past a child that is still in its place, so no
    // child is skipped when one before it goes.
    int32_t i = 0;
    while (i < child_count) {
        frame* c = children[i];
        if (!c) {
            ++i;
            continue;
        }
        if (!c->remove_request) {
            c->animate();
            // The child's animate may have removed it or siblings, so the index advances only when
            // the slot still holds it.
            if (i < child_count && children[i] == c)
                ++i;
        } else {
            // remove_child compacts the list, so the next child moves to index i and i is not
            // advanced.
            remove_child(c);
            c->release();
            if (c->owned)
                delete c;
        }
    }
    vec3 pos = world_position();
    displacement = pos - previous_position;
    // Each component over 25 in magnitude counts as 0. For example, x going from 0 to 100 in one
    // step gives displacement.x 0.
    if (std::fabs(displacement.x) > 25.0f)
        displacement.x = 0;
    if (std::fabs(displacement.y) > 25.0f)
        displacement.y = 0;
    if (std::fabs(displacement.z) > 25.0f)
        displacement.z = 0;
    previous_position = pos;
}

bool frame::hit_point(float x, float y, float z, mesh** out) {
    if (!enabled)
        return false;
    // A cube of half-side world_radius around the world position, not a sphere. This version
    // reports a hit only through a child.
    if (std::fabs(x - world.m[3][0]) < world_radius && std::fabs(z - world.m[3][2]) < world_radius &&
        std::fabs(y - world.m[3][1]) < world_radius) {
        for (int32_t i = 0; i < child_count; ++i) {
            if (children[i] && children[i]->hit_point(x, y, z, out))
                return true;
        }
    }
    return false;
}

bool frame::hit_frame(frame* other, mesh** out) {
    if (!enabled || !other)
        return false;
    vec3 p = other->world_position();
    if (std::fabs(p.x - world.m[3][0]) < world_radius && std::fabs(p.z - world.m[3][2]) < world_radius &&
        std::fabs(p.y - world.m[3][1]) < world_radius) {
        for (int32_t i = 0; i < child_count; ++i) {
            if (children[i] && children[i]->hit_frame(other, out))
                return true;
        }
    }
    return false;
}

bool frame::hit_ray(const vec3* direction, const vec3* origin, mesh** out, float* t) {
    if (!enabled || child_count == 0 || !direction || !origin)
        return false;
    vec3 d = world_position() - *origin;
    // The cross product's length is the frame's distance from the ray line only when direction has
    // unit length. Frames without children returned false above.
    if (vec3_length(vec3_cross(*direction, d)) > world_radius)
        return false;
    for (int32_t i = 0; i < child_count; ++i) {
        if (children[i] && children[i]->hit_ray(direction, origin, out, t))
            return true;
    }
    return false;
}

// ---- Placement -------------------------------------------------------------------

void frame::set_position(float x, float y, float z) {
    // Rewrites only the translation row; axes and scale stay.
    set_row(local, 3, {x, y, z});
    update_transform();
}

void frame::move_by(float dx, float dy, float dz) {
    // Offsets in the parent's axes, whereas translate_local moves along the frame's own, scaled
    // axes.
    set_row(local, 3, local_position() + vec3{dx, dy, dz});
    update_transform();
}

void frame::translate_local(float x, float y, float z) {
    local = mat4_translation(x, y, z) * local;
    update_transform();
}

void frame::set_orientation(float yaw, float pitch, float roll) {
    mat4 r = mat4_rotation_yaw_pitch_roll(yaw, pitch, roll);
    for (int i = 0; i < 3; ++i) {
        // Axis lengths are kept only when scaled is set; otherwise the new axes have unit length.
        float len = scaled ? row_length(local, i) : 1.0f;
        set_row(local, i, get_row(r, i) * len);
    }
    update_transform();
}

void frame::rotate(float yaw, float pitch, float roll) {
    local = mat4_rotation_yaw_pitch_roll(yaw, pitch, roll) * local;
    update_transform();
}

void frame::scale(float sx, float sy, float sz) {
    if (no_scale)
        return;
    // Premultiplied, so row i is multiplied by its factor. Repeated calls compound, unlike
    // set_scale, which sets absolute lengths.
    local = mat4_scaling(sx, sy, sz) * local;
    scaled = true;
    update_transform();
}

void frame::set_scale(float sx, float sy, float sz) {
    if (no_scale)
        return;
    // A zero-length axis stays zero rather than turning into NaN.
    const float s[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i)
        set_row(local, i, vec3_normalize(get_row(local, i)) * s[i]);
    scaled = true;
    update_transform();
}

void frame::reset_transform() {
    local = mat4_identity();
    upright = false;
    enabled = true;
    axis_aligned = false;
    scaled = false;
    velocity = {};
    spin_rate = 0;
    moving = false;
    spinning = false;
    update_transform();
}

void frame::set_direction(float dx, float dy, float dz, float ux, float uy, float uz) {
    vec3 d = vec3_normalize({dx, dy, dz});
    vec3 u = vec3_normalize({ux, uy, uz});
    // Zero vectors and an up equal to the direction fall back to the y and z axes. Only exact
    // equality is caught.
    if (u == vec3{0, 0, 0})
        u = {0, 1, 0};
    if (d == vec3{0, 0, 0})
        d = {0, 0, 1};
    if (u == d)
        u = {0, 1, 0};
    // Up still parallel to the direction (straight up or down, or opposite
    // to it): the right axis comes from another reference axis.
    vec3 r = vec3_right_axis(d, u);
    vec3 v = vec3_normalize(vec3_cross(d, r));
    const vec3 rows[3] = {r, v, d};
    for (int i = 0; i < 3; ++i) {
        float len = scaled ? row_length(local, i) : 1.0f;
        set_row(local, i, rows[i] * len);
    }
    update_transform();
}

void frame::look_at(frame* target) {
    if (!target)
        return;
    // With a parent, the new axes are built in world space and brought into local space through
    // the parent's inverse. If that world is singular, local is left unchanged. The translation is
    // kept, but the axes become unit length.
    vec3 from = parent ? world_position() : local_position();
    vec3 f = vec3_normalize(target->world_position() - from);
    if (!(f == vec3{0, 0, 0})) {
        // Straight up or down the right axis comes from another reference.
        vec3 r = vec3_right_axis(f, {0, 1, 0});
        vec3 u = vec3_normalize(vec3_cross(f, r));
        if (parent) {
            mat4 w = world;
            set_row(w, 0, r);
            set_row(w, 1, u);
            set_row(w, 2, f);
            mat4 parent_inverse;
            if (mat4_inverse(parent->world, &parent_inverse))
                local = w * parent_inverse;
        } else {
            set_row(local, 0, r);
            set_row(local, 1, u);
            set_row(local, 2, f);
        }
    }
    // A target at the frame's own position leaves the axes as they are.
    update_transform();
}

void frame::set_velocity(float vx, float vy, float vz) {
    velocity = {vx, vy, vz};
    // These flags decide whether animate moves or spins the frame.
    moving = vx != 0.0f || vy != 0.0f || vz != 0.0f;
}

void frame::set_axis_rotation(float ax, float ay, float az, float rate) {
    spin_axis = {ax, ay, az};
    spin_rate = rate;
    spinning = rate != 0.0f;
}

// ---- Conversions ------------------------------------------------------------------

const mat4& frame::inverse_world() {
    if (inverse_stale) {
        // A singular world matrix (an axis scaled to 0) keeps the last inverse.
        mat4_inverse(world, &world_inverse);
        inverse_stale = false;
    }
    return world_inverse;
}

void frame::world_to_local_point(vec3& p) { p = vec3_transform_coord(p, inverse_world()); }

void frame::world_to_local_dir(vec3& v) { v = vec3_transform_normal(v, inverse_world()); }

// Gives the other frame's origin in this frame's local coordinates.
void frame::to_local(const frame* other, vec3* out) {
    if (!other || !out)
        return;
    *out = vec3_transform_coord(other->world_position(), inverse_world());
}

// A world-space difference, not rotated into either frame's axes.
void frame::offset_to(const frame* other, vec3* out) const {
    if (!other || !out)
        return;
    *out = other->world_position() - world_position();
}
