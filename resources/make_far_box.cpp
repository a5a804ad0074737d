// qx_make_far_box <output.cpp>: writes the far model's box (a binary .x
// model) as a C++ byte array, the program's resource 204.
#include <cstdio>
#include <string>

#include "platform/xfile/xfile.h"
#include "platform/xfile/xmesh.h"

using namespace plat::xfile;

namespace {

// The faces in the order of their materials, each with its outward normal
// and the axes that run right and up in its picture: the pictures are
// rendered looking at the face from outside with an orthographic view 1.05
// units wide, so the unit box spans texture coordinates 0.025 / 1.05 to
// 1.025 / 1.05.
struct face {
    const char* texture;
    vec3 normal, right, up;
};
const face faces[5] = {
    {"fr_1.bmp", {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
    {"bk_1.bmp", {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    {"rt_1.bmp", {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {"lf_1.bmp", {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {"tp_1.bmp", {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
};
constexpr float view_width = 1.05f;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qx_make_far_box <output.cpp>\n");
        return 2;
    }
    mesh_data m;
    m.name = "FarBox";
    for (uint32_t f = 0; f < 5; ++f) {
        const face& fc = faces[f];
        const uint16_t first = static_cast<uint16_t>(m.vertices.size());
        // Corners seen from outside: bottom-left, top-left, top-right,
        // bottom-right; the two triangles run clockwise as seen.
        const float sr[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
        const float su[4] = {-0.5f, 0.5f, 0.5f, -0.5f};
        for (int k = 0; k < 4; ++k) {
            mesh_vertex v;
            v.pos = fc.normal * 0.5f + fc.right * sr[k] + fc.up * su[k];
            v.normal = fc.normal;
            v.u = (sr[k] + view_width * 0.5f) / view_width;
            v.v = (view_width * 0.5f - su[k]) / view_width;
            m.vertices.push_back(v);
        }
        const uint16_t tri[6] = {0, 1, 2, 0, 2, 3};
        for (uint16_t t : tri)
            m.indices.push_back(static_cast<uint16_t>(first + t));
        m.attributes.push_back(f);
        m.attributes.push_back(f);
        mesh_material mat;
        mat.diffuse = {1, 1, 1, 1};
        mat.specular = {0, 0, 0, 1};
        mat.emissive = {0, 0, 0, 1};
        mat.texture = fc.texture;
        m.materials.push_back(mat);
    }
    document doc;
    init_document(doc);
    mesh_to_document(m, doc);
    const std::string bytes = write_document(doc, encoding::binary);

    std::string out = "// Made by qx_make_far_box: the far model's box, resource 204.\n"
                      "#include <cstddef>\n#include <cstdint>\n\n"
                      "extern const uint8_t far_box_model[];\nextern const size_t far_box_model_size;\n"
                      "const uint8_t far_box_model[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            out += "\n   ";
        char b[8];
        std::snprintf(b, sizeof b, " %u,", static_cast<unsigned>(static_cast<uint8_t>(bytes[i])));
        out += b;
    }
    out += "\n};\nconst size_t far_box_model_size = " + std::to_string(bytes.size()) + ";\n";
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "qx_make_far_box: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
