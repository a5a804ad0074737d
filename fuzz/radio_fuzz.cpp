// libFuzzer target of the scenery's radio file reader: any input must give
// at most 1024 records, each text shorter than its buffer and free of
// control characters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "scenery/radio_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<radio_record> records;
    parse_radio_file(std::string_view(reinterpret_cast<const char*>(data), size), records);
    if (records.size() > static_cast<size_t>(max_radio_records))
        __builtin_trap();
    for (const radio_record& r : records) {
        const size_t n = strnlen(r.text, radio_text_capacity);
        if (n >= radio_text_capacity)
            __builtin_trap();
        for (size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(r.text[i]) < 32)
                __builtin_trap();
    }
    if (!records.empty() && records.back().text[0] == '\0')
        __builtin_trap();
    return 0;
}
