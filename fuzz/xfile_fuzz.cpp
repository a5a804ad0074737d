// libFuzzer target of the .x reader: any input must be read or refused
// cleanly, and what is read must build, walk and write without fault; the
// animated hierarchy must load it (without a drawing device), evaluate its
// keys at any time and free it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/xfile/xfile.h"
#include "platform/xfile/xframes.h"
#include "platform/xfile/xmesh.h"
#include "graphics/shierarchy.h"

// Without a drawing device: textures are not made, models are not drawn.
gfx::device* d3d_device = nullptr;
uint8_t can_a8r8g8b8 = 0, can_a4r4g4b4 = 0;

namespace {

void animated_hierarchy(const uint8_t* data, size_t size, const plat::xfile::read_limits& base) {
    using namespace plat::xfile;
    read_limits lim = base;
    lim.keep_unresolved_references = true;
    document doc;
    std::string err;
    if (!read_document(std::string_view(reinterpret_cast<const char*>(data), size), doc, err, lim)) return;
    SHierarchy h;
    if (h.load_document(doc, "fuzz.x") != plat::ok) return;
    // Times from the input's first bytes, and the edges.
    float times[4] = {0.0f, h.period, -3.0f, 1e9f};
    if (size >= 4) std::memcpy(&times[0], data, 4);
    for (float t : times) {
        h.set_time(t);
        h.set_time(t + 1.0f);
    }
    h.playing = 1;
    h.animate();
}

}  // namespace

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
    animated_hierarchy(data, size, lim);
    return 0;
}
