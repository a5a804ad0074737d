#include "boats/boat.h"

#include "core/log.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/options.h"
#include "platform/files.h"
#include "world/wake.h"

std::unique_ptr<boat_cockpit> (*make_boat_cockpit)() = nullptr;

namespace {
int32_t next_boat_serial() {
    static int32_t last = 0;
    return last < INT32_MAX ? ++last : last;
}
}  // namespace

boat::boat() : serial(next_boat_serial()) {
    // The two wakes live as long as the record: the wide kind first, then
    // the narrow one. A wake that cannot be made stays null (no trail).
    for (wake*& w : wakes)
        w = new (std::nothrow) wake();
    set_config_defaults();
    // Last, the own cockpit panel, which reads this boat's values.
    if (make_boat_cockpit)
        cockpit = make_boat_cockpit();
    if (cockpit)
        bind_panel_values(&cockpit->sources());
}

boat::~boat() {
    release(false);
    for (wake*& w : wakes) {
        delete w;
        w = nullptr;
    }
}

float boat_file_scale() {
    return options.realistic_boat_scale ? world_scale : 1.0f;
}

std::string boat::folder_file(std::string_view file) const {
    if (!plat::is_safe_name(name, boat_name_size - 1)) {
        log_printf("Boat name \"%s\" is not a folder name: %.*s not used", name, static_cast<int>(file.size()),
                   file.data());
        return {};
    }
    std::string p = "boats\\";
    p += name;
    p += '\\';
    p += file;
    return p;
}
