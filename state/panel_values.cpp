/*
 * Maps each slot number to its value type, defaulting to f32.
 */
#include "state/panel_values.h"

panel_value_type panel_slot_type(int s) {
    if (s == 15)
        return panel_value_type::i32;
    if (s >= 27 && s <= 34)
        return panel_value_type::u8;
    return panel_value_type::f32;
}
