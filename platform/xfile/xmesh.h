#pragma once
// A model's mesh built from a .x Mesh object, on the CPU: the drawing code
// uploads it, the hit tests read it. Building follows what the mesh loader
// of the original program relied on:
// - polygons are triangulated as fans (0, i, i + 1);
// - a file position used with different normals becomes several vertices;
// - one material (colour, power, specular, emissive, texture file) per
//   subset; faces sorted by material (stable), with an attribute table;
// - unused vertices dropped; vertices numbered in the order the sorted
//   faces first use them;
// - face adjacency over shared positions;
// - normals averaged from the faces when the file has none;
// - vertices of 32 bytes (position, normal, one texture coordinate: vertex
//   format 0x112) and 16-bit indices, so at most 65535 vertices.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math3d.h"
#include "platform/xfile/xfile.h"

namespace plat::xfile {

constexpr uint32_t fvf_position_normal_tex1 = 0x112;
constexpr uint32_t no_adjacent_face = 0xFFFFFFFFu;

struct mesh_vertex {
    vec3 pos;
    vec3 normal;
    float u = 0, v = 0;
};
static_assert(sizeof(mesh_vertex) == 32, "vertex layout 0x112 is 32 bytes");

struct colour4 {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const colour4&) const = default;
};

struct mesh_material {
    colour4 diffuse;   // the file's face colour
    float power = 0;
    colour4 specular;  // alpha 1
    colour4 emissive;  // alpha 1
    std::string texture;  // texture file name as written in the file, or empty
    bool operator==(const mesh_material&) const = default;
};

struct attribute_range {
    uint32_t attrib = 0;
    uint32_t face_start = 0, face_count = 0;
    uint32_t vertex_start = 0, vertex_count = 0;
};

struct mesh_data {
    std::string name;
    std::vector<mesh_vertex> vertices;
    std::vector<uint16_t> indices;     // three per face
    std::vector<uint32_t> attributes;  // material index per face
    std::vector<uint32_t> adjacency;   // three per face: the face across each edge
    // Per vertex, the first vertex at the same file position (vertices split
    // for their normals share one); adjacency is found over these. Saved as
    // VertexDuplicationIndices so that a reloaded mesh keeps its adjacency.
    std::vector<uint32_t> point_reps;
    std::vector<mesh_material> materials;
    std::vector<attribute_range> attribute_table;
    bool file_normals = false;    // normals came from the file (else computed)
    bool file_texcoords = false;
    vec3 box_min, box_max;
    vec3 sphere_centre;
    float sphere_radius = 0;

    uint32_t face_count() const { return static_cast<uint32_t>(indices.size() / 3); }
};

// Builds a mesh from a Mesh data object of doc. False with a message when the
// object is malformed (counts or indices out of range) or too large.
bool build_mesh(const document& doc, const object& mesh_obj, mesh_data& out, std::string& error);

// The first Mesh object of a file, searched depth first through Frames.
const object* find_first_mesh(const document& doc);

// Puts a mesh into doc as a top-level Mesh object with its normals, texture
// coordinates and material list (materials with their texture file names).
void mesh_to_document(const mesh_data& m, document& doc);

// Saves one mesh as a binary .x file (written atomically).
bool save_mesh(std::string_view path, const mesh_data& m);

// Recomputes the box and the bounding sphere from the vertices.
void compute_bounds(mesh_data& m);

}  // namespace plat::xfile
