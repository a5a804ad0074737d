#include "core/resources.h"

#include <cstring>

// Made at build time (resources/make_far_box.cpp).
extern const uint8_t far_box_model[];
extern const size_t far_box_model_size;
// Made at build time (resources/make_gui_pictures.cpp).
extern const uint8_t splash_picture[];
extern const size_t splash_picture_size;
extern const uint8_t knob_picture[];
extern const size_t knob_picture_size;

namespace {

struct resource_entry {
    const char* kind;
    int32_t number;
    const uint8_t* data;
    const size_t* size;
};

const resource_entry resource_table[] = {
    {"BINARY", resource_far_box, far_box_model, &far_box_model_size},
    {"BINARY", resource_splash, splash_picture, &splash_picture_size},
    {"BINARY", resource_knob, knob_picture, &knob_picture_size},
};

}  // namespace

bool find_resource(const char* kind, int32_t number, const uint8_t** data, size_t* size) {
    if (!kind)
        return false;
    for (const resource_entry& r : resource_table) {
        if (r.number == number && std::strcmp(r.kind, kind) == 0) {
            if (data)
                *data = r.data;
            if (size)
                *size = *r.size;
            return true;
        }
    }
    return false;
}
