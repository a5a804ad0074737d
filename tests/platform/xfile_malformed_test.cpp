/*
 * Drives read_document with damaged, truncated and oversized input and checks that each failure
 * returns false with a message and leaves no objects behind. Text bodies get the text header in
 * front, binary streams are assembled word by word with put16 and put32, and compressed streams
 * come from compress_mszip and are then corrupted one byte or word at a time. Further tests show
 * read_limits tightening or loosening the reader: nesting depth, value count, decompressed size
 * and ratio, and keeping unresolved references.
 */
#include <gtest/gtest.h>


#include "tests/platform/xfile_test_util.h"

using namespace xtest;

namespace {

// Reads bytes with default limits and returns true when the read fails. On failure it also checks
// that a message was set and that no objects were left in the document. When error_out is given,
// it receives the message either way.
bool fails(const std::string& bytes, std::string* error_out = nullptr) {
    document d;
    std::string err;
    bool ok = read_document(bytes, d, err);
    if (error_out) *error_out = err;
    if (!ok) {
        EXPECT_FALSE(err.empty());
        EXPECT_TRUE(d.objects.empty());
    }
    return !ok;
}

// Puts the text-format header in front so each body is parsed as a text file.
std::string text(const std::string& body) { return "xof 0303txt 0032\n" + body; }

}  // namespace

// For each fixture, every strict prefix of its text form and of its binary form (written back with
// write_document) is read. A prefix must either fail with a message or read as a file with fewer
// top-level objects.
TEST(XfileMalformed, EveryTruncationIsACleanFailureOrAShorterFile) {
    for (const char* name : {"cube.x", "hull.x", "hierarchy.x"}) {
        SCOPED_TRACE(name);
        std::string t = fixture(name);
        document full = read_ok(t);
        std::string b = write_document(full, encoding::binary);
        // This is the text up to, but not including, the final closing brace. A cut longer than
        // this keeps that brace and drops only what follows it, so it may read as the whole file.
        std::string last_brace_text = t.substr(0, t.rfind('}'));
        for (const std::string* enc : {&t, &b}) {
            for (size_t n = 0; n < enc->size(); ++n) {
                document d;
                std::string err;
                bool ok = read_document(std::string_view(*enc).substr(0, n), d, err);
                if (!ok) {
                    EXPECT_FALSE(err.empty());
                    continue;
                }
                // Only a cut between top-level objects reads: it holds fewer of them.
                bool whole_text = enc == &t && n > last_brace_text.size();
                if (!whole_text) {
                    EXPECT_LT(d.top.size(), full.top.size()) << "cut at " << n;
                }
            }
        }
        // Compressed: every cut either fails or, cut inside the final block, fails too.
        std::string z = compress_mszip(t, 200);
        // Unlike the plain encodings, no prefix of the compressed stream may read at all.
        for (size_t n = 0; n < z.size(); ++n) EXPECT_TRUE(fails(z.substr(0, n))) << "cut at " << n;
    }
}

