// libFuzzer target of the object group file reader ("p%03d.def"): any input
// must be read or refused cleanly, with bounded names and finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/group_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static std::vector<group_object> objects;
    static std::vector<group_event> events;
    std::string error;
    parse_group_objects(text, objects, error);
    for (const group_object& o : objects) {
        if (strnlen(o.name, group_word_capacity) >= group_word_capacity || o.name[0] == '\0')
            __builtin_trap();
        for (float v : o.values)
            if (!std::isfinite(v))
                __builtin_trap();
    }
    parse_group_events(text, events, error);
    for (const group_event& e : events)
        if (strnlen(e.keyword, group_word_capacity) >= group_word_capacity ||
            (group_event_takes_word(e.keyword) && e.word[0] == '\0'))
            __builtin_trap();
    return 0;
}
