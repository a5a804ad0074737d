#pragma once
// Small .x models written by the tests: triangles with a material each,
// optional texture coordinates, as text; and the scrambled ".xx" form.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/math3d.h"

namespace mesh_models {

struct material {
    float r = 1, g = 1, b = 1, a = 1;
    std::string texture;  // empty: none
    float power = 0;
};

struct triangle {
    vec3 p[3];
    uint32_t material = 0;
    float uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
};

// Two triangles making the quad x0..x1, y0..y1 in the plane z, facing -z
// (clockwise as seen from a viewer on the -z side), with texture
// coordinates 0..1 over the quad (v grows downward).
inline void add_quad(std::vector<triangle>& out, float x0, float y0, float x1, float y1, float z, uint32_t mat) {
    triangle a;
    a.p[0] = {x0, y0, z};
    a.p[1] = {x0, y1, z};
    a.p[2] = {x1, y1, z};
    a.uv[0][0] = 0, a.uv[0][1] = 1, a.uv[1][0] = 0, a.uv[1][1] = 0, a.uv[2][0] = 1, a.uv[2][1] = 0;
    a.material = mat;
    triangle b;
    b.p[0] = {x0, y0, z};
    b.p[1] = {x1, y1, z};
    b.p[2] = {x1, y0, z};
    b.uv[0][0] = 0, b.uv[0][1] = 1, b.uv[1][0] = 1, b.uv[1][1] = 0, b.uv[2][0] = 1, b.uv[2][1] = 1;
    b.material = mat;
    out.push_back(a);
    out.push_back(b);
}

inline std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6f", static_cast<double>(v));
    return b;
}

// The body of a Mesh object (no header): every triangle with its own three
// vertices.
inline std::string mesh_object(const std::string& name, const std::vector<triangle>& tris,
                               const std::vector<material>& mats, bool texcoords = true) {
    std::string s = "Mesh " + name + " {\n " + std::to_string(tris.size() * 3) + ";\n";
    for (size_t i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const vec3& p = tris[i].p[k];
            s += " " + num(p.x) + ";" + num(p.y) + ";" + num(p.z) + ";";
            s += (i + 1 == tris.size() && k == 2) ? ";\n" : ",\n";
        }
    s += " " + std::to_string(tris.size()) + ";\n";
    for (size_t i = 0; i < tris.size(); ++i) {
        s += " 3;" + std::to_string(i * 3) + "," + std::to_string(i * 3 + 1) + "," + std::to_string(i * 3 + 2) + ";";
        s += (i + 1 == tris.size()) ? ";\n" : ",\n";
    }
    if (texcoords) {
        s += " MeshTextureCoords {\n  " + std::to_string(tris.size() * 3) + ";\n";
        for (size_t i = 0; i < tris.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                s += "  " + num(tris[i].uv[k][0]) + ";" + num(tris[i].uv[k][1]) + ";";
                s += (i + 1 == tris.size() && k == 2) ? ";\n" : ",\n";
            }
        s += " }\n";
    }
    if (!mats.empty()) {
        s += " MeshMaterialList {\n  " + std::to_string(mats.size()) + ";\n  " + std::to_string(tris.size()) + ";\n";
        for (size_t i = 0; i < tris.size(); ++i) {
            s += "  " + std::to_string(tris[i].material);
            s += (i + 1 == tris.size()) ? ";;\n" : ",\n";
        }
        for (const material& m : mats) {
            s += "  Material {\n   " + num(m.r) + ";" + num(m.g) + ";" + num(m.b) + ";" + num(m.a) + ";;\n   " +
                 num(m.power) + ";\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n";
            if (!m.texture.empty())
                s += "   TextureFilename { \"" + m.texture + "\"; }\n";
            s += "  }\n";
        }
        s += " }\n";
    }
    s += "}\n";
    return s;
}

inline std::string x_file(const std::string& body) { return "xof 0303txt 0032\n" + body; }

inline std::string model_file(const std::vector<triangle>& tris, const std::vector<material>& mats,
                              bool texcoords = true) {
    return x_file(mesh_object("Model", tris, mats, texcoords));
}

// The ".xx" form: byte i is stored as (byte + i) mod 256.
inline std::string scramble(const std::string& plain) {
    std::string s = plain;
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(static_cast<uint8_t>(s[i]) + static_cast<uint8_t>(i & 0xFF));
    return s;
}

}  // namespace mesh_models
