/*
 * Checks the writer by reading what it writes. Fixtures are taken from text to binary and back to
 * text, and trees and built meshes must survive unchanged. A saved mesh must load back from disk,
 * and numbers written as text must keep their exact values. Each test compares with
 * expect_same_tree or expect_same_mesh from the shared helpers.
 */
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/platform/xfile_test_util.h"

using namespace xtest;

TEST(XfileWrite, TextBinaryTextRoundTripKeepsTheTree) {
    for (const char* name : {"cube.x", "hull.x", "hierarchy.x"}) {
        SCOPED_TRACE(name);
        document original = read_ok(fixture(name));
        // The trip is text, binary, then text, so both writer encodings are exercised before the
        // final read.
        document bin = read_ok(write_document(original, encoding::binary));
        std::string text = write_document(bin, encoding::text);
        ASSERT_EQ(text.substr(0, 16), "xof 0303txt 0032");
        document back = read_ok(text);
        expect_same_tree(original, back);
        expect_same_mesh(mesh_of(original), mesh_of(back));
        // The file's own template declarations travel along.
        int ti = back.find_template("Tag");
        // Only hierarchy.x declares a Tag template, so the lookup must succeed for that file
        // alone.
        EXPECT_EQ(ti >= 0, std::string(name) == "hierarchy.x");
        if (ti >= 0) {
            const template_decl& t = back.templates[static_cast<size_t>(ti)];
            EXPECT_FALSE(t.builtin);
            ASSERT_EQ(t.members.size(), 3u);
            // The third member's first dimension names member 1, so its length comes from the
            // second member's value.
            EXPECT_EQ(t.members[2].dims[0].member, 1);
            EXPECT_EQ(format_guid(t.id), "6E0D9A3C-1B7E-4C52-9D3A-2F5B8C1E7A40");
        }
    }
}

TEST(XfileWrite, SavedMeshLoadsBackWithItsVerticesFacesAndMaterials) {
    testing_support::temp_dir dir;
    for (const char* name : {"cube.x", "hull.x"}) {
        SCOPED_TRACE(name);
        mesh_data m = mesh_of(read_ok(fixture(name)));
        std::string path = dir.file("saved.x");
        ASSERT_TRUE(save_mesh(path, m));
        std::string bytes = dir.read("saved.x");
        EXPECT_EQ(bytes.substr(0, 16), "xof 0303bin 0032");
        // The save must leave no "saved.x.tmp" beside the finished file.
        EXPECT_FALSE(dir.exists("saved.x.tmp"));
        document d;
        std::string err;
        ASSERT_TRUE(read_document_file(path, d, err)) << err;
        mesh_data back = mesh_of(d);
        expect_same_mesh(m, back);
        // expect_same_mesh does not compare attribute_table, so its size is checked here.
        EXPECT_EQ(back.attribute_table.size(), m.attribute_table.size());
        // And once more through text.
        expect_same_mesh(m, mesh_of(read_ok(write_document(d, encoding::text))));
    }
}

TEST(XfileWrite, NumbersKeepTheirExactValueInText) {
    document d;
    init_document(d);
    object& v = add_object(d, "Vector", "", nullptr);
    // 0.1f has no short exact decimal form, and 1e-30f is far below 1. Text output must carry
    // enough digits for each value to read back to the same float.
    push_real(v, 0.1f);
    push_real(v, -123456.789f);
    push_real(v, 1e-30f);
    object& h = add_object(d, "Header", "", nullptr);
    push_int(h, 1);
    push_int(h, 0);
    // 4294967295 is the largest 32-bit unsigned value. Text must not round it or wrap it.
    push_int(h, 4294967295.0);
    document back = read_ok(write_document(d, encoding::text));
    // expect_same_tree compares numbers with EXPECT_EQ, so any rounding in either encoding fails
    // this check.
    expect_same_tree(d, back);
    expect_same_tree(d, read_ok(write_document(d, encoding::binary)));
}
