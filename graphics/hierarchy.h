#pragma once
#include <string>
#include <vector>

#include "graphics/mesh.h"
#include "platform/xfile/xfile.h"

// A mesh that loads a whole .x file as a tree of meshes: every Frame of the
// file becomes a child mesh with the Frame's name (lower-cased) and its
// transform, holding the Frame's meshes, nested as in the file. A Mesh at
// the top level loads into the hierarchy itself. The static counterpart of
// the animated hierarchy.
class hierarchy : public mesh {
public:
    // Releases the child frames only; the hierarchy's own model stays until
    // it is destroyed.
    void release() override;
    // Loads the file (its ".xx" namesake when the ".x" file is missing; the
    // path is rewritten). Set the flags first: each child mesh copies
    // self_lit and glow from the root as it is made. False when the file is
    // missing or cannot be read; errors inside the tree end that branch only.
    bool load(std::string& path);
    // Reads one data object of the file into node.
    bool load_node(const plat::xfile::document& doc, const plat::xfile::object& object, mesh* node);

private:
    // The nodes that have taken a Mesh in the current load.
    std::vector<const mesh*> filled_;
};

// Makes a hierarchy, owned, attached to parent when one is given; plat::ok,
// or plat::e_fail when allocation fails (*out is then null).
plat::result create_hierarchy(frame* parent, hierarchy** out);
