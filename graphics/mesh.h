#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/frame.h"
#include "platform/gfx.h"
#include "platform/result.h"
#include "platform/xfile/xmesh.h"

// The state of the model hit tests, set by the world-state picking and the
// weapon hits.
extern uint8_t pick_nearest;  // ray tests keep the nearest hit
extern float pick_distance;   // nearest hit so far
extern float hit_radius;      // tolerance of point tests; the weapon blast radius
// Unit normal, in world orientation, of the triangle of the last successful
// model hit (point and ray tests alike; a miss leaves it).
extern vec3 hit_normal;

// A frame that draws one static model read from a .x file (or its scrambled
// ".xx" namesake). The model is kept on the CPU in the one vertex layout of
// all models (position, normal, one texture coordinate: 32 bytes, format
// 0x112) with 16-bit indices, faces sorted by material; the hit tests read
// it there. The drawing device gets its own vertex and index buffers, made on
// the first draw and released and restored around a device reset.
//
// Drawing runs per material, last to first, with per-object effects chosen
// by flags (reflective, one colour, self-lit, glow) and by the scene's
// drawing state (translucency split, underwater caustics).
class mesh : public frame {
public:
    mesh();
    ~mesh() override;

    // ---- Overridable operations ----
    // The children (frame::release), then the model, its materials and its
    // textures (each given back to the texture cache).
    void release() override;
    void render() override;
    bool hit_point(float x, float y, float z, mesh** out) override;
    bool hit_frame(frame* other, mesh** out) override;
    bool hit_ray(const vec3* direction, const vec3* origin, mesh** out, float* t) override;

    // Loads a model file. The path is rewritten: a missing ".x" file is
    // replaced by its ".xx" namesake, which is unscrambled in memory. The
    // frame is named after the path, lower-cased; the texture folder becomes
    // the path's folder ("." without one). False when the file is missing
    // under both names, cannot be read, or its model holds no material.
    bool load(std::string& path);
    // Loads the model of a Mesh object of an open document (the hierarchy
    // loader). Releases only the mesh's own model, never its child frames;
    // neither names the frame nor touches the texture folder.
    bool load_from_data(const plat::xfile::document& doc, const plat::xfile::object& mesh_object);
    // Saves the model as a binary .x file with its materials and texture
    // names; false when nothing is loaded or the file cannot be written.
    bool save(const std::string& path);
    // Moves every vertex by (dx, dy, dz) and recomputes the box and radii.
    void offset_vertices(float dx, float dy, float dz);
    // Every subset is drawn with one colour: diffuse = ambient = (r, g, b, a)
    // / 255.
    void set_color(float r, float g, float b, float a);
    void set_flags(uint8_t self_lit_flag, uint8_t glow_flag);
    // The point test against the model's triangles, with hit_radius as the
    // world tolerance; a hit sets hit_normal.
    bool hit_test_point(float x, float y, float z);

    // Device copies of the model: released before a device reset (or the
    // device's end) and made again after it.
    void release_device_objects();
    bool restore_device_objects();

    // ---- Fields ----
    std::unique_ptr<plat::xfile::mesh_data> model;  // null until loaded
    std::vector<gfx::material> materials;           // one per material, ambient = diffuse
    std::vector<gfx::texture*> textures;            // one per material, from the texture cache
    uint32_t material_count = 0;
    gfx::material colour_material;  // drawn for every subset while use_colour is set
    uint8_t reflective = 0;
    uint8_t use_colour = 0;
    uint8_t self_lit = 0;
    uint8_t glow = 0;
    uint8_t opaque = 1;  // cleared when a texture has an alpha kind

    gfx::vertex_buffer* vertex_buffer = nullptr;
    gfx::index_buffer* index_buffer = nullptr;

protected:
    // Frees the model with its materials and textures; the children stay.
    void release_model();
    // After a load: materials, textures, the world scale and the bounds.
    void build_materials();
    // Box and radii from the model's vertices.
    void compute_model_bounds();
    void draw_subset(uint32_t k);

private:
    // Live meshes, so that a device reset reaches all of them.
    mesh* live_prev_ = nullptr;
    mesh* live_next_ = nullptr;
    friend void release_mesh_device_objects();
    friend void restore_mesh_device_objects();
};

// Makes a mesh, owned, attached to parent when one is given; plat::ok, or
// plat::e_fail when allocation fails (*out is then null).
plat::result create_mesh(frame* parent, mesh** out);
plat::result create_mesh_detached(mesh** out);

// Around a device reset: every mesh gives its device buffers back before it,
// and makes them again after it.
void release_mesh_device_objects();
void restore_mesh_device_objects();

// ---- Rules of the drawing, exposed for the tests ----

// Whether a material of diffuse alpha a is drawn in a boat pass (0 draws
// everything; 1 the opaque ones, 2 the translucent ones: alpha above the
// threshold and below 0.75).
bool material_in_pass(float alpha, int32_t pass, float threshold);
// An untextured material of alpha at most 0.9 is drawn as glass.
bool material_is_glass(bool has_texture, float alpha);
// Size factor of a glowing mesh: sqrt(max(0.1, fov x 0.001 x distance)).
float glow_scale(float fov, float camera_distance);
// The model path with which a file is read: the name itself when it exists,
// else its ".xx" namesake (the name is rewritten); false when neither exists.
bool find_model_file(std::string& path);
// Reads a model file into a document; ".xx" files are unscrambled in memory.
bool read_model_document(const std::string& path, plat::xfile::document& doc, std::string& error);
