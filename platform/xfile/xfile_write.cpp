// The .x writer: text with the usual separators, or binary with values
// packed into integer and float lists.
#include <charconv>
#include <cstring>

#include "platform/files.h"
#include "platform/xfile/xfile.h"
#include "platform/xfile/xfile_internal.h"

namespace plat::xfile {

// Appends a new object to doc.objects and hangs it under parent, or under doc.top when parent is
// null; the template is looked up by type name. The returned reference, like parent, stays valid
// while more objects are added. Each object lives in its own heap block owned by a unique_ptr, so
// growing the vector moves only the pointers.
object& add_object(document& doc, std::string_view type, std::string_view name, object* parent) {
    auto obj = std::make_unique<object>();
    obj->templ = doc.find_template(type);
    obj->type.assign(type);
    obj->name.assign(name);
    // Read before the push, so it is the index the new object gets.
    uint32_t index = static_cast<uint32_t>(doc.objects.size());
    object& o = *obj;
    doc.objects.push_back(std::move(obj));
    if (parent) {
        child c;
        c.target = index;
        parent->children.push_back(std::move(c));
    } else {
        doc.top.push_back(index);
    }
    return o;
}

// target must already be a valid index into doc.objects, since it is read unchecked. The name is
// copied now, so renaming the target later leaves ref_name as it was.
void add_reference(document& doc, object& parent, uint32_t target) {
    child c;
    c.reference = true;
    c.target = target;
    c.ref_name = doc.objects[target]->name;
    parent.children.push_back(std::move(c));
}

// Integers are kept in the double num field, which holds them exactly for magnitudes up to 2^53.
void push_int(object& o, int64_t v) {
    value x;
    x.kind = value_kind::integer;
    x.num = static_cast<double>(v);
    o.values.push_back(x);
}

void push_real(object& o, double v) {
    value x;
    x.kind = value_kind::real;
    x.num = v;
    o.values.push_back(x);
}

// The value holds only the position of its text in o.strings; the text itself goes into o.strings.
void push_string(object& o, std::string_view s) {
    value x;
    x.kind = value_kind::string;
    x.str = static_cast<uint32_t>(o.strings.size());
    o.strings.emplace_back(s);
    o.values.push_back(x);
}

namespace {

// Any primitive not listed falls back to DWORD.
const char* prim_keyword(prim p) {
    switch (p) {
        case prim::word: return "WORD";
        case prim::dword: return "DWORD";
        case prim::float_: return "FLOAT";
        case prim::double_: return "DOUBLE";
        case prim::char_: return "CHAR";
        case prim::uchar: return "UCHAR";
        case prim::sword: return "SWORD";
        case prim::sdword: return "SDWORD";
        case prim::lpstr: return "STRING";
        case prim::unicode: return "UNICODE";
        case prim::cstring: return "CSTRING";
        default: return "DWORD";
    }
}

// Uses the shortest round-trip form of to_chars. With as_float the value is first passed through
// narrow_float, so the text is the shortest that round-trips that float.
std::string format_real(double v, bool as_float) {
    char buf[64];
    std::to_chars_result r = as_float ? std::to_chars(buf, buf + sizeof buf, narrow_float(v))
                                      : std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // A bare integer gains ".0": 3 prints "3" and becomes "3.0". "1e+20", "nan" and "inf" already
    // contain one of '.', 'e' or 'n', so they are left as they are.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";  // keep it a real number
    return s;
}

// The cast truncates toward zero, so 2.9 prints "2" and -2.9 prints "-2".
std::string format_int(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
    return std::string(buf, r.ptr);
}

// Text: members end with ';', array elements are separated by ','.
class text_writer {
public:
    explicit text_writer(const document& d) : doc_(d) {}

    // Writes the header, then every template not marked builtin, then each top-level object with
    // its subtree. out_ is moved out at the end, and each run starts it again from the header.
    std::string run() {
        out_ = "xof 0303txt 0032\n";
        for (const template_decl& t : doc_.templates)
            if (!t.builtin) write_template(t);
        for (uint32_t i : doc_.top) write_object(doc_.at(i), 0);
        return std::move(out_);
    }

private:
    void write_template(const template_decl& t) {
        out_ += "\ntemplate " + t.name + " {\n <" + format_guid(t.id) + ">\n";
        for (const member_decl& m : t.members) {
            out_ += " ";
            if (!m.dims.empty()) out_ += "array ";
            // A member's type is either another template, by index into doc_.templates, or a
            // primitive keyword. Each dimension names either the member that holds the count or a
            // fixed number, giving lines such as " array DWORD faces[nFaces];".
            out_ += m.templ >= 0 ? doc_.templates[static_cast<size_t>(m.templ)].name : prim_keyword(m.type);
            if (!m.name.empty()) out_ += " " + m.name;
            for (const array_dim& d : m.dims)
                out_ += "[" + (d.member >= 0 ? t.members[static_cast<size_t>(d.member)].name
                                             : std::to_string(d.fixed)) + "]";
            out_ += ";\n";
        }
        // An open template ends with "[...]" and a restricted one lists its allowed names
        // separated by ", ". Any other kind writes neither.
        if (t.kind == restriction::open) {
            out_ += " [...]\n";
        } else if (t.kind == restriction::restricted) {
            out_ += " [";
            for (size_t i = 0; i < t.allowed.size(); ++i) out_ += (i ? ", " : "") + t.allowed[i];
            out_ += "]\n";
        }
        out_ += "}\n";
    }

