/*
 * Checks how build_mesh turns a parsed Mesh object into mesh_data ready for drawing. Corners are
 * split where file normals differ, polygons become triangle fans, and faces are grouped by
 * material into an attribute table. Normals, adjacency, point representatives and bounds are also
 * derived and checked. Meshes come from fixtures, from short text bodies, or from values pushed
 * straight into a document, and malformed ones must fail with a message rather than build.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/xfile_test_util.h"

using namespace xtest;

namespace {

// Parses the text after the text-format header and returns the mesh that mesh_of builds from the
// document.
mesh_data build_text(const std::string& text) {
    return mesh_of(read_ok("xof 0303txt 0032\n" + text));
}

// Returns true if reading fails, no Mesh is found, or build_mesh fails. err then holds the
// reader's or the builder's message, except when no Mesh is found, which adds no message of its
// own.
bool build_fails(const std::string& text, std::string& err) {
    document d;
    if (!read_document("xof 0303txt 0032\n" + text, d, err)) return true;
    const object* o = find_first_mesh(d);
    if (!o) return true;
    mesh_data m;
    return !build_mesh(d, *o, m, err);
}

// Returns the unit normal of triangle f from its three indexed corners: the cross product of edges
// b - a and c - a divided by its length. The corners must not be collinear, or the length is zero.
vec3 face_normal(const mesh_data& m, uint32_t f) {
    const vec3& a = m.vertices[m.indices[f * 3]].pos;
    const vec3& b = m.vertices[m.indices[f * 3 + 1]].pos;
    const vec3& c = m.vertices[m.indices[f * 3 + 2]].pos;
    vec3 e1 = b - a, e2 = c - a;
    vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return n / l;
}

}  // namespace

TEST(XfileMesh, CubeSplitsCornersByNormal) {
    mesh_data m = mesh_of(read_ok(fixture("cube.x")));
    EXPECT_EQ(m.name, "Cube");
    EXPECT_TRUE(m.file_normals);
    EXPECT_TRUE(m.file_texcoords);
    // Eight corners, each used by three sides with three normals: 24 vertices.
    ASSERT_EQ(m.vertices.size(), 24u);
    ASSERT_EQ(m.face_count(), 12u);
    for (uint32_t f = 0; f < 12; ++f) {
        vec3 n = face_normal(m, f);
        for (int k = 0; k < 3; ++k) {
            const mesh_vertex& v = m.vertices[m.indices[f * 3 + static_cast<size_t>(k)]];
            // The exact comparison holds for an axis-aligned cube: edges such as (0,0,2) and
            // (2,0,2) give the cross product (0,4,0), and dividing by its length 4 leaves exactly
            // (0,1,0).
            EXPECT_EQ(v.normal, n) << "face " << f;  // the file's normal is the outward face normal
        }
    }
    // Texture coordinates follow the position (corner 7 = (1, 1, 1) has 0.75, 0.25).
    int seen = 0;
    for (const mesh_vertex& v : m.vertices)
        if (v.pos == vec3(1, 1, 1)) {
            EXPECT_EQ(v.u, 0.75f);
            EXPECT_EQ(v.v, 0.25f);
            ++seen;
        }
    // Corner (1,1,1) is split into three vertices, one per side normal, and each copy keeps the
    // same texture coordinates.
    EXPECT_EQ(seen, 3);
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].diffuse, (colour4{0.8f, 0.6f, 0.4f, 1.0f}));
    EXPECT_EQ(m.materials[0].power, 20.0f);
    EXPECT_EQ(m.materials[0].specular, (colour4{0.2f, 0.2f, 0.2f, 1.0f}));
    EXPECT_EQ(m.materials[0].texture, "cube.bmp");
    ASSERT_EQ(m.attribute_table.size(), 1u);
    EXPECT_EQ(m.attribute_table[0].face_count, 12u);
    // One material covers all twelve faces, so the single table entry spans every face and all 24
    // vertices.
    EXPECT_EQ(m.attribute_table[0].vertex_count, 24u);
    // A closed surface: every edge has a face on its other side, even across
    // the split vertices.
    for (uint32_t a : m.adjacency) EXPECT_NE(a, no_adjacent_face);
    // point_reps maps each vertex to a vertex with the same position. Eight positions give eight
    // vertices that map to themselves.
    ASSERT_EQ(m.point_reps.size(), 24u);
    size_t distinct = 0;
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(m.vertices[m.point_reps[i]].pos, m.vertices[i].pos);
        if (m.point_reps[i] == i) ++distinct;
    }
    EXPECT_EQ(distinct, 8u);
    EXPECT_EQ(m.box_min, vec3(-1, -1, -1));
    EXPECT_EQ(m.box_max, vec3(1, 1, 1));
    // The sphere is centred at the origin and reaches corner (1,1,1), so its radius is sqrt(1 + 1
    // + 1).
    EXPECT_NEAR(m.sphere_radius, std::sqrt(3.0f), 1e-6);
    EXPECT_NEAR(m.sphere_centre.x, 0.0f, 1e-6);
}

TEST(XfileMesh, HullSortsFacesByMaterialAndTriangulatesFans) {
    mesh_data m = mesh_of(read_ok(fixture("hull.x")));
    // Faces: pentagon (deck, 3 triangles), triangles and quads of paint, one glass triangle.
    ASSERT_EQ(m.face_count(), 10u);
    // Faces come out grouped by material index, 0 then 1 then 2, and each table entry gives the
    // start and the count of one group.
    EXPECT_EQ(m.attributes, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 1, 1, 1, 2}));
    ASSERT_EQ(m.attribute_table.size(), 3u);
    EXPECT_EQ(m.attribute_table[0].face_start, 0u);
    EXPECT_EQ(m.attribute_table[0].face_count, 6u);
    EXPECT_EQ(m.attribute_table[1].attrib, 1u);
    EXPECT_EQ(m.attribute_table[1].face_start, 6u);
    EXPECT_EQ(m.attribute_table[1].face_count, 3u);
    EXPECT_EQ(m.attribute_table[2].attrib, 2u);
    EXPECT_EQ(m.attribute_table[2].face_count, 1u);
    // No normals in the file: positions are not split, vertices are numbered
    // by first use in the sorted faces (file face 1 = 1, 0, 5 comes first).
    ASSERT_EQ(m.vertices.size(), 7u);
    EXPECT_EQ(m.vertices[0].pos, vec3(1, 1, 0));
    EXPECT_EQ(m.vertices[1].pos, vec3(0, 1, 2));
    EXPECT_EQ(m.vertices[2].pos, vec3(0, 0, 1.5f));
    // The deck pentagon 0,1,2,3,4 as a fan: (0,1,2) (0,2,3) (0,3,4).
    auto pos = [&](uint32_t f, int k) { return m.vertices[m.indices[f * 3 + static_cast<size_t>(k)]].pos; };
    EXPECT_EQ(pos(6, 0), vec3(0, 1, 2));
    EXPECT_EQ(pos(6, 1), vec3(1, 1, 0));
    EXPECT_EQ(pos(6, 2), vec3(1, 1, -2));
    EXPECT_EQ(pos(8, 0), vec3(0, 1, 2));
    EXPECT_EQ(pos(8, 1), vec3(-1, 1, -2));
    EXPECT_EQ(pos(8, 2), vec3(-1, 1, 0));
    ASSERT_EQ(m.materials.size(), 3u);
    EXPECT_EQ(m.materials[1].texture, "deck.bmp");
    EXPECT_EQ(m.materials[2].diffuse.a, 0.4f);  // the translucent window
    EXPECT_TRUE(m.materials[0].texture.empty());
    EXPECT_FALSE(m.file_normals);
    // Without file normals the builder computes them, and each one must come out unit length.
    for (const mesh_vertex& v : m.vertices)
        EXPECT_NEAR(v.normal.x * v.normal.x + v.normal.y * v.normal.y + v.normal.z * v.normal.z, 1.0f, 1e-5);
}

TEST(XfileMesh, NormalsComputedFromFacesWhenTheFileHasNone) {
    // A flat square of two triangles wound clockwise seen from above, and a
    // ridge whose shared edge gets the average of its two sides.
    mesh_data flat = build_text("Mesh { 4; 0;0;0;, 0;0;1;, 1;0;1;, 1;0;0;; 2; 3;0,1,2;, 3;0,2,3;; }");
    // Adjacency holds three entries per face, one for each edge from corner k to k+1. Face 0's
    // edges are 0-1, 1-2 and 2-0, so its entry 2 names face 1. Face 1's edges are 0-2, 2-3 and
    // 3-0, so its entry 0, the fourth value, names face 0.
    ASSERT_EQ(flat.vertices.size(), 4u);
    // Face 0 run through the normal formula: a = (0,0,0), b = (0,0,1) and c = (1,0,1) give edges
    // (0,0,1) and (1,0,1). Their cross product is (0,1,0), so every normal points up.
    for (const mesh_vertex& v : flat.vertices) EXPECT_EQ(v.normal, vec3(0, 1, 0));
    // Face 0's edge 2-0 borders face 1's edge 0-2; the square's rim borders nothing.
    EXPECT_EQ(flat.adjacency, (std::vector<uint32_t>{no_adjacent_face, no_adjacent_face, 1, 0, no_adjacent_face,
                                                     no_adjacent_face}));

    // Face 0 gives the cross product (1,1,0) and face 1 gives (-1,1,0). At shared vertices 0 and 1
    // the two sides combine to a vertical vector, and the check for y = 1 shows it is scaled back
    // to unit length.
    mesh_data ridge = build_text(
        "Mesh { 4; 0;1;0;, 0;1;1;, 1;0;0;, -1;0;0;; 2; 3;0,1,2;, 3;1,0,3;; }");
    ASSERT_EQ(ridge.vertices.size(), 4u);
    for (const mesh_vertex& v : ridge.vertices) {
        if (v.pos.x == 0) {
            EXPECT_NEAR(v.normal.x, 0.0f, 1e-6);
            EXPECT_NEAR(v.normal.y, 1.0f, 1e-6);  // (1,1,0)/sqrt2 and (-1,1,0)/sqrt2 averaged
        } else {
            // Vertices 2 and 3 each belong to one face only, so their normals are (1,1,0)/sqrt2
            // and (-1,1,0)/sqrt2.
            EXPECT_NEAR(v.normal.y, std::sqrt(0.5f), 1e-6);
            EXPECT_NEAR(std::fabs(v.normal.x), std::sqrt(0.5f), 1e-6);
        }
    }
}

TEST(XfileMesh, ShortMaterialIndexListRepeatsItsLastEntry) {
    // Three faces but only two material indices, 1 and 0, and three Material objects for a
    // declared count of two.
    mesh_data m = build_text(R"(Mesh {
 4; 0;0;0;, 0;0;1;, 1;0;1;, 1;0;0;;
 3; 3;0,1,2;, 3;0,2,3;, 3;0,3,1;;
 MeshMaterialList { 2; 2; 1, 0;;
  Material A { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }
  Material B { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }
  Material C { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }
 }
})");
    // Faces 0, 1, 2 take 1, 0, 0; a third material beyond the count is ignored.
    EXPECT_EQ(m.attributes, (std::vector<uint32_t>{0, 0, 1}));
    ASSERT_EQ(m.materials.size(), 2u);
    // materials[1] is B, the one whose diffuse green is 1.
    EXPECT_EQ(m.materials[1].diffuse.g, 1.0f);
}

TEST(XfileMesh, MeshWithoutMaterialListHasNoMaterials) {
    // With no MeshMaterialList every face gets attribute 0, and one table entry still covers all
    // faces.
    mesh_data m = build_text("Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; }");
    EXPECT_TRUE(m.materials.empty());
    EXPECT_EQ(m.attributes, (std::vector<uint32_t>{0}));
    EXPECT_EQ(m.attribute_table.size(), 1u);
}

TEST(XfileMesh, SixteenBitIndicesLimitTheVertexCount) {
    // Triangles sharing no corners: 3 x n vertices.
    auto make = [](uint32_t tris) {
        document d;
        init_document(d);
        object& o = add_object(d, "Mesh", "Big", nullptr);
        push_int(o, tris * 3);
        for (uint32_t i = 0; i < tris * 3; ++i) {
            push_real(o, static_cast<float>(i));
            push_real(o, static_cast<float>(i % 7));
            push_real(o, 0);
        }
        push_int(o, tris);
        for (uint32_t t = 0; t < tris; ++t) {
            push_int(o, 3);
            for (uint32_t k = 0; k < 3; ++k) push_int(o, t * 3 + k);
        }
        return d;
    };
    // 21845 × 3 = 65535 vertices, the largest count 16-bit indices allow here, so the last index
    // is 65534.
    document ok = make(21845);  // 65535 vertices
    mesh_data m;
    std::string err;
    EXPECT_TRUE(build_mesh(ok, ok.at(0), m, err)) << err;
    EXPECT_EQ(m.vertices.size(), 65535u);
    EXPECT_EQ(m.indices.back(), 65534u);
    // 21846 × 3 = 65538 vertices, three over the limit, so build_mesh must fail with a message
    // naming 65535.
    document big = make(21846);  // 65538 vertices
    EXPECT_FALSE(build_mesh(big, big.at(0), m, err));
    EXPECT_NE(err.find("65535"), std::string::npos) << err;
}

TEST(XfileMesh, MalformedMeshesFailCleanly) {
    // Every case must fail, whether at reading or at building, and leave a message. build_fails
    // returns true for a failure at either stage.
    struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"face index out of range", "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,3;; }"},
        {"fewer vertices than declared", "Mesh { 4; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; }"},
        {"fewer faces than declared", "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 2; 3;0,1,2;; }"},
        {"face of two vertices", "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 2;0,1;; }"},
        {"no faces", "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 0;; }"},
        {"huge vertex count", "Mesh { 4000000000; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; }"},
        {"huge face size", "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 4000000000;0,1,2;; }"},
        {"normal index out of range",
         "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;1;0;; 1; 3;0,0,1;; } }"},
        {"normal faces differ from faces",
         "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;1;0;; 2; 3;0,0,0;, 3;0,0,0;; } }"},
        {"normal face of another size",
         "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;1;0;; 1; 4;0,0,0,0;; } }"},
        {"texture coordinates short",
         "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } }"},
        {"material index out of range",
         "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 1;; "
         "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }"},
        {"fewer materials than declared",
         "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 2; 1; 1;; "
         "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }"},
        {"huge material index count",
         "Mesh { 3; 0;0;0;, 0;0;1;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 4000000000; 0;; } }"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_TRUE(build_fails(c.text, err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
    }
}
