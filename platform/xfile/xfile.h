#pragma once
// The DirectX .x file: templates and data objects, read from the text and
// binary encodings and their MSZIP-compressed variants into one tree, and
// written back as text or binary. The tree is the same whichever encoding a
// file came in; the loaders walk it as they walked the file interface: the
// object's type, name, data values in template order, and the children in
// file order with references resolved to the object they name.
//
// Every count, length and index read from a file is checked: a malformed file
// is a failed read with a message, never a crash or an overrun.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::xfile {

struct guid {
    uint32_t d1 = 0;
    uint16_t d2 = 0, d3 = 0;
    uint8_t d4[8] = {};
    bool operator==(const guid& o) const;
    bool operator!=(const guid& o) const { return !(*this == o); }
};
// "3D82AB43-62DA-11cf-AB39-0020AF71E433" (with or without the angle brackets).
bool parse_guid(std::string_view text, guid& out);
std::string format_guid(const guid& g);

// Primitive member types, with the binary token codes they carry in a file.
enum class prim : uint16_t {
    none = 0,
    word = 40,
    dword = 41,
    float_ = 42,
    double_ = 43,
    char_ = 44,
    uchar = 45,
    sword = 46,
    sdword = 47,
    lpstr = 49,
    unicode = 50,
    cstring = 51,
};
bool prim_is_string(prim p);
bool prim_is_real(prim p);

// One dimension of an array member: a fixed count, or the value of an earlier
// integer member of the same template.
struct array_dim {
    uint32_t fixed = 0;
    int member = -1;  // index of the member that holds the count, or -1
};

struct member_decl {
    std::string name;       // may be empty
    prim type = prim::none; // a primitive, or...
    int templ = -1;         // ...the index of a template (in document::templates)
    std::vector<array_dim> dims;  // empty: not an array
};

enum class restriction : uint8_t { closed, open, restricted };

struct template_decl {
    std::string name;
    guid id;
    std::vector<member_decl> members;
    restriction kind = restriction::closed;
    std::vector<std::string> allowed;  // names, for restricted templates
    bool builtin = false;              // from the standard set, not the file
};

enum class value_kind : uint8_t { integer, real, string };

// One primitive value of an object's data, in template order (nested
// templates and arrays flattened). Strings live in object::strings.
struct value {
    value_kind kind = value_kind::integer;
    uint32_t str = 0;  // index into object::strings for strings
    double num = 0;    // integers are exact up to 2^53
};

struct object;

struct child {
    uint32_t target = 0;     // index in document::objects
    bool reference = false;  // a reference ({ name }) rather than a nested object
    std::string ref_name;    // the name the reference was written with
    bool ref_has_guid = false;
    guid ref_id;
    // False only for a reference the file does not resolve, kept when the
    // reader was asked to (read_limits::keep_unresolved_references); its
    // target is then meaningless.
    bool resolved = true;
};

struct object {
    int templ = -1;  // index in document::templates
    std::string type;  // the template's name
    std::string name;  // may be empty
    bool has_guid = false;
    guid id;
    std::vector<value> values;
    std::vector<std::string> strings;
    std::vector<child> children;
};

// Reads an object's values in order, checking kinds and bounds.
class data_cursor {
public:
    explicit data_cursor(const object& o) : o_(o) {}
    bool u32(uint32_t& out);
    bool i32(int32_t& out);
    bool f32(float& out);
    bool str(std::string& out);
    bool skip(size_t n);
    size_t remaining() const { return o_.values.size() - pos_; }
    size_t position() const { return pos_; }

private:
    const object& o_;
    size_t pos_ = 0;
};

enum class encoding : uint8_t { text, binary };

struct document {
    uint16_t major = 3, minor = 3;
    encoding format = encoding::text;
    bool compressed = false;
    uint32_t float_bits = 32;
    std::vector<template_decl> templates;  // built-in set first, then the file's
    std::vector<std::unique_ptr<object>> objects;  // every data object, file order
    std::vector<uint32_t> top;  // the top-level objects (indices in objects)

    // The last declared template of that name (case-sensitive), or -1.
    int find_template(std::string_view name) const;
    const object& at(uint32_t index) const { return *objects[index]; }
    const object& target(const child& c) const { return *objects[c.target]; }
};

// Limits that keep a hostile file from exhausting memory or the stack. The
// defaults are the program's own budget, sized by the largest model it can
// draw: a Mesh indexes its vertices with 16 bits, so 65535 vertices; written
// as text with normals and texture coordinates such a model takes about
// 12 MB and a few million values. The fuzzer runs with the same defaults.
struct read_limits {
    size_t max_decompressed = 32u << 20;
    // A compressed file inflates to at most this many times its own size
    // (models compress 3 to 10 times; 0 turns the check off).
    size_t max_inflate_ratio = 64;
    size_t max_values = 4u << 20;
    // Refused as soon as a Mesh declares more (0: no limit).
    uint32_t max_mesh_vertices = 65535;
    uint32_t max_mesh_faces = 4 * 65535;
    int max_depth = 64;
    // A reference to a name the file does not hold is kept (marked
    // unresolved) instead of failing the read.
    bool keep_unresolved_references = false;
};

// Parses a whole file held in memory. On failure returns false with a short
// message in error ("line 12: ..." for text, "offset 345: ..." for binary).
bool read_document(std::string_view bytes, document& out, std::string& error,
                   const read_limits& limits = {});
// Reads a file through the file layer (either separator, any case).
bool read_document_file(std::string_view path, document& out, std::string& error,
                        const read_limits& limits = {});

// A document holding only the built-in templates, ready to receive objects.
void init_document(document& doc);

// Writes a document as text ("xof 0303txt 0032") or binary ("xof 0303bin
// 0032"). Only the templates the document declared itself are written; the
// built-in set is known to every reader.
std::string write_document(const document& doc, encoding enc);
bool write_document_file(std::string_view path, const document& doc, encoding enc);

// Object building helpers for writers: values must follow the template's
// member order.
object& add_object(document& doc, std::string_view type, std::string_view name, object* parent);
void add_reference(document& doc, object& parent, uint32_t target);
void push_int(object& o, int64_t v);
void push_real(object& o, double v);
void push_string(object& o, std::string_view s);

// Inflates an MSZIP-compressed file ("tzip" or "bzip") into the same file
// uncompressed (header rewritten to "txt " or "bin "). Exposed for tests.
bool decompress_mszip(std::string_view bytes, std::string& out, std::string& error,
                      size_t max_size = 256u << 20);

// A double narrowed to float without overflow: beyond float's range it
// becomes an infinity of the same sign.
float narrow_float(double v);


}  // namespace plat::xfile