    // One space per nesting level.
    void indent(int depth) { out_.append(static_cast<size_t>(depth) * 1, ' '); }

    // Writes "Type name {", then the optional GUID, then the data values laid out by the object's
    // template. Children follow: references as "{ name <guid> }", and nested objects recursively
    // one level deeper. An object whose templ is negative writes none of its values.
    void write_object(const object& o, int depth) {
        out_ += "\n";
        indent(depth);
        out_ += o.type;
        if (!o.name.empty()) out_ += " " + o.name;
        out_ += " {\n";
        if (o.has_guid) {
            indent(depth + 1);
            out_ += "<" + format_guid(o.id) + ">\n";
        }
        // A cursor into o.values shared by every write_members and write_value call for this
        // object; each value is consumed once, in order.
        size_t pos = 0;
        if (o.templ >= 0 && !o.values.empty()) {
            indent(depth + 1);
            write_members(o, o.templ, pos);
            out_ += "\n";
        }
        for (const child& c : o.children) {
            if (c.reference) {
                const object& t = doc_.target(c);
                indent(depth + 1);
                out_ += "{ " + t.name + (t.has_guid ? " <" + format_guid(t.id) + ">" : "") + " }\n";
            } else {
                write_object(doc_.target(c), depth + 1);
            }
        }
        indent(depth);
        out_ += "}\n";
    }

    // Writes the value at pos and advances pos. Past the end it writes nothing, so a short value
    // list leaves empty slots instead of reading out of range. A string whose index is not in
    // o.strings is written as "".
    void write_value(const object& o, size_t& pos) {
        if (pos >= o.values.size()) return;
        const value& v = o.values[pos++];
        if (v.kind == value_kind::string) {
            std::string s = v.str < o.strings.size() ? o.strings[v.str] : std::string();
            for (char& c : s)
                if (c == '"') c = '\'';  // the text encoding has no escape for quotes
            out_ += "\"" + s + "\"";
        } else if (v.kind == value_kind::real) {
            // Reals are written at float precision.
            out_ += format_real(v.num, true);
        } else {
            out_ += format_int(v.num);
        }
    }

    // Writes one instance of template ti; element counts come from the values.
    void write_members(const object& o, int ti, size_t& pos) {
        const template_decl& d = doc_.templates[static_cast<size_t>(ti)];
        // scalars[mi] keeps the number read for each scalar member, so a later array member can
        // use it as its count. For nVertices 4 followed by vertices[nVertices], the count becomes
        // 4. Members of template type leave 0 in their slot.
        std::vector<double> scalars(d.members.size(), 0.0);
        for (size_t mi = 0; mi < d.members.size(); ++mi) {
            const member_decl& m = d.members[mi];
            uint64_t count = 1;
            for (const array_dim& dim : m.dims)
                count *= dim.member >= 0 ? static_cast<uint64_t>(scalars[static_cast<size_t>(dim.member)]) : dim.fixed;
            if (m.dims.empty()) {
                if (m.templ >= 0) {
                    write_members(o, m.templ, pos);
                } else {
                    // Recorded before write_value moves pos past the value.
                    if (pos < o.values.size()) scalars[mi] = o.values[pos].num;
                    write_value(o, pos);
                    out_ += ";";
                }
                continue;
            }
            // Stops early when values run out, so a count larger than the data writes only the
            // values present.
            for (uint64_t e = 0; e < count && pos < o.values.size(); ++e) {
                // Elements of template-typed arrays go one per line, while primitive elements
                // share a line.
                if (e) out_ += (m.templ >= 0 && count > 1) ? ",\n" : ",";
                if (m.templ >= 0) write_members(o, m.templ, pos);
                else write_value(o, pos);
            }
            // The whole array, like each scalar, ends with a single ';'.
            out_ += ";";
            if (m.templ >= 0) out_ += "\n";
        }
    }

    const document& doc_;
    std::string out_;
};

class binary_writer {
public:
    explicit binary_writer(const document& d) : doc_(d) {}

