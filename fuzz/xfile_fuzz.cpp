// libFuzzer target of the .x reader: any input must be read or refused
// cleanly, and what is read must build, walk and write without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xfile/xfile.h"
#include "platform/xfile/xframes.h"
#include "platform/xfile/xmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plat::xfile;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const read_limits lim;  // the program's own limits
    document doc;
    std::string err;
    if (!read_document(bytes, doc, err, lim)) return 0;
    for (const auto& o : doc.objects) {
        if (o->type != "Mesh") continue;
        mesh_data m;
        if (build_mesh(doc, *o, m, err)) {
            document saved;
            init_document(saved);
            mesh_to_document(m, saved);
            document back;
            std::string bin = write_document(saved, encoding::binary);
            if (!read_document(bin, back, err, lim)) __builtin_trap();  // our own mesh files must read
        }
    }
    frame_node root;
    extract_hierarchy(doc, root);
    animation_data anim;
    extract_animations(doc, anim);
    document again;
    (void)read_document(write_document(doc, encoding::binary), again, err, lim);
    (void)write_document(doc, encoding::text);
    return 0;
}
