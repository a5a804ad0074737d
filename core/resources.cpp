/*
 * Finds built-in resource bytes by kind and number. The fixed table (far box model, about text,
 * keys card) is searched first and must match both the number and the exact kind string. Only for
 * kind "BINARY" does the search go on to the built-in pictures, which are matched by number alone.
 */
#include "core/resources.h"

#include <cstring>

// Made at build time (resources/make_far_box.cpp).
extern const uint8_t far_box_model[];
extern const size_t far_box_model_size;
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
// Includes the terminating '\0', so the about text's size is one more than its visible characters.
const size_t about_text_size = sizeof about_text;

struct resource_entry {
    const char* kind;
    int32_t number;
    const uint8_t* data;
    // A pointer to the size, read at each lookup, so the table copies no value of a size defined
    // in another file.
    const size_t* size;
};

const resource_entry resource_table[] = {
    {"BINARY", resource_far_box, far_box_model, &far_box_model_size},
    {"TEXT", resource_about_text, reinterpret_cast<const uint8_t*>(about_text), &about_text_size},
    {"TEXT", resource_keys_card, keys_card_text, &keys_card_text_size},
};

}  // namespace

bool find_resource(const char* kind, int32_t number, const uint8_t** data, size_t* size) {
    if (!kind)
        return false;
    for (const resource_entry& r : resource_table) {
        // Table entries are searched first, so a built-in picture with the same number is never
        // returned for kind "BINARY".
        if (r.number == number && std::strcmp(r.kind, kind) == 0) {
            if (data)
                *data = r.data;
            if (size)
                *size = *r.size;
            return true;
        }
    }
    // Pictures answer only to "BINARY": a "TEXT" number with no table entry, or a null kind, is
    // not found.
    if (std::strcmp(kind, "BINARY") != 0)
        return false;
    for (size_t i = 0; i < built_in_picture_count; ++i) {
        const built_in_picture& p = built_in_pictures[i];
        if (p.number == number) {
            if (data)
                *data = p.data;
            if (size)
                *size = p.size;
            return true;
        }
    }
    return false;
}