    std::string run() {
        // The 16-byte binary header has no newline, and tokens follow it directly.
        out_ = "xof 0303bin 0032";
        for (const template_decl& t : doc_.templates)
            if (!t.builtin) write_template(t);
        for (uint32_t i : doc_.top) write_object(doc_.at(i));
        return std::move(out_);
    }

private:
    // Tokens and counts are written little-endian: w16(0x1234) appends 0x34 and then 0x12.
    void w16(uint16_t v) {
        out_ += static_cast<char>(v & 0xFF);
        out_ += static_cast<char>(v >> 8);
    }
    void w32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    // A name token is tok_name, a 32-bit byte length, then the bytes with no terminator.
    void name(const std::string& s) {
        w16(tok_name);
        w32(static_cast<uint32_t>(s.size()));
        out_ += s;
    }
    // A GUID token holds d1 as 32 bits, d2 and d3 as 16 bits each, then the 8 bytes of d4 as
    // stored.
    void write_guid(const guid& g) {
        w16(tok_guid);
        w32(g.d1);
        w16(g.d2);
        w16(g.d3);
        out_.append(reinterpret_cast<const char*>(g.d4), 8);
    }

    // Follows the text writer's template layout token for token. A primitive member type is
    // written as the numeric value of its prim enumerator. A fixed dimension is written as
    // tok_integer followed by its 32-bit count.
    void write_template(const template_decl& t) {
        w16(tok_template);
        name(t.name);
        w16(tok_obrace);
        write_guid(t.id);
        for (const member_decl& m : t.members) {
            if (!m.dims.empty()) w16(tok_array);
            if (m.templ >= 0) name(doc_.templates[static_cast<size_t>(m.templ)].name);
            else w16(static_cast<uint16_t>(m.type));
            if (!m.name.empty()) name(m.name);
            for (const array_dim& d : m.dims) {
                w16(tok_obracket);
                if (d.member >= 0) {
                    name(t.members[static_cast<size_t>(d.member)].name);
                } else {
                    w16(tok_integer);
                    w32(d.fixed);
                }
                w16(tok_cbracket);
            }
            w16(tok_semicolon);
        }
        if (t.kind == restriction::open) {
            w16(tok_obracket);
            w16(tok_dot);
            w16(tok_dot);
            w16(tok_dot);
            w16(tok_cbracket);
        } else if (t.kind == restriction::restricted) {
            w16(tok_obracket);
            for (size_t i = 0; i < t.allowed.size(); ++i) {
                if (i) w16(tok_comma);
                name(t.allowed[i]);
            }
            w16(tok_cbracket);
        }
        w16(tok_cbrace);
    }

    // Writes values without consulting any template. Each string gets its own tok_string with its
    // length and a trailing semicolon. Each run of consecutive integers, or of consecutive reals,
    // becomes one list token with its count. For example, int, int, real, real, real, int gives an
    // integer list of 2, a float list of 3 and an integer list of 1.
    void write_object(const object& o) {
        name(o.type);
        if (!o.name.empty()) name(o.name);
        w16(tok_obrace);
        if (o.has_guid) write_guid(o.id);
        size_t i = 0;
        while (i < o.values.size()) {
            const value& v = o.values[i];
            if (v.kind == value_kind::string) {
                const std::string& s = v.str < o.strings.size() ? o.strings[v.str] : empty_;
                w16(tok_string);
                w32(static_cast<uint32_t>(s.size()));
                out_ += s;
                w16(tok_semicolon);
                ++i;
                continue;
            }
            size_t j = i;
            while (j < o.values.size() && o.values[j].kind == v.kind) ++j;
            w16(v.kind == value_kind::integer ? tok_integer_list : tok_float_list);
            w32(static_cast<uint32_t>(j - i));
            for (size_t k = i; k < j; ++k) {
                if (v.kind == value_kind::integer) {
                    // Only the low 32 bits of an integer are kept, in two's complement, so -1 is
                    // written as 0xFFFFFFFF.
                    w32(static_cast<uint32_t>(static_cast<int64_t>(o.values[k].num)));
                } else {
                    // Reals are narrowed to float and their bit pattern copied with memcpy, which
                    // reads the float's bytes without breaking aliasing rules.
                    float f = narrow_float(o.values[k].num);
                    uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    w32(bits);
                }
            }
            i = j;
        }
        for (const child& c : o.children) {
            if (c.reference) {
                const object& t = doc_.target(c);
                // A reference is written as "{ name guid }", leaving out either part the target
                // lacks.
                w16(tok_obrace);
                if (!t.name.empty()) name(t.name);
                if (t.has_guid) write_guid(t.id);
                w16(tok_cbrace);
            } else {
                write_object(doc_.target(c));
            }
        }
        w16(tok_cbrace);
    }

    const document& doc_;
    std::string out_;
    // Lets a missing string bind a reference to an empty string that lives as long as the writer.
    const std::string empty_;
};

}  // namespace

// Any encoding other than text produces binary.
std::string write_document(const document& doc, encoding enc) {
    if (enc == encoding::text) return text_writer(doc).run();
    return binary_writer(doc).run();
}

bool write_document_file(std::string_view path, const document& doc, encoding enc) {
    // The path goes through resolve_path first, and the result is whatever write_file_atomic
    // returns.
    return plat::write_file_atomic(plat::resolve_path(path), write_document(doc, enc));
}

}  // namespace plat::xfile
