// The animated propeller "models\AnimProp.x" (a text .x file), placed on
// Isle's hill as an "Anim" object (isle_tiles.cpp).
//
// A post carries the hub; the hub turns a full turn in four quarter turns
// (rotation keys at ticks 0, 30, 60, 90 and 120, written as the file stores
// them: w first) and keeps the height of its own transform. Three blades,
// white with one red tip, turn with it. A nose cone slides in and out
// (position keys), and a pennant on the post flips between two poses (matrix
// keys).
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "generators.h"
#include "model_builder.h"
#include "platform/xfile/xfile.h"

using namespace plat::xfile;

namespace {

constexpr float hub_height = 20.0f;
constexpr float blade_length = 10.0f;

object& frame_with_matrix(document& doc, const char* name, object* parent, const mat4& m) {
    object& fr = add_object(doc, "Frame", name, parent);
    object& tm = add_object(doc, "FrameTransformMatrix", "", &fr);
    for (const auto& row : m.m)
        for (float v : row)
            push_real(tm, v);
    return fr;
}

uint32_t index_of(const document& doc, const object& o) {
    for (uint32_t i = 0; i < doc.objects.size(); ++i)
        if (doc.objects[i].get() == &o)
            return i;
    return 0;
}

// Puts the model into doc as a Mesh object inside the Frame parent.
void add_mesh(document& doc, object& parent, const model_builder& mb, const char* name) {
    plat::xfile::mesh_data m = mb.m;
    m.name = name;
    const uint32_t index = static_cast<uint32_t>(doc.objects.size());
    mesh_to_document(m, doc);
    doc.top.pop_back();
    doc.objects[index]->name = name;
    child c;
    c.target = index;
    parent.children.push_back(c);
}

// One blade along the direction angle (radians) in the plane z = 0, both
// faces; with a red tip on the first blade.
model_builder blade(float angle, bool red_tip) {
    model_builder mb;
    const uint32_t white = mb.material(0.95f, 0.95f, 0.95f);
    const uint32_t red = red_tip ? mb.material(0.95f, 0.1f, 0.1f) : white;
    const vec3 along{std::cos(angle), std::sin(angle), 0};
    const vec3 across{-along.y, along.x, 0};
    const float root = 1.0f, tip_start = blade_length * 0.7f;
    auto at = [&](float r, float w) { return along * r + across * w; };
    auto panel = [&](float r0, float r1, uint32_t mat) {
        mb.two_sided_tri(at(r0, -0.9f), at(r1, -0.9f), at(r1, 0.9f), mat);
        mb.two_sided_tri(at(r0, -0.9f), at(r1, 0.9f), at(r0, 0.9f), mat);
    };
    panel(root, tip_start, white);
    panel(tip_start, blade_length, red);
    return mb;
}

void add_keys(document& doc, object& animation, uint32_t kind, const std::vector<uint32_t>& times,
              const std::vector<std::vector<float>>& values) {
    object& key = add_object(doc, "AnimationKey", "", &animation);
    push_int(key, kind);
    push_int(key, static_cast<int64_t>(times.size()));
    for (size_t k = 0; k < times.size(); ++k) {
        push_int(key, times[k]);
        push_int(key, static_cast<int64_t>(values[k].size()));
        for (float v : values[k])
            push_real(key, v);
    }
}

bool anim_prop_model(const std::string& path) {
    document doc;
    init_document(doc);

    // The post from the ground to the hub, with the pennant near its top.
    object& post = frame_with_matrix(doc, "Post", nullptr, mat4{});
    model_builder pole;
    const uint32_t grey = pole.material(0.45f, 0.45f, 0.5f);
    pole.box({-0.6f, 0, -0.6f}, {0.6f, hub_height, 1.2f}, grey);
    add_mesh(doc, post, pole, "PostMesh");
    object& pennant = frame_with_matrix(doc, "Pennant", &post, mat4_translation(0, hub_height - 3.0f, 1.2f));
    model_builder flag;
    const uint32_t yellow = flag.material(0.95f, 0.85f, 0.1f);
    flag.two_sided_tri({0, 0, 0}, {0, 1.5f, 0}, {0, 0.75f, 3.0f}, yellow);
    add_mesh(doc, pennant, flag, "PennantMesh");

    // The hub in front of the post: its transform holds the height, which
    // the rotation-only animation keeps.
    object& hub = frame_with_matrix(doc, "Hub", nullptr, mat4_translation(0, hub_height, -1.0f));
    model_builder boss;
    const uint32_t dark = boss.material(0.2f, 0.2f, 0.22f);
    boss.box({-1.0f, -1.0f, -0.5f}, {1.0f, 1.0f, 0.5f}, dark);
    add_mesh(doc, hub, boss, "HubMesh");
    const float third = 2.0f * 3.14159265f / 3.0f;
    add_mesh(doc, hub, blade(0.25f * 3.14159265f, true), "Blade1");
    add_mesh(doc, hub, blade(0.25f * 3.14159265f + third, false), "Blade2");
    add_mesh(doc, hub, blade(0.25f * 3.14159265f + 2 * third, false), "Blade3");
    object& cone = frame_with_matrix(doc, "Cone", &hub, mat4_translation(0, 0, -0.5f));
    model_builder nose;
    nose.tube_z(0, 0, -1.5f, 0, 0.6f, 8, dark);
    add_mesh(doc, cone, nose, "ConeMesh");

    object& set = add_object(doc, "AnimationSet", "Turn", nullptr);
    // The hub: a full turn about z in quarter turns.
    object& turn = add_object(doc, "Animation", "HubTurn", &set);
    add_reference(doc, turn, index_of(doc, hub));
    std::vector<uint32_t> times{0, 30, 60, 90, 120};
    std::vector<std::vector<float>> rot;
    for (int k = 0; k <= 4; ++k) {
        const float half = 0.25f * 3.14159265f * static_cast<float>(k);  // half of k quarter turns
        rot.push_back({std::cos(half), 0.0f, 0.0f, std::sin(half)});  // w, x, y, z
    }
    add_keys(doc, turn, 0, times, rot);
    object& opts = add_object(doc, "AnimationOptions", "", &turn);
    push_int(opts, 0);
    push_int(opts, 1);

    // The cone: slides out and back (position keys).
    object& slide = add_object(doc, "Animation", "ConeSlide", &set);
    add_reference(doc, slide, index_of(doc, cone));
    add_keys(doc, slide, 2, {0, 60, 120}, {{0, 0, -0.5f}, {0, 0, -1.5f}, {0, 0, -0.5f}});

    // The pennant: two poses (matrix keys).
    object& flip = add_object(doc, "Animation", "PennantFlip", &set);
    add_reference(doc, flip, index_of(doc, pennant));
    std::vector<std::vector<float>> poses;
    for (float yaw : {0.0f, 0.6f, 0.0f}) {
        const mat4 m = mat4_rotation_y(yaw) * mat4_translation(0, hub_height - 3.0f, 1.2f);
        std::vector<float> v;
        for (const auto& row : m.m)
            for (float x : row)
                v.push_back(x);
        poses.push_back(v);
    }
    add_keys(doc, flip, 4, {0, 60, 120}, poses);

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec || !write_document_file(path, doc, encoding::text)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool generate_anim_prop(const std::string& root) {
    // Isle places it on the hill's top cell as an "Anim" object of its
    // object group 2 (isle_tiles.cpp).
    return anim_prop_model(root + "/models/AnimProp.x");
}
