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
extern const uint8_t start_button1[], start_button2[], start_button3[], start_button4[], start_button5[],
    start_button6[];
extern const size_t start_button1_size, start_button2_size, start_button3_size, start_button4_size,
    start_button5_size, start_button6_size;
// Made at build time (resources/make_keys_card.cpp).
extern const uint8_t keys_card_text[];
extern const size_t keys_card_text_size;

namespace {

const char about_text[] =
    "Brinemark\n\n"
    "A real-time boat simulator: sail, motor and dive on a living sea, under\n"
    "changing weather, by day and by night, alone or with friends over the\n"
    "network.\n\n"
    "The start screen sets up your boat, the place and the weather; the\n"
    "menu bar appears when the pointer reaches the top of the screen.\n";
const size_t about_text_size = sizeof about_text;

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
    {"BINARY", resource_start_button_first, start_button1, &start_button1_size},
    {"BINARY", resource_start_button_first + 1, start_button2, &start_button2_size},
    {"BINARY", resource_start_button_first + 2, start_button3, &start_button3_size},
    {"BINARY", resource_start_button_first + 3, start_button4, &start_button4_size},
    {"BINARY", resource_start_button_first + 4, start_button5, &start_button5_size},
    {"BINARY", resource_start_button_first + 5, start_button6, &start_button6_size},
    {"TEXT", resource_about_text, reinterpret_cast<const uint8_t*>(about_text), &about_text_size},
    {"TEXT", resource_keys_card, keys_card_text, &keys_card_text_size},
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
