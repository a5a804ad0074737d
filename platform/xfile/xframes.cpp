/*
 * Turns a parsed document into the frame tree and the animation lists declared in xframes.h.
 * extract_hierarchy and load_frame walk nested Frames, gathering Mesh pointers and transforms.
 * extract_animations and collect walk the top level and nested Frames, and hand each Animation to
 * read_animation, which reads its key lists through read_key_list. A malformed Animation is
 * recorded in problems and skipped, and the walk goes on; last_key_time is passed by reference
 * through every key list read. The Mesh pointers point into doc.objects, so the document must
 * outlive the tree.
 */
#include "platform/xfile/xframes.h"

#include <algorithm>

namespace plat::xfile {

namespace {

// Reads 16 floats into a temporary and copies them only when all were present, so a short matrix
// leaves m as it was.
bool read_matrix(const object& o, mat4& m) {
    data_cursor cur(o);
    mat4 r;
    for (auto& row : r.m)
        for (float& v : row)
            if (!cur.f32(v)) return false;
    m = r;
    return true;
}

void load_frame(const document& doc, const object& o, frame_node& node, int depth) {
    for (const child& c : o.children) {
        if (c.reference) continue;  // references are not followed
        const object& t = doc.target(c);
        if (t.type == "Frame") {
            // Bounded by the reader's nesting limit.
            node.children.emplace_back();
            node.children.back().name = t.name;
            load_frame(doc, t, node.children.back(), depth + 1);
        } else if (t.type == "Mesh") {
            node.meshes.push_back(&t);
        } else if (t.type == "FrameTransformMatrix") {
            // A later FrameTransformMatrix in the same Frame overwrites an earlier one.
            if (read_matrix(t, node.matrix)) node.has_matrix = true;
        }
    }
}

bool read_key_list(const object& o, key_list& kl, uint32_t& last_time, std::string& error) {
    data_cursor cur(o);
    uint32_t n = 0;
    if (!cur.u32(kl.kind) || !cur.u32(n)) {
        error = "malformed AnimationKey";
        return false;
    }
    uint32_t per = key_value_count(kl.kind);
    if (per == 0) {
        error = "AnimationKey of unknown type " + std::to_string(kl.kind);
        return false;
    }
    // Each key takes at least its time, its count and its values, so more keys than remaining
    // values cannot be valid. Checking before the resize keeps a huge count from allocating.
    if (n > cur.remaining()) {
        error = "AnimationKey: more keys than values";
        return false;
    }
    kl.times.resize(n);
    // Values are stored flat, per floats to each key: key k occupies k*per up to (k+1)*per, so
    // three position keys fill 9 floats.
    kl.values.resize(static_cast<size_t>(n) * per);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t count = 0;
        if (!cur.u32(kl.times[k]) || !cur.u32(count)) {
            error = "AnimationKey: truncated key";
            return false;
        }
        // Each key repeats its value count, which must equal the count for its kind; a rotation
        // key, for example, must say 4.
        if (count != per) {
            error = "AnimationKey: key " + std::to_string(k) + " has " + std::to_string(count) + " values, not " +
                    std::to_string(per);
            return false;
        }
        for (uint32_t i = 0; i < per; ++i)
            if (!cur.f32(kl.values[static_cast<size_t>(k) * per + i])) {
                error = "AnimationKey: truncated key";
                return false;
            }
        // Updated key by key, so times read before a later failure in this list or Animation still
        // count.
        last_time = std::max(last_time, kl.times[k]);
    }
    return true;
}

// The Frame child may be nested or referenced. It is checked before references are skipped, so
// both forms count, but only one Frame is accepted and it must have a name. All other references
// are ignored.
bool read_animation(const document& doc, const object& o, animation& a, uint32_t& last_time, std::string& error) {
    a.name = o.name;
    for (const child& c : o.children) {
        const object& t = doc.target(c);
        if (t.type == "Frame") {
            if (!a.target.empty()) {
                error = "Animation " + o.name + " names a second frame";
                return false;
            }
            if (t.name.empty()) {
                error = "Animation " + o.name + " names an unnamed frame";
                return false;
            }
            a.target = t.name;
            a.target_inline = !c.reference;
        } else if (c.reference) {
            continue;
        } else if (t.type == "AnimationOptions") {
            data_cursor cur(t);
            // has_options is set only when both numbers are present.
            if (cur.u32(a.open_closed) && cur.u32(a.position_quality)) a.has_options = true;
        } else if (t.type == "AnimationKey") {
            key_list kl;
            if (!read_key_list(t, kl, last_time, error)) return false;
            // A second list of a kind already seen fails the whole Animation.
            for (const key_list& k : a.keys)
                if (k.kind == kl.kind) {
                    error = "Animation " + o.name + " has two key lists of type " + std::to_string(kl.kind);
                    return false;
                }
            a.keys.push_back(std::move(kl));
        }
    }
    return true;
}

void collect(const document& doc, const object& o, animation_data& out, int depth) {
    // A set is kept even when every Animation in it failed. Only nested Animation children are
    // read; references and other types are skipped.
    if (o.type == "AnimationSet") {
        animation_set set;
        set.name = o.name;
        for (const child& c : o.children) {
            if (c.reference) continue;
            const object& t = doc.target(c);
            if (t.type != "Animation") continue;
            animation a;
            std::string error;
            if (read_animation(doc, t, a, out.last_key_time, error)) set.animations.push_back(std::move(a));
            else out.problems.push_back(error);
        }
        out.sets.push_back(std::move(set));
    } else if (o.type == "Animation") {
        animation a;
        std::string error;
        if (read_animation(doc, o, a, out.last_key_time, error)) out.loose.push_back(std::move(a));
        else out.problems.push_back(error);
    } else if (o.type == "Frame") {
        // Frames are searched at any depth through their nested children; other object types are
        // not entered.
        for (const child& c : o.children)
            if (!c.reference) collect(doc, doc.target(c), out, depth + 1);
    }
}

}  // namespace

// Returns 0 for an unknown kind, which read_key_list rejects; kind 3 is one of these.
uint32_t key_value_count(uint32_t kind) {
    switch (kind) {
        case key_rotation: return 4;
        case key_scale: return 3;
        case key_position: return 3;
        case key_matrix: return 16;
        default: return 0;
    }
}

void extract_hierarchy(const document& doc, frame_node& root) {
    // Reset first, so the root has an empty name and no matrix unless the top level holds one.
    root = frame_node{};
    for (uint32_t i : doc.top) {
        const object& t = doc.at(i);
        if (t.type == "Frame") {
            root.children.emplace_back();
            root.children.back().name = t.name;
            load_frame(doc, t, root.children.back(), 1);
        } else if (t.type == "Mesh") {
            root.meshes.push_back(&t);
        } else if (t.type == "FrameTransformMatrix") {
            if (read_matrix(t, root.matrix)) root.has_matrix = true;
        }
    }
}

void extract_animations(const document& doc, animation_data& out) {
    // Reset first, so last_key_time starts at 0 and problems starts empty.
    out = animation_data{};
    for (uint32_t i : doc.top) collect(doc, doc.at(i), out, 0);
}

}  // namespace plat::xfile
