/*
 * Reads .x documents and checks the trees the reader builds. It covers the text, binary and
 * MSZIP-compressed encodings, template declarations, references, headers and errors. Binary input
 * is built here byte by byte through bin_file and compared with an equivalent text. It is also
 * compared with what write_document produces from that text. The helpers from xfile_test_util.h
 * supply fixtures, a compressor and the tree and mesh comparisons.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/xfile_test_util.h"

using namespace xtest;

namespace {

// A binary .x file assembled token by token, as the format lays it out.
struct bin_file {
    // The 16-byte header: magic, version, "bin " format and the float width. The Headers test
    // shows that "0032" gives 32-bit floats.
    std::string s = "xof 0303bin 0032";
    // Each builder returns *this, so one file can be written as a single chain of calls in file
    // order.
    bin_file& tok(uint16_t t) {
        put16(s, t);
        return *this;
    }
    // A name is its token, a 32-bit byte count, then the bytes with no terminator.
    bin_file& name(const std::string& n) {
        put16(s, 1);
        put32(s, static_cast<uint32_t>(n.size()));
        s += n;
        return *this;
    }
    // Laid out like a name, followed by one more token.
    bin_file& str(const std::string& n) {
        put16(s, 2);
        put32(s, static_cast<uint32_t>(n.size()));
        s += n;
        put16(s, 20);
        return *this;
    }
    // A whole run of integers goes in one token with a count, so a single call can hold values of
    // several members, as the Mesh below does.
    bin_file& ints(std::initializer_list<uint32_t> v) {
        put16(s, 6);
        put32(s, static_cast<uint32_t>(v.size()));
        for (uint32_t x : v) put32(s, x);
        return *this;
    }
    bin_file& floats(std::initializer_list<float> v) {
        put16(s, 7);
        put32(s, static_cast<uint32_t>(v.size()));
        // memcpy takes the float's bit pattern without conversion, so 1.5f is stored exactly as
        // the reader will decode it.
        for (float x : v) {
            uint32_t b;
            std::memcpy(&b, &x, 4);
            put32(s, b);
        }
        return *this;
    }
    bin_file& id(const char* text) {
        guid g;
        // parse_guid accepts pair_guid without angle brackets. GuidTextRoundTrips shows it also
        // accepts them.
        EXPECT_TRUE(parse_guid(text, g));
        put16(s, 5);
        put32(s, g.d1);
        put16(s, g.d2);
        put16(s, g.d3);
        // The eight trailing bytes go out raw, in array order.
        s.append(reinterpret_cast<const char*>(g.d4), 8);
        return *this;
    }
};

const char* pair_guid = "0A6E2F10-5B3C-4D8E-9F01-23456789ABCD";

std::string hand_built_binary() {
    bin_file b;
    // template Pair { <id> DWORD n; array FLOAT v[n]; STRING label; [...] }
    b.tok(31).name("Pair").tok(10).id(pair_guid);
    b.tok(41).name("n").tok(20);
    b.tok(52).tok(42).name("v").tok(14).name("n").tok(15).tok(20);
    b.tok(49).name("label").tok(20);
    b.tok(14).tok(18).tok(18).tok(18).tok(15);
    b.tok(11);
    // Pair P1 { 2; 1.5, -2; "hi"; Pair { 0; ""; } }
    b.name("Pair").name("P1").tok(10).ints({2}).floats({1.5f, -2.0f}).str("hi");
    // The nested Pair has n = 0, so no float list is written: the count is followed directly by
    // the empty string. The text writes this as "0;;".
    b.name("Pair").tok(10).ints({0}).str("").tok(11);
    b.tok(11);
    // Mesh Tri { ... { P1 } }
    b.name("Mesh").name("Tri").tok(10).ints({3}).floats({0, 0, 0, 0, 1, 0, 1, 0, 0}).ints({1, 3, 0, 1, 2});
    // A name inside braces is a reference to P1, not a new object.
    b.tok(10).name("P1").tok(11);
    b.tok(11);
    return b.s;
}

// The same document as hand_built_binary, in text form. Both must read to equal trees.
const char* hand_built_text = R"(xof 0303txt 0032
template Pair {
 <0A6E2F10-5B3C-4D8E-9F01-23456789ABCD>
 DWORD n;
 array FLOAT v[n];
 STRING label;
 [...]
}
Pair P1 { 2; 1.5, -2; "hi"; Pair { 0;; ""; } }
Mesh Tri {
 3; 0;0;0;, 0;1;0;, 1;0;0;;
 1; 3;0,1,2;;
 { P1 }
}
)";

}  // namespace

TEST(XfileRead, WalksTheCubeAsTheLoadersDo) {
    document d = read_ok(fixture("cube.x"));
    EXPECT_EQ(d.format, encoding::text);
    EXPECT_FALSE(d.compressed);
    ASSERT_EQ(d.top.size(), 2u);
    const object& mat = d.at(d.top[0]);
    const object& mesh = d.at(d.top[1]);
    EXPECT_EQ(mat.type, "Material");
    EXPECT_EQ(mat.name, "CubeMat");
    // 11 values: a 4-value colour, 1 power, then two 3-value colours. This is the same layout as
    // the Material lines in ReferencesByNameAndByIdentifier.
    EXPECT_EQ(mat.values.size(), 11u);
    ASSERT_EQ(mat.children.size(), 1u);
    // data_cursor reads an object's values in order. Here it reads the material's one child.
    data_cursor tc(d.target(mat.children[0]));
    std::string tex;
    ASSERT_TRUE(tc.str(tex));
    EXPECT_EQ(tex, "cube.bmp");

    EXPECT_EQ(mesh.type, "Mesh");
    EXPECT_EQ(mesh.name, "Cube");
    // The mesh has 1 vertex count, 8 × 3 = 24 coordinates and 1 face count. Then come 6 faces of 5
    // values each: a count plus four indices.
    EXPECT_EQ(mesh.values.size(), 1u + 24 + 1 + 6 * 5);
    ASSERT_EQ(mesh.children.size(), 3u);
    EXPECT_EQ(d.target(mesh.children[0]).type, "MeshNormals");
    EXPECT_EQ(d.target(mesh.children[1]).type, "MeshTextureCoords");
    const object& list = d.target(mesh.children[2]);
    EXPECT_EQ(list.type, "MeshMaterialList");
    ASSERT_EQ(list.children.size(), 1u);
    EXPECT_TRUE(list.children[0].reference);
    // Pointer equality shows the reference resolves to the very object at top[0], not to a copy.
    EXPECT_EQ(&d.target(list.children[0]), &mat);

    // The cursor starts at the first value: the vertex count 8, then the first coordinate of the
    // first vertex.
    data_cursor c(mesh);
    uint32_t n = 0;
    float x = 0;
    ASSERT_TRUE(c.u32(n));
    EXPECT_EQ(n, 8u);
    ASSERT_TRUE(c.f32(x));
    EXPECT_EQ(x, -1.0f);
    EXPECT_FALSE(c.str(tex));  // a number is not a string
}

TEST(XfileRead, TextBinaryAndCompressedGiveTheSameTree) {
    for (const char* name : {"cube.x", "hull.x", "hierarchy.x"}) {
        SCOPED_TRACE(name);
        std::string text = fixture(name);
        document t = read_ok(text);
        // The binary form comes from the writer, so this test also covers writer output that the
        // reader must accept.
        std::string binary = write_document(t, encoding::binary);
        ASSERT_EQ(binary.substr(0, 16), "xof 0303bin 0032");
        struct variant {
            std::string bytes;
            encoding enc;
            bool compressed;
        } variants[] = {
            {binary, encoding::binary, false},
            {compress_mszip(text), encoding::text, true},
            {compress_mszip(binary), encoding::binary, true},
            {compress_mszip(text, 100), encoding::text, true},  // many blocks sharing history
            {compress_mszip(binary, 77), encoding::binary, true},
        };
        mesh_data tm = mesh_of(t);
        for (const variant& v : variants) {
            document o = read_ok(v.bytes);
            EXPECT_EQ(o.format, v.enc);
            EXPECT_EQ(o.compressed, v.compressed);
            expect_same_tree(t, o);
            // The built mesh is compared too, because it reads values through the template layout
            // rather than the raw tree.
            expect_same_mesh(tm, mesh_of(o));
        }
    }
}

TEST(XfileRead, HandBuiltBinaryMatchesItsText) {
    document b = read_ok(hand_built_binary());
    document t = read_ok(hand_built_text);
    expect_same_tree(t, b);
    for (const document* d : {&b, &t}) {
        // find_template returns a negative index when the name is unknown.
        int ti = d->find_template("Pair");
        ASSERT_GE(ti, 0);
        const template_decl& p = d->templates[static_cast<size_t>(ti)];
        EXPECT_FALSE(p.builtin);
        // format_guid writes uppercase hex without brackets, so it matches pair_guid as written.
        EXPECT_EQ(format_guid(p.id), pair_guid);
        ASSERT_EQ(p.members.size(), 3u);
        EXPECT_EQ(p.members[1].type, prim::float_);
        ASSERT_EQ(p.members[1].dims.size(), 1u);
        // The array's single dimension names member 0, so the length of v is taken from the value
        // of n.
        EXPECT_EQ(p.members[1].dims[0].member, 0);
        EXPECT_EQ(p.members[2].type, prim::lpstr);
        EXPECT_EQ(p.kind, restriction::open);
        const object& p1 = d->at(d->top[0]);
        // The 4 values are n, the two floats, and the string. A string value holds an index into
        // strings.
        ASSERT_EQ(p1.values.size(), 4u);
        EXPECT_EQ(p1.values[2].num, -2.0);
        EXPECT_EQ(p1.strings[0], "hi");
        // The nested Pair is the one child. The reference in Mesh Tri belongs to the mesh, not to
        // P1.
        ASSERT_EQ(p1.children.size(), 1u);
        const object& mesh = d->at(d->top[1]);
        ASSERT_EQ(mesh.children.size(), 1u);
        EXPECT_EQ(&d->target(mesh.children[0]), &p1);
    }
    // The writer lays the text's tree out token for token as built by hand.
    EXPECT_EQ(write_document(t, encoding::binary), hand_built_binary());
    mesh_data m = mesh_of(b);
    EXPECT_EQ(m.vertices.size(), 3u);
    // The face list {3; 0, 1, 2} yields the indices 0, 1, 2 as 16-bit values.
    EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 1, 2}));
}

TEST(XfileRead, Headers) {
    const std::string body = "Header { 1; 0; 1; }\n";
    struct {
        const char* header;
        bool ok;
        uint32_t float_bits;
    } cases[] = {
        {"xof 0303txt 0032", true, 32}, {"xof 0302txt 0064", true, 64}, {"xof 0303TXT 0032", false, 0},
        {"xof 0303txt 0016", false, 0}, {"xof 03a3txt 0032", false, 0}, {"xog 0303txt 0032", false, 0},
        {"xof 0303zip 0032", false, 0},
    };
    for (const auto& c : cases) {
        document d;
        std::string err;
        EXPECT_EQ(read_document(std::string(c.header) + "\n" + body, d, err), c.ok) << c.header;
        if (c.ok) {
            EXPECT_EQ(d.float_bits, c.float_bits);
            ASSERT_EQ(d.top.size(), 1u);
            // Header { 1; 0; 1; } holds 3 values.
            EXPECT_EQ(d.at(d.top[0]).values.size(), 3u);
        } else {
            EXPECT_FALSE(err.empty());
        }
    }
    document d;
    std::string err;
    // An input too short for a full header fails, and so does an empty input.
    EXPECT_FALSE(read_document("xof 0303txt", d, err));
    EXPECT_FALSE(read_document("", d, err));
}

TEST(XfileRead, Float64BinaryLists) {
    // The "0064" header makes float lists carry 8-byte doubles.
    std::string s = "xof 0303bin 0064";
    // A name token of 6 bytes, "Vector", then an opening brace and a float list of 3 entries.
    put16(s, 1);
    put32(s, 6);
    s += "Vector";
    put16(s, 10);
    put16(s, 7);
    put32(s, 3);
    for (double v : {0.5, -1.25, 3.0}) {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        // Each double goes out as its low 32-bit word, then its high word, giving its 8 bytes in
        // little-endian order.
        put32(s, static_cast<uint32_t>(b));
        put32(s, static_cast<uint32_t>(b >> 32));
    }
    put16(s, 11);
    document d = read_ok(s);
    ASSERT_EQ(d.top.size(), 1u);
    const object& o = d.at(d.top[0]);
    ASSERT_EQ(o.values.size(), 3u);
    // -1.25 is exact in binary, so an exact comparison shows the double was read without narrowing
    // to float.
    EXPECT_EQ(o.values[1].num, -1.25);
}

TEST(XfileRead, CommentsLineEndsAndSeparatorsDoNotChangeTheTree) {
    std::string text = fixture("hull.x");
    std::string crlf;
    for (char c : text) {
        // Every LF becomes CRLF. The tree must not change, so the reader must treat the CR as
        // whitespace.
        if (c == '\n') crlf += "\r\n";
        else crlf += c;
    }
    std::string commented = text;
    // The inserted comments hold braces, a semicolon and an unmatched quote. The tree only stays
    // the same if the reader skips each comment up to the end of its line. Both "//" and "#" start
    // a comment.
    commented.insert(commented.find("Mesh Hull"), "// a comment { with braces }\n# and another ; \"quote\n");
    document a = read_ok(text);
    expect_same_tree(a, read_ok(crlf));
    expect_same_tree(a, read_ok(commented));
    // Values may be separated by commas or semicolons alike.
    document v1 = read_ok("xof 0303txt 0032\nVector { 1.0; 2.0; 3.0; }");
    document v2 = read_ok("xof 0303txt 0032\nVector { 1.0, 2.0, 3.0 }");
    expect_same_tree(v1, v2);
}

TEST(XfileRead, ReferencesByNameAndByIdentifier) {
    document d = read_ok(R"(xof 0303txt 0032
Material Red { <11111111-2222-3333-4444-555555555555> 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }
Material Red2 { <11111111-2222-3333-4444-666666666666> 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }
Frame F {
 { <11111111-2222-3333-4444-666666666666> }
 { Red }
 { Red <11111111-2222-3333-4444-555555555555> }
}
)");
    // top[2] is Frame F, after the two materials.
    const object& f = d.at(d.top[2]);
    ASSERT_EQ(f.children.size(), 3u);
    // The identifier alone selects Red2. The name alone selects Red. A name together with Red's
    // identifier also selects Red.
    EXPECT_EQ(d.target(f.children[0]).name, "Red2");
    EXPECT_EQ(d.target(f.children[1]).name, "Red");
    EXPECT_EQ(d.target(f.children[2]).name, "Red");
    // Written back, the references name the same objects.
    for (encoding e : {encoding::binary, encoding::text}) {
        document back = read_ok(write_document(d, e));
        expect_same_tree(d, back);
        // Red's identifier must survive writing in both encodings, or a later reference by
        // identifier alone would find nothing.
        EXPECT_TRUE(back.at(back.top[0]).has_guid);
    }
    // An unnamed object referred to by its identifier alone.
    document u = read_ok(R"(xof 0303txt 0032
Material { <11111111-2222-3333-4444-777777777777> 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }
Frame F { { <11111111-2222-3333-4444-777777777777> } }
)");
    for (encoding e : {encoding::binary, encoding::text}) {
        document back = read_ok(write_document(u, e));
        const object& f2 = back.at(back.top[1]);
        ASSERT_EQ(f2.children.size(), 1u);
        // Material has no name, so the reference in the written file can only resolve through the
        // identifier.
        EXPECT_EQ(&back.target(f2.children[0]), &back.at(back.top[0]));
    }
}

TEST(XfileRead, ErrorsNameTheLine) {
    document d;
    std::string err;
    EXPECT_FALSE(read_document("xof 0303txt 0032\n\nVector {\n 1.0; 2.0; oops; }\n", d, err));
    EXPECT_NE(err.find("line 4"), std::string::npos) << err;
    // A failed read leaves no objects behind in d.
    EXPECT_TRUE(d.objects.empty());
}

TEST(XfileRead, GuidTextRoundTrips) {
    guid g;
    // Lowercase hex and surrounding angle brackets are both accepted.
    ASSERT_TRUE(parse_guid("<3D82AB44-62DA-11cf-AB39-0020AF71E433>", g));
    EXPECT_EQ(g.d1, 0x3D82AB44u);
    EXPECT_EQ(g.d3, 0x11cfu);
    // d4 holds the last eight bytes in text order, so d4[7] is the final pair of digits, 33.
    EXPECT_EQ(g.d4[7], 0x33u);
    // Formatting drops the brackets and uppercases, so "11cf" comes back as "11CF".
    EXPECT_EQ(format_guid(g), "3D82AB44-62DA-11CF-AB39-0020AF71E433");
    // These three fail: one digit short, a wrong separator, and a non-hex final character.
    EXPECT_FALSE(parse_guid("3D82AB44-62DA-11cf-AB39-0020AF71E43", g));
    EXPECT_FALSE(parse_guid("3D82AB44x62DA-11cf-AB39-0020AF71E433", g));
    EXPECT_FALSE(parse_guid("3D82AB44-62DA-11cf-AB39-0020AF71E43g", g));
}

TEST(XfileRead, BuiltInTemplatesAreKnown) {
    document d;
    // init_document fills in the built-in templates, with no file read.
    init_document(d);
    for (const char* n : {"Header", "Vector", "Coords2d", "Matrix4x4", "ColorRGBA", "ColorRGB", "IndexedColor", "Boolean",
                          "Boolean2d", "MaterialWrap", "TextureFilename", "Material", "MeshFace", "MeshFaceWraps",
                          "MeshTextureCoords", "MeshMaterialList", "MeshNormals", "MeshVertexColors", "Mesh",
                          "FrameTransformMatrix", "Frame", "FloatKeys", "TimedFloatKeys", "AnimationKey",
                          "AnimationOptions", "Animation", "AnimationSet", "InlineData", "Url", "ProgressiveMesh",
                          "Guid", "StringProperty", "PropertyBag", "ExternalVisual", "RightHanded"}) {
        int i = d.find_template(n);
        ASSERT_GE(i, 0) << n;
        EXPECT_TRUE(d.templates[static_cast<size_t>(i)].builtin);
    }
    EXPECT_EQ(format_guid(d.templates[static_cast<size_t>(d.find_template("Mesh"))].id),
              "3D82AB44-62DA-11CF-AB39-0020AF71E433");
}
