#pragma once
// Building simple models for the starter content: faces with flat normals
// and one material each, written as binary .x files. Lengths in feet, like
// every model of the program: x starboard, y up, z forward.
#include <string>
#include <vector>

#include "platform/xfile/xfile.h"
#include "platform/xfile/xmesh.h"

struct model_builder {
    plat::xfile::mesh_data m;

    // A material; returns its index.
    uint32_t material(float r, float g, float b, float a = 1.0f, const char* texture = "", float power = 0.0f);
    // A triangle or quad facing away from `inside` (its vertex order is
    // turned when needed). Texture coordinates, when given, follow the
    // corners.
    void tri(vec3 a, vec3 b, vec3 c, uint32_t mat, vec3 inside);
    void quad(vec3 a, vec3 b, vec3 c, vec3 d, uint32_t mat, vec3 inside, const float* uv = nullptr);
    // Both faces of a thin surface.
    void two_sided_tri(vec3 a, vec3 b, vec3 c, uint32_t mat);
    // An axis-aligned box.
    void box(vec3 lo, vec3 hi, uint32_t mat);
    // A closed prism along z with a regular n-gon section of radius r.
    void tube_z(float x, float y, float z0, float z1, float r, int n, uint32_t mat);
    // Writes the model (binary .x); false with a message on failure.
    bool save(const std::string& path) const;
    // The same as a text .x file.
    bool save_text(const std::string& path) const;
};

// A frame of an animated model: its name, placement and model.
struct figure_part {
    std::string name;
    vec3 offset;       // relative to the parent part
    int parent = -1;   // index of the parent part, -1 for the root
    model_builder model;
};
// Writes parts as nested Frames with their meshes, and an AnimationSet that
// turns each part about x by swing[i] radians and back over period_ticks.
bool save_animated_figure(const std::string& path, const std::vector<figure_part>& parts,
                          const std::vector<float>& swing, uint32_t period_ticks);

// A 24-bit BMP of w x h pixels from ARGB words, top row first.
bool write_bmp24(const std::string& path, int w, int h, const std::vector<uint32_t>& argb);
