#pragma once
// The frame hierarchy and the animation data of a .x file, as the model
// loaders take them: Frames with their transform, names and meshes, nested as
// in the file; AnimationSets with their Animations, each naming the Frame it
// drives and holding its key lists.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math3d.h"
#include "platform/xfile/xfile.h"

namespace plat::xfile {

struct frame_node {
    std::string name;            // the Frame's name as written (may be empty)
    mat4 matrix;                 // its FrameTransformMatrix, row by row (identity when none)
    bool has_matrix = false;
    std::vector<const object*> meshes;  // every Mesh object of the Frame, in file order
    std::vector<frame_node> children;   // every sub-Frame, in file order
};

// The root stands for the file's top level: top-level Meshes, Frames and
// FrameTransformMatrix. References inside Frames are not followed.
void extract_hierarchy(const document& doc, frame_node& root);

enum key_kind : uint32_t { key_rotation = 0, key_scale = 1, key_position = 2, key_matrix = 4 };

// Values per key: rotation 4 (w, x, y, z as in the file), scale and position
// 3, matrix 16 (row by row).
uint32_t key_value_count(uint32_t kind);

struct key_list {
    uint32_t kind = 0;
    std::vector<uint32_t> times;
    std::vector<float> values;  // key_value_count(kind) per key
};

struct animation {
    std::string name;
    std::string target;      // the Frame the animation drives; empty when it names none
    bool target_inline = false;  // the Frame is nested in the Animation rather than referenced
    bool has_options = false;
    uint32_t open_closed = 0, position_quality = 0;
    std::vector<key_list> keys;  // at most one list of each kind
};

struct animation_set {
    std::string name;
    std::vector<animation> animations;
};

struct animation_data {
    std::vector<animation_set> sets;
    std::vector<animation> loose;  // Animations outside any AnimationSet
    uint32_t last_key_time = 0;    // the largest key time of all keys read
    // One line for each Animation skipped as malformed; the rest still loads.
    std::vector<std::string> problems;
};

// Collects AnimationSets and Animations from the top level and from inside
// Frames (at any depth).
void extract_animations(const document& doc, animation_data& out);

}  // namespace plat::xfile