TEST(XfileMalformed, BadTextFilesFailWithAMessage) {
    // Each case is one text body that must fail, and message is a fragment the error must contain.
    // An empty fragment is found in any string, so those cases check only the failure itself.
    struct {
        const char* what;
        const char* body;
        const char* message;  // part of the error
    } cases[] = {
        {"unknown template", "Hull { 1; }", "unknown template Hull"},
        {"unknown member type", "template T { Nothing x; }", "unknown member type"},
        {"array size names no member", "template T { DWORD n; array DWORD x[m]; }", "array size"},
        {"array size names a real", "template T { FLOAT n; array DWORD x[n]; }", "array size"},
        {"array without size", "template T { array DWORD x; }", "without a size"},
        {"unterminated string", "TextureFilename { \"abc; }", "unterminated"},
        {"bad identifier", "Vector { <1234> 1; 2; 3; }", "identifier"},
        {"missing closing brace", "Frame A { Frame B { }", ""},
        {"stray closing brace", "Frame A { } }", ""},
        {"unresolved reference", "Frame A { { Nowhere } }", "unresolved reference to Nowhere"},
        {"empty reference", "Frame A { { } }", "empty reference"},
        {"WORD out of range", "Header { 70000; 0; 0; }", "out of range"},
        {"negative DWORD", "Header { 1; 0; -1; }", "out of range"},
        {"real for an integer", "Header { 1.5; 0; 0; }", "integer"},
        {"string for a number", "Vector { \"x\"; 2; 3; }", "number"},
        {"number for a string", "TextureFilename { 12; }", "string"},
        {"too few values", "Vector { 1; 2; }", ""},
        {"name where a number goes", "Vector { 1; 2; z; }", "number"},
        {"huge fixed array", "template T { array DWORD x[4000000000]; } T { 1; }", "too large"},
        {"huge array product", "template T { array DWORD x[65536][65536]; } T { 1; }", "too large"},
        {"huge counted array", "MeshNormals { 4000000000; 1;2;3;; 0;; }", "too large"},
        {"Mesh beyond 16-bit indices", "Mesh { 65536; 1;2;3;; 0;; }", "65536 vertices, more than 65535"},
        {"Mesh with too many faces", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 262141; 3;0,1,2;; }", "262141 faces"},
        {"huge count of empty elements",
         "template E { } template T { DWORD n; array E e[n]; } T { 60000000; }", "too"},
        {"control character", "Frame A { \x01 }", "unexpected character"},
        {"template without name", "template { }", "template name"},
    };
    // Worked numbers behind some cases: 70000 exceeds the WORD maximum of 65535. 65536 × 65536 is
    // 4294967296, one past the largest 32-bit value, so a product taken in 32 bits would wrap to 0
    // unless the reader rejects it as too large.
    for (const auto& c : cases) {
        std::string err;
        EXPECT_TRUE(fails(text(c.body), &err)) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
}

TEST(XfileMalformed, NestingIsBounded) {
    std::string deep;
    // Ten thousand unclosed Frames must stop at a depth limit with a too deep message instead of
    // recursing that far. The 20-level balanced nesting below shows that ordinary depths still
    // read.
    for (int i = 0; i < 10000; ++i) deep += "Frame {";
    std::string err;
    EXPECT_TRUE(fails(text(deep), &err));
    EXPECT_NE(err.find("too deep"), std::string::npos) << err;
    std::string ok;
    for (int i = 0; i < 20; ++i) ok += "Frame {";
    for (int i = 0; i < 20; ++i) ok += "}";
    EXPECT_FALSE(fails(text(ok)));
    // A chain of templates each holding the one before.
    std::string chain = "template T0 { DWORD x; }\n";
    for (int i = 1; i < 100; ++i)
        chain += "template T" + std::to_string(i) + " { T" + std::to_string(i - 1) + " x; }\n";
    chain += "T99 { 1; }";
    EXPECT_TRUE(fails(text(chain), &err));
    EXPECT_NE(err.find("too deep"), std::string::npos) << err;
}

TEST(XfileMalformed, BadBinaryFilesFail) {
    // Builds a binary-format stream: the binary header, then each listed word written with put16,
    // then the raw tail bytes.
    auto bin = [](std::initializer_list<uint32_t> words16, std::string tail = "") {
        std::string s = "xof 0303bin 0032";
        for (uint32_t w : words16) put16(s, w);
        return s + tail;
    };
    // After the name's 32-bit length of 1000, only the six bytes of Vector follow, so the declared
    // length runs past the end of the file.
    std::string len_beyond = "xof 0303bin 0032";
    put16(len_beyond, 1);
    put32(len_beyond, 1000);
    len_beyond += "Vector";
    std::string huge_list = "xof 0303bin 0032";
    put16(huge_list, 1);
    put32(huge_list, 6);
    huge_list += "Vector";
    put16(huge_list, 10);
    put16(huge_list, 7);
    put32(huge_list, 0xFFFFFFFFu);
    std::string no_term = "xof 0303bin 0032";
    put16(no_term, 1);
    // 15 is the byte length of TextureFilename, just as 6 above is that of Vector.
    put32(no_term, 15);
    no_term += "TextureFilename";
    put16(no_term, 10);
    put16(no_term, 2);
    put32(no_term, 1);
    no_term += "a";
    put16(no_term, 11);
    std::string extra_values = "xof 0303bin 0032";
    put16(extra_values, 1);
    put32(extra_values, 6);
    extra_values += "Vector";
    put16(extra_values, 10);
    put16(extra_values, 7);
    put32(extra_values, 4);
    // Four values are supplied for Vector, which the text cases show taking three.
    for (int i = 0; i < 4; ++i) put32(extra_values, 0);
    put16(extra_values, 11);
    // None of these byte streams may read. Only the failure is checked, not the wording of the
    // message.
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"unknown token", bin({99})},
        {"truncated token", bin({}, "\x01")},
        {"name longer than the file", len_beyond},
        {"list longer than the file", huge_list},
        {"string without terminator", no_term},
        {"more values than the template", extra_values},
        {"stray dot", bin({18, 11})},
        {"object without brace", bin({1, 0, 0, 11})},
    };
    for (const auto& c : cases) EXPECT_TRUE(fails(c.bytes)) << c.what;
}

