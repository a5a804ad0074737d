/*
 * Shared helpers for the .x reader and writer tests. They load fixture files, write little-endian
 * integers, and compress a plain .x file into MSZIP form, since the reader under test only
 * decompresses. They also compare two documents object by object and two built meshes field by
 * field. Failures are reported through gtest expectations, so callers get a value even after a
 * failed read.
 */
#pragma once
// Helpers of the .x tests: fixtures, an MSZIP compressor (the reader only
// inflates) and a comparison of two trees.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/files.h"
#include "platform/xfile/xfile.h"
#include "platform/xfile/xmesh.h"

namespace xtest {

using namespace plat::xfile;

inline std::string fixture(const std::string& name) {
    std::string data;
    // Paths are relative to QX_SOURCE_DIR. On failure the test is marked failed and an empty or
    // partial string is returned.
    EXPECT_TRUE(plat::read_file(std::string(QX_SOURCE_DIR) + "/tests/platform/fixtures/" + name, data)) << name;
    return data;
}

// Low byte first, so the bytes match the little-endian layout that the binary format and the
// reader expect.
inline void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
    // The low half goes first, then the high half, giving four bytes in little-endian order.
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Compresses an uncompressed .x file ("txt " or "bin ") into its MSZIP form:
// the header with "tzip"/"bzip", the inflated size (header included), then
// blocks of at most block_size bytes, each "CK" and a deflate stream that may
// refer to the blocks before it.
inline std::string compress_mszip(const std::string& file, size_t block_size = 32768) {
    std::string out = file.substr(0, 16);
    // Bytes 8 to 11 are the format field. Other text and binary content passes through unchanged.
    out.replace(8, 4, file.substr(8, 4) == "txt " ? "tzip" : "bzip");
    put32(out, static_cast<uint32_t>(file.size()));
    z_stream zs{};
    // Negative window bits produce raw deflate with no zlib header or checksum, since each block
    // carries only its own "CK" marker.
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    for (size_t pos = 16; pos < file.size(); pos += block_size) {
        size_t n = std::min(block_size, file.size() - pos);
        // The reset makes every block a separately finished stream. The preset dictionary that
        // follows is what lets a block still refer back to earlier data.
        deflateReset(&zs);
        // The dictionary is the up to 32768 bytes just before this block, not counting the 16-byte
        // header. For example, with a block size of 100, the block at pos 216 gets the 200 body
        // bytes before it.
        size_t dict = std::min<size_t>(pos - 16, 32768);
        if (dict) deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(file.data() + pos - dict), static_cast<uInt>(dict));
        // deflateBound plus a margin guarantees Z_FINISH completes in one call.
        std::string buf(deflateBound(&zs, static_cast<uLong>(n)) + 16, '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + pos));
        zs.avail_in = static_cast<uInt>(n);
        zs.next_out = reinterpret_cast<Bytef*>(buf.data());
        zs.avail_out = static_cast<uInt>(buf.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        size_t produced = buf.size() - zs.avail_out;
        // Each block starts with two 16-bit sizes: the inflated bytes, then the compressed bytes
        // including the two-byte "CK".
        put16(out, static_cast<uint32_t>(n));
        put16(out, static_cast<uint32_t>(produced + 2));
        out += "CK";
        out.append(buf.data(), produced);
    }
    deflateEnd(&zs);
    return out;
}

inline document read_ok(const std::string& bytes) {
    document d;
    std::string err;
    // On failure the reader's error text is shown, and the possibly incomplete document is still
    // returned.
    EXPECT_TRUE(read_document(bytes, d, err)) << err;
    return d;
}

// Two trees are the same: objects, names, values, strings, and children in
// order, with references to the same objects.
inline void expect_same_object(const document& a, const object& x, const document& b, const object& y, int depth = 0) {
    // The depth limit stops the recursion at 100 levels.
    ASSERT_LT(depth, 100);
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.has_guid, y.has_guid);
    ASSERT_EQ(x.values.size(), y.values.size()) << x.type << " " << x.name;
    for (size_t i = 0; i < x.values.size(); ++i) {
        ASSERT_EQ(x.values[i].kind, y.values[i].kind) << x.type << " value " << i;
        // Strings are compared by content, not by index, because each document keeps its own
        // strings table.
        if (x.values[i].kind == value_kind::string)
            EXPECT_EQ(x.strings[x.values[i].str], y.strings[y.values[i].str]);
        else
            EXPECT_EQ(x.values[i].num, y.values[i].num) << x.type << " value " << i;
    }
    ASSERT_EQ(x.children.size(), y.children.size()) << x.type << " " << x.name;
    for (size_t i = 0; i < x.children.size(); ++i) {
        EXPECT_EQ(x.children[i].reference, y.children[i].reference);
        // References are matched by the target's name and type only, not followed further, so a
        // reference can never lead the comparison around in a loop.
        if (x.children[i].reference) {
            EXPECT_EQ(a.target(x.children[i]).name, b.target(y.children[i]).name);
            EXPECT_EQ(a.target(x.children[i]).type, b.target(y.children[i]).type);
        } else {
            expect_same_object(a, a.target(x.children[i]), b, b.target(y.children[i]), depth + 1);
        }
    }
}

inline void expect_same_tree(const document& a, const document& b) {
    ASSERT_EQ(a.top.size(), b.top.size());
    for (size_t i = 0; i < a.top.size(); ++i) expect_same_object(a, a.at(a.top[i]), b, b.at(b.top[i]));
}

inline void expect_same_mesh(const mesh_data& a, const mesh_data& b) {
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ(a.vertices[i].pos, b.vertices[i].pos) << "vertex " << i;
        EXPECT_EQ(a.vertices[i].normal, b.vertices[i].normal) << "vertex " << i;
        EXPECT_EQ(a.vertices[i].u, b.vertices[i].u);
        EXPECT_EQ(a.vertices[i].v, b.vertices[i].v);
    }
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.attributes, b.attributes);
    EXPECT_EQ(a.adjacency, b.adjacency);
    EXPECT_EQ(a.point_reps, b.point_reps);
    EXPECT_EQ(a.materials, b.materials);
}

// Builds from the first mesh in the document. If there is none, the failure is recorded and an
// empty mesh_data is returned.
inline mesh_data mesh_of(const document& d) {
    mesh_data m;
    const object* o = find_first_mesh(d);
    EXPECT_NE(o, nullptr);
    if (!o) return m;
    std::string err;
    EXPECT_TRUE(build_mesh(d, *o, m, err)) << err;
    return m;
}

}  // namespace xtest
