/*
 * Converts a Mesh object into a triangle mesh with 16-bit indices, and back again. build_mesh
 * reads positions and polygons, and takes the first MeshNormals, MeshTextureCoords,
 * VertexDuplicationIndices and MeshMaterialList children. It fans polygons into triangles, orders
 * the triangles by material and welds corners that share a position and normal index into
 * vertices. From that result it derives point representatives, adjacency, the attribute table and
 * bounds. mesh_to_document goes the other way, building a Mesh object and its children through
 * add_object and the push functions, and save_mesh writes that document in binary. Failures return
 * false with one line in error.
 */
#include "platform/xfile/xmesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <unordered_map>

namespace plat::xfile {

namespace {

// A child's object: the nested object, or the object a reference names.
const object& child_object(const document& doc, const child& c) { return doc.target(c); }

struct polygon {
    std::vector<uint32_t> pos;
    std::vector<uint32_t> nrm;
};

// Stores the message and returns false, so callers can fail in one return.
bool fail(std::string& error, const std::string& m) {
    error = m;
    return false;
}

bool read_vectors(data_cursor& cur, uint32_t n, std::vector<vec3>& out) {
    // The product is taken in 64 bits so a huge n cannot wrap, and failing here avoids allocating
    // for counts the data cannot hold.
    if (static_cast<uint64_t>(n) * 3 > cur.remaining()) return false;
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        if (!cur.f32(out[i].x) || !cur.f32(out[i].y) || !cur.f32(out[i].z)) return false;
    return true;
}

// Reads nFaces MeshFace records; every index must be below index_limit.
bool read_faces(data_cursor& cur, uint32_t n, uint32_t index_limit, std::vector<std::vector<uint32_t>>& out,
                const char* what, std::string& error) {
    // Each face needs at least its count value, so an n above the remaining values fails before
    // resizing.
    if (n > cur.remaining()) return fail(error, std::string(what) + ": more faces than values");
    out.resize(n);
    for (uint32_t f = 0; f < n; ++f) {
        uint32_t k = 0;
        if (!cur.u32(k)) return fail(error, std::string(what) + ": truncated face");
        // A face with zero indices passes here; the caller decides how many corners are needed.
        if (k > cur.remaining()) return fail(error, std::string(what) + ": face longer than its data");
        out[f].resize(k);
        for (uint32_t i = 0; i < k; ++i) {
            if (!cur.u32(out[f][i])) return fail(error, std::string(what) + ": truncated face");
            // index_limit is the vertex count for Mesh faces and the normal count for MeshNormals
            // faces.
            if (out[f][i] >= index_limit)
                return fail(error, std::string(what) + ": index " + std::to_string(out[f][i]) + " out of range");
        }
    }
    return true;
}

bool read_material(const document& doc, const object& o, mesh_material& m, std::string& error) {
    data_cursor cur(o);
    // Eleven floats in order: diffuse RGBA, power, specular RGB, emissive RGB.
    if (!cur.f32(m.diffuse.r) || !cur.f32(m.diffuse.g) || !cur.f32(m.diffuse.b) || !cur.f32(m.diffuse.a) ||
        !cur.f32(m.power) || !cur.f32(m.specular.r) || !cur.f32(m.specular.g) || !cur.f32(m.specular.b) ||
        !cur.f32(m.emissive.r) || !cur.f32(m.emissive.g) || !cur.f32(m.emissive.b))
        return fail(error, "malformed Material");
    // The file gives no alpha for specular and emissive, so both are set to 1.
    m.specular.a = 1;
    m.emissive.a = 1;
    // The first TextureFilename child, nested or referenced, supplies the texture and later ones
    // are ignored. Without one, m.texture keeps its value.
    for (const child& c : o.children) {
        const object& t = child_object(doc, c);
        if (t.type != "TextureFilename") continue;
        data_cursor tc(t);
        if (!tc.str(m.texture)) return fail(error, "malformed TextureFilename");
        break;
    }
    return true;
}

bool read_material_list(const document& doc, const object& o, uint32_t face_count, std::vector<uint32_t>& attribs,
                        std::vector<mesh_material>& mats, std::string& error) {
    data_cursor cur(o);
    uint32_t nmat = 0, nidx = 0;
    if (!cur.u32(nmat) || !cur.u32(nidx)) return fail(error, "malformed MeshMaterialList");
    if (nidx > cur.remaining()) return fail(error, "MeshMaterialList: more face indices than values");
    std::vector<uint32_t> idx(nidx);
    for (uint32_t i = 0; i < nidx; ++i) {
        if (!cur.u32(idx[i])) return fail(error, "malformed MeshMaterialList");
        // Every face index must name one of the nmat materials, so with nmat 0 any index fails.
        if (idx[i] >= nmat)
            return fail(error, "MeshMaterialList: material " + std::to_string(idx[i]) + " out of range");
    }
    for (const child& c : o.children) {
        const object& t = child_object(doc, c);
        if (t.type != "Material") continue;
        // Material children beyond nmat are ignored; having fewer than nmat is an error below.
        if (mats.size() == nmat) break;
        mesh_material m;
        if (!read_material(doc, t, m, error)) return false;
        mats.push_back(std::move(m));
    }
    if (mats.size() < nmat)
        return fail(error, "MeshMaterialList names " + std::to_string(nmat) + " materials but holds " +
                               std::to_string(mats.size()));
    // Faces past the list take the last index given.
    attribs.assign(face_count, 0);
    // For example, nidx 2 with indices 1 and 3 over 4 faces gives 1, 3, 3, 3. nidx 0 gives
    // material 0 to every face, and indices beyond face_count are dropped.
    for (uint32_t f = 0; f < face_count; ++f) attribs[f] = nidx == 0 ? 0 : idx[std::min(f, nidx - 1)];
    return true;
}

}  // namespace

void compute_bounds(mesh_data& m) {
    // Resets all bounds first, so an empty mesh ends with a zero box and a zero radius.
    m.box_min = m.box_max = m.sphere_centre = vec3{};
    m.sphere_radius = 0;
    if (m.vertices.empty()) return;
    compute_bounding_box(m.vertices.data(), m.vertices.size(), sizeof(mesh_vertex), &m.box_min, &m.box_max);
    compute_bounding_sphere(m.vertices.data(), m.vertices.size(), sizeof(mesh_vertex), &m.sphere_centre,
                            &m.sphere_radius);
}

bool build_mesh(const document& doc, const object& o, mesh_data& out, std::string& error) {
    // out is reset before reading, so on failure it holds whatever was filled in so far.
    out = mesh_data{};
    out.name = o.name;
    data_cursor cur(o);
    uint32_t nv = 0, nf = 0;
    std::vector<vec3> positions;
    if (!cur.u32(nv) || !read_vectors(cur, nv, positions)) return fail(error, "Mesh: malformed vertex list");
    if (!cur.u32(nf)) return fail(error, "Mesh: malformed face list");
    std::vector<std::vector<uint32_t>> faces;
    // Face indices are checked against nv here, so later lookups into positions stay in range.
    if (!read_faces(cur, nf, nv, faces, "Mesh", error)) return false;
    if (nf == 0) return fail(error, "Mesh has no faces");
    for (const auto& f : faces)
        if (f.size() < 3) return fail(error, "Mesh: a face with fewer than three vertices");

    std::vector<vec3> normals;
    std::vector<std::vector<uint32_t>> face_normals;
    std::vector<float> uvs;
    std::vector<uint32_t> poly_attr(nf, 0);
    std::vector<uint32_t> rep(nv);  // a position's representative among equal positions
    // Starting as the identity means that, without VertexDuplicationIndices, each position is its
    // own representative.
    std::iota(rep.begin(), rep.end(), 0u);
    bool have_list = false, have_dups = false;
    for (const child& c : o.children) {
        const object& t = child_object(doc, c);
        // Only the first child of each kind is used; file_normals, file_texcoords, have_dups and
        // have_list mark which have been taken. A malformed first child fails the whole mesh.
        if (t.type == "MeshNormals" && !out.file_normals) {
            data_cursor nc(t);
            uint32_t nn = 0, nfn = 0;
            if (!nc.u32(nn) || !read_vectors(nc, nn, normals) || !nc.u32(nfn))
                return fail(error, "MeshNormals: malformed");
            // Normal faces must match the mesh faces one for one and corner for corner, since
            // corner q of face f pairs faces[f][q] with face_normals[f][q].
            if (nfn != nf) return fail(error, "MeshNormals: face count differs from the mesh's");
            if (!read_faces(nc, nfn, nn, face_normals, "MeshNormals", error)) return false;
            for (uint32_t f = 0; f < nf; ++f)
                if (face_normals[f].size() != faces[f].size())
                    return fail(error, "MeshNormals: face " + std::to_string(f) + " has another vertex count");
            out.file_normals = true;
        } else if (t.type == "MeshTextureCoords" && !out.file_texcoords) {
            data_cursor tc(t);
            uint32_t nt = 0;
            if (!tc.u32(nt)) return fail(error, "MeshTextureCoords: malformed");
            // One UV pair per position, read as u then v.
            if (nt != nv) return fail(error, "MeshTextureCoords: count differs from the vertex count");
            if (static_cast<uint64_t>(nt) * 2 > tc.remaining()) return fail(error, "MeshTextureCoords: truncated");
            uvs.resize(static_cast<size_t>(nt) * 2);
            for (float& f : uvs)
                if (!tc.f32(f)) return fail(error, "MeshTextureCoords: malformed");
            out.file_texcoords = true;
        } else if (t.type == "VertexDuplicationIndices" && !have_dups) {
            data_cursor dc(t);
            uint32_t ni = 0, orig = 0;
            if (!dc.u32(ni) || !dc.u32(orig)) return fail(error, "VertexDuplicationIndices: malformed");
            if (ni != nv) return fail(error, "VertexDuplicationIndices: count differs from the vertex count");
            for (uint32_t i = 0; i < ni; ++i) {
                // Each file entry overwrites the identity entry for that position.
                if (!dc.u32(rep[i])) return fail(error, "VertexDuplicationIndices: truncated");
                if (rep[i] >= nv) return fail(error, "VertexDuplicationIndices: index out of range");
            }
            have_dups = true;
        } else if (t.type == "MeshMaterialList" && !have_list) {
            if (!read_material_list(doc, t, nf, poly_attr, out.materials, error)) return false;
            have_list = true;
        }
    }

    // Triangulate; each (position, normal) pair becomes one vertex.
    struct corner {
        // A triangle corner is a position index plus a normal index. Without file normals the
        // normal index is no_adjacent_face, so corners differ by position only.
        uint32_t pos, nrm;
    };
    std::vector<corner> corners;      // three per triangle
    std::vector<uint32_t> tri_attr;
    for (uint32_t f = 0; f < nf; ++f) {
        const auto& p = faces[f];
        // Fans each polygon from its first corner: a quad 0,1,2,3 becomes 0,1,2 and 0,2,3, and a
        // face of k corners yields k-2 triangles.
        for (size_t k = 1; k + 1 < p.size(); ++k) {
            size_t ks[3] = {0, k, k + 1};
            for (size_t q : ks)
                corners.push_back({p[q], out.file_normals ? face_normals[f][q] : no_adjacent_face});
            tri_attr.push_back(poly_attr[f]);
        }
    }
    size_t ntri = tri_attr.size();
    std::vector<uint32_t> order(ntri);
    std::iota(order.begin(), order.end(), 0u);
    // The sort is stable, so triangles of one material keep their file order.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return tri_attr[a] < tri_attr[b]; });

    std::unordered_map<uint64_t, uint32_t> vertex_of;
    std::vector<corner> vkeys;
    std::vector<uint32_t> tri_vertex(ntri * 3);
    for (size_t s = 0; s < ntri; ++s) {
        for (int k = 0; k < 3; ++k) {
            const corner& c = corners[order[s] * 3 + static_cast<size_t>(k)];
            // A vertex is one distinct (position, normal) pair. The first corner with a new pair,
            // in sorted triangle order, gets the next vertex number.
            uint64_t key = (static_cast<uint64_t>(c.pos) << 32) | c.nrm;
            auto [it, fresh] = vertex_of.try_emplace(key, static_cast<uint32_t>(vkeys.size()));
            if (fresh) {
                vkeys.push_back(c);
                // At most 65535 vertices are allowed, so every index fits in uint16_t.
                if (vkeys.size() > 65535)
                    return fail(error, "Mesh needs more than 65535 vertices; indices are 16-bit");
            }
            tri_vertex[s * 3 + static_cast<size_t>(k)] = it->second;
        }
    }

    out.vertices.resize(vkeys.size());
    for (size_t i = 0; i < vkeys.size(); ++i) {
        mesh_vertex& v = out.vertices[i];
        v.pos = positions[vkeys[i].pos];
        if (out.file_normals) v.normal = normals[vkeys[i].nrm];
        if (out.file_texcoords) {
            // UVs follow the position index, so vertices split only by their normals share one UV
            // pair.
            v.u = uvs[vkeys[i].pos * 2];
            v.v = uvs[vkeys[i].pos * 2 + 1];
        }
    }
    out.indices.resize(ntri * 3);
    out.attributes.resize(ntri);
    // Triangles are written in sorted order, so out.attributes never decreases along the list.
    for (size_t s = 0; s < ntri; ++s) {
        for (int k = 0; k < 3; ++k)
            out.indices[s * 3 + static_cast<size_t>(k)] = static_cast<uint16_t>(tri_vertex[s * 3 + static_cast<size_t>(k)]);
        out.attributes[s] = tri_attr[order[s]];
    }

    // Indices were checked above, so this cannot fail.
    if (!out.file_normals)
        compute_vertex_normals(out.vertices.data(), out.vertices.size(), sizeof(mesh_vertex),
                               offsetof(mesh_vertex, normal), out.indices.data(), ntri);

    // Point representatives: the first vertex of each group of equal positions.
    out.point_reps.resize(vkeys.size());
    {
        std::unordered_map<uint32_t, uint32_t> first;
        for (size_t i = 0; i < vkeys.size(); ++i)
            out.point_reps[i] = first.try_emplace(rep[vkeys[i].pos], static_cast<uint32_t>(i)).first->second;
    }
    // Adjacency over the representatives, so split vertices still join faces.
    std::unordered_map<uint64_t, uint32_t> edge_face;
    auto pos_of = [&](size_t s, int k) { return out.point_reps[out.indices[s * 3 + static_cast<size_t>(k)]]; };
    for (size_t s = 0; s < ntri; ++s)
        for (int e = 0; e < 3; ++e) {
            // Each directed edge, from corner e to corner e+1, maps to the first triangle that
            // holds it.
            uint64_t key = (static_cast<uint64_t>(pos_of(s, e)) << 32) | pos_of(s, (e + 1) % 3);
            edge_face.try_emplace(key, static_cast<uint32_t>(s));
        }
    out.adjacency.assign(ntri * 3, no_adjacent_face);
    for (size_t s = 0; s < ntri; ++s)
        for (int e = 0; e < 3; ++e) {
            // The neighbour across an edge is the triangle holding the same edge in the opposite
            // direction, so only consistently wound neighbours are found. A match with the
            // triangle itself leaves no_adjacent_face.
            uint64_t rev = (static_cast<uint64_t>(pos_of(s, (e + 1) % 3)) << 32) | pos_of(s, e);
            auto it = edge_face.find(rev);
            if (it != edge_face.end() && it->second != s) out.adjacency[s * 3 + static_cast<size_t>(e)] = it->second;
        }

    // Attribute table: runs of faces with one material.
    for (size_t s = 0; s < ntri;) {
        size_t e = s;
        uint32_t lo = 0xFFFFFFFFu, hi = 0;
        while (e < ntri && out.attributes[e] == out.attributes[s]) {
            for (int k = 0; k < 3; ++k) {
                lo = std::min<uint32_t>(lo, out.indices[e * 3 + static_cast<size_t>(k)]);
                hi = std::max<uint32_t>(hi, out.indices[e * 3 + static_cast<size_t>(k)]);
            }
            ++e;
        }
        attribute_range r;
        r.attrib = out.attributes[s];
        r.face_start = static_cast<uint32_t>(s);
        r.face_count = static_cast<uint32_t>(e - s);
        // The vertex range spans the lowest to the highest index the run uses, so it may include
        // vertices used only by other runs.
        r.vertex_start = lo;
        r.vertex_count = hi - lo + 1;
        out.attribute_table.push_back(r);
        s = e;
    }
    compute_bounds(out);
    return true;
}

const object* find_first_mesh(const document& doc) {
    // Pushed in reverse so the top of the stack is the first object in file order, giving a
    // depth-first search in file order.
    std::vector<uint32_t> stack(doc.top.rbegin(), doc.top.rend());
    size_t visited = 0;
    // visited caps the pops at one more than the object count, so child targets that form a cycle
    // cannot loop forever.
    while (!stack.empty() && visited++ <= doc.objects.size()) {
        const object& o = doc.at(stack.back());
        stack.pop_back();
        if (o.type == "Mesh") return &o;
        // Only Frames are entered, and only their nested children, so a Mesh reached only by
        // reference or inside another type is not found.
        if (o.type != "Frame") continue;
        for (size_t i = o.children.size(); i-- > 0;)
            if (!o.children[i].reference) stack.push_back(o.children[i].target);
    }
    return nullptr;
}

void mesh_to_document(const mesh_data& m, document& doc) {
    // Added at the top level. Values follow the Mesh layout: vertex count, x y z for each vertex,
    // face count, then each triangle as 3 followed by its three indices.
    object& mo = add_object(doc, "Mesh", m.name, nullptr);
    push_int(mo, static_cast<int64_t>(m.vertices.size()));
    for (const mesh_vertex& v : m.vertices) {
        push_real(mo, v.pos.x);
        push_real(mo, v.pos.y);
        push_real(mo, v.pos.z);
    }
    uint32_t nf = m.face_count();
    auto push_faces = [&](object& o) {
        push_int(o, nf);
        for (uint32_t f = 0; f < nf; ++f) {
            push_int(o, 3);
            for (int k = 0; k < 3; ++k) push_int(o, m.indices[f * 3 + static_cast<size_t>(k)]);
        }
    };
    push_faces(mo);
    // Normals are written one per vertex, and MeshNormals reuses the mesh's faces, so a normal
    // index equals its vertex index.
    object& no = add_object(doc, "MeshNormals", "", &mo);
    push_int(no, static_cast<int64_t>(m.vertices.size()));
    for (const mesh_vertex& v : m.vertices) {
        push_real(no, v.normal.x);
        push_real(no, v.normal.y);
        push_real(no, v.normal.z);
    }
    push_faces(no);
    // Texture coordinates are written for every mesh, whether or not its source file had any.
    object& to = add_object(doc, "MeshTextureCoords", "", &mo);
    push_int(to, static_cast<int64_t>(m.vertices.size()));
    for (const mesh_vertex& v : m.vertices) {
        push_real(to, v.u);
        push_real(to, v.v);
    }
    // Written only when point_reps has one entry per vertex. The second number counts the vertices
    // that are their own representative.
    if (m.point_reps.size() == m.vertices.size()) {
        object& dup = add_object(doc, "VertexDuplicationIndices", "", &mo);
        push_int(dup, static_cast<int64_t>(m.vertices.size()));
        size_t distinct = 0;
        for (size_t i = 0; i < m.point_reps.size(); ++i)
            if (m.point_reps[i] == i) ++distinct;
        push_int(dup, static_cast<int64_t>(distinct));
        for (uint32_t r : m.point_reps) push_int(dup, r);
    }
    if (m.materials.empty()) return;
    object& lo = add_object(doc, "MeshMaterialList", "", &mo);
    push_int(lo, static_cast<int64_t>(m.materials.size()));
    push_int(lo, nf);
    // Faces beyond m.attributes get material 0.
    for (uint32_t f = 0; f < nf; ++f) push_int(lo, f < m.attributes.size() ? m.attributes[f] : 0);
    for (const mesh_material& mat : m.materials) {
        object& ma = add_object(doc, "Material", "", &lo);
        // The same eleven floats, in the order read_material reads them.
        for (float x : {mat.diffuse.r, mat.diffuse.g, mat.diffuse.b, mat.diffuse.a, mat.power, mat.specular.r,
                        mat.specular.g, mat.specular.b, mat.emissive.r, mat.emissive.g, mat.emissive.b})
            push_real(ma, x);
        if (!mat.texture.empty()) {
            object& tf = add_object(doc, "TextureFilename", "", &ma);
            push_string(tf, mat.texture);
        }
    }
}

bool save_mesh(std::string_view path, const mesh_data& m) {
    // Builds a fresh document, lets init_document prepare it, then writes it in binary, where
    // values go out as integer and float lists without any template lookup.
    document doc;
    init_document(doc);
    mesh_to_document(m, doc);
    return write_document_file(path, doc, encoding::binary);
}

}  // namespace plat::xfile