TEST(XfileMalformed, BadCompressionFails) {
    // The unchanged stream must read, so each failure below comes from the one byte or word that
    // was altered.
    std::string good = compress_mszip(fixture("cube.x"), 300);
    ASSERT_FALSE(fails(good));
    // with overwrites one byte of the valid stream, and with32 overwrites four bytes from the
    // offset with the encoding put32 produces.
    auto with = [&](size_t at, char c) {
        std::string s = good;
        s[at] = c;
        return s;
    };
    auto with32 = [&](size_t at, uint32_t v) {
        std::string s = good;
        std::string w;
        put32(w, v);
        s.replace(at, 4, w);
        return s;
    };
    std::string err;
    // Each case pairs a corrupted stream with a message fragment naming the stage that must reject
    // it. The two cut-down streams differ: 20 bytes must fail over the declared size, while 18
    // bytes must fail as truncated.
    struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"no CK signature", with(24, 'X'), "block header"},
        {"corrupt deflate data", with(26, static_cast<char>(0xFF)), "corrupt"},
        {"declared size too small", with32(16, 100), "declared"},
        {"declared size too large", with32(16, 0xFFFFFFF0u), "too large"},
        {"block size beyond the file", with32(20, 0xFFFF0000u | 300u), "block header"},
        {"no blocks", good.substr(0, 20), "declared"},
        {"header only", good.substr(0, 18), "truncated"},
        {"uncompressed size wrong", with(20, static_cast<char>(good[20] + 1)), "corrupt"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(fails(c.bytes, &err)) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
    // A small bomb: many blanks compress well; the absolute limit and the
    // default ratio of inflated to compressed size each stop it.
    std::string zeros = "xof 0303txt 0032" + std::string(200000, ' ');
    std::string bomb = compress_mszip(zeros);
    document d;
    read_limits lim;
    // With the ratio check set to 0 the bomb reads, which shows that 0 switches the ratio limit
    // off and that the default absolute limit allows 200016 bytes.
    lim.max_inflate_ratio = 0;
    EXPECT_TRUE(read_document(bomb, d, err, lim));
    lim.max_decompressed = 100000;
    EXPECT_FALSE(read_document(bomb, d, err, lim));
    // Default limits reject the same stream, and the message must say too large.
    EXPECT_FALSE(read_document(bomb, d, err));
    EXPECT_NE(err.find("too large"), std::string::npos) << err;
}

TEST(XfileMalformed, ValueLimitIsEnforced) {
    document d;
    std::string err;
    read_limits lim;
    // cube.x holds more than twenty values, so the count limit, not the syntax, ends the read.
    lim.max_values = 20;
    EXPECT_FALSE(read_document(fixture("cube.x"), d, err, lim));
    EXPECT_NE(err.find("too"), std::string::npos) << err;
}

TEST(XfileMalformed, UnresolvedReferencesKeptWhenAsked) {
    // Nowhere names no object while A resolves, and under default limits this body must fail.
    const std::string body = text("Frame A { }\nAnimation N { { Nowhere } { A } }\n");
    EXPECT_TRUE(fails(body));
    read_limits lim;
    lim.keep_unresolved_references = true;
    document d;
    std::string err;
    ASSERT_TRUE(read_document(body, d, err, lim)) << err;
    // d.at looks up the object for an entry of d.top. Index 1 is the second top-level object,
    // Animation N.
    const object& n = d.at(d.top[1]);
    ASSERT_EQ(n.children.size(), 2u);
    // References stay in children in file order. The unresolved one keeps only its name, while a
    // resolved one leads to its object through d.target.
    EXPECT_FALSE(n.children[0].resolved);
    EXPECT_EQ(n.children[0].ref_name, "Nowhere");
    EXPECT_TRUE(n.children[1].resolved);
    EXPECT_EQ(d.target(n.children[1]).name, "A");
}
