// The starter animal "Gull" (animals/Gull/): its animal.cfg, the two wing
// poses animal1.x (wings raised) and animal2.x (wings lowered) with equal
// vertex counts, so that the flap blends one into the other, the wing
// picture animal.bmp and a synthesised call animal.wav. The motion library
// of the folder is copied there by the plug-in's build.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "generators.h"
#include "model_builder.h"

namespace {

// One pose: a body along z, a head, a tail and two wings whose tips stand
// tip_y feet above (or below) the shoulders. The faces and their order do
// not depend on the pose.
bool write_pose(const std::string& path, float tip_y, float elbow_y) {
    model_builder b;
    const uint32_t body = b.material(0.92f, 0.92f, 0.90f);
    const uint32_t wing = b.material(1.0f, 1.0f, 1.0f, 1.0f, "animal.bmp");
    const uint32_t beak = b.material(0.95f, 0.75f, 0.15f);
    b.tube_z(0.0f, 0.0f, -0.9f, 0.8f, 0.22f, 6, body);
    b.box({-0.12f, 0.05f, 0.8f}, {0.12f, 0.3f, 1.1f}, body);
    b.box({-0.04f, 0.12f, 1.1f}, {0.04f, 0.18f, 1.35f}, beak);
    b.two_sided_tri({-0.25f, 0.0f, -0.9f}, {0.25f, 0.0f, -0.9f}, {0.0f, 0.05f, -1.5f}, body);
    for (float side : {-1.0f, 1.0f}) {
        // Inner and outer wing, each a flat quad textured with the picture.
        const vec3 root_f{side * 0.2f, 0.1f, 0.45f}, root_b{side * 0.2f, 0.1f, -0.35f};
        const vec3 elbow_f{side * 1.3f, elbow_y, 0.35f}, elbow_b{side * 1.3f, elbow_y, -0.3f};
        const vec3 tip{side * 2.4f, tip_y, -0.35f};
        const float uv_inner[8] = {0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
        b.quad(root_f, elbow_f, elbow_b, root_b, wing, {0.0f, -5.0f, 0.0f}, uv_inner);
        b.quad(root_f, elbow_f, elbow_b, root_b, wing, {0.0f, 5.0f, 0.0f}, uv_inner);
        b.two_sided_tri(elbow_f, tip, elbow_b, wing);
    }
    return b.save(path);
}

// Grey wing tips fading to white at the root.
bool write_picture(const std::string& path) {
    constexpr int side = 32;
    std::vector<uint32_t> px(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int g = x > side * 3 / 4 ? 60 : 235 - x * 2;
            px[static_cast<size_t>(y * side + x)] = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
    return write_bmp24(path, side, side, px);
}

// Two falling cries, "kee-ow", 0.7 s at 22,050 Hz.
bool write_call(const std::string& path) {
    constexpr int rate = 22050;
    constexpr float tau = 6.2831853f;
    std::vector<float> s(static_cast<size_t>(0.7f * rate));
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        const float local = std::fmod(t, 0.35f);
        const float f = 1800.0f - 1900.0f * local;
        phase += tau * f / rate;
        const float env = std::sin(3.14159265f * local / 0.35f);
        s[i] = 0.6f * env * (std::sin(phase) + 0.3f * std::sin(2.0f * phase) + 0.15f * std::sin(3.0f * phase)) /
               1.45f;
    }
    return write_wav16(path, s, rate);
}

}  // namespace

bool generate_animal_gull(const std::string& root) {
    const std::string dir = root + "/animals/Gull/";
    const char* cfg =
        "3.0 [fps]\n"
        "8.0 [min_vel]\n"
        "14.0 [max_vel]\n"
        "0.6 [homing_constant]\n"
        "0.01 [min_angle_flap]\n"
        "12.0 [min_alt]\n"
        "40.0 [max_alt]\n"
        "400.0 [rmax]\n"
        "80.0 [rmin]\n"
        "8.0 [change_time]\n"
        "0 [night]\n"
        "0\n";
    return write_text(dir + "animal.cfg", cfg) && write_pose(dir + "animal1.x", 1.1f, 0.6f) &&
           write_pose(dir + "animal2.x", -1.2f, -0.4f) && write_picture(dir + "animal.bmp") &&
           write_call(dir + "animal.wav");
}
