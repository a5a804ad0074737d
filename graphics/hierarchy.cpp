/*
 * Loads a model document into a hierarchy. load clears the earlier children, takes the folder of
 * the path as the texture folder, finds and parses the file, then passes each top-level object to
 * load_node with the hierarchy itself as the node, and ends by computing world transforms and the
 * radius. load_node recurses through Frame objects, each becoming a child mesh. filled_ is shared
 * by the whole recursion and is emptied before and after every load.
 */
#include "graphics/hierarchy.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "core/log.h"
#include "graphics/texture_cache.h"

namespace {

// Copies at most 127 bytes, so longer names are cut, and always terminates. The unsigned char cast
// keeps tolower defined for bytes above 127.
void set_lower_name(frame& f, const std::string& s) {
    size_t n = std::min(s.size(), sizeof(f.name) - 1);
    for (size_t i = 0; i < n; ++i)
        f.name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    f.name[n] = '\0';
}

}  // namespace

plat::result create_hierarchy(frame* parent, hierarchy** out) {
    return make_frame(parent, out);
}

void hierarchy::release() { frame::release(); }

bool hierarchy::load(std::string& path) {
    release();
    size_t sep = path.find_last_of("\\/");
    // The folder is taken before find_model_file may rewrite the path; "models/boat.x" gives
    // "models", and a bare "boat.x" gives ".".
    texture_folder = sep == std::string::npos ? std::string(".") : path.substr(0, sep);
    if (!find_model_file(path))
        return false;
    plat::xfile::document doc;
    std::string error;
    if (!read_model_document(path, doc, error)) {
        log_printf("Failed to load %s", path.c_str());
        log_printf("%s", error.c_str());
        return false;
    }
    filled_.clear();
    // The result of load_node is ignored here, so a failed branch does not fail the load.
    for (uint32_t i : doc.top)
        load_node(doc, doc.at(i), this);
    filled_.clear();
    update_transform();
    update_radius();
    return true;
}

bool hierarchy::load_node(const plat::xfile::document& doc, const plat::xfile::object& o, mesh* node) {
    if (!node)
        return false;
    if (o.type == "Mesh") {
        // The first Mesh of a node loads into it and names it; every further
        // one becomes a child mesh of its own, so nothing read before it is
        // lost.
        mesh* target = node;
        // Nodes are matched by pointer, with a linear search.
        if (std::find(filled_.begin(), filled_.end(), node) != filled_.end()) {
            mesh* extra = nullptr;
            if (create_mesh(node, &extra) != plat::ok)
                return false;
            extra->set_flags(self_lit, glow);
            target = extra;
        }
        filled_.push_back(target);
        set_lower_name(*target, o.name);
        target->load_from_data(doc, o);
        return true;
    }
    if (o.type == "FrameTransformMatrix") {
        plat::xfile::data_cursor cur(o);
        mat4 m;
        // The 16 floats are read row by row into a temporary, so short data leaves the node's
        // local matrix unchanged.
        for (auto& row : m.m)
            for (float& v : row)
                if (!cur.f32(v))
                    return false;
        node->local = m;
        return true;
    }
    if (o.type == "Frame") {
        mesh* child = nullptr;
        if (create_mesh(node, &child) != plat::ok)
            return false;
        child->set_flags(self_lit, glow);
        set_lower_name(*child, o.name);
        for (const auto& c : o.children) {
            // Reference entries are skipped; only inline child objects are read.
            if (c.reference)
                continue;
            load_node(doc, doc.target(c), child);
        }
        return true;
    }
    // Any other object type is ignored and counts as success.
    return true;
}
