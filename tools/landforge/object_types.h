#pragma once
// The object types of the property panel: for any object name, the six
// captions of the panel's boxes and the six values a new object of that
// type starts with. A type is found by the first key that occurs anywhere
// in the name (upper and lower case differ); a name with no key is a model.
#include <array>
#include <string_view>

namespace landforge {

struct object_type {
    const char* key;                     // nullptr for the last row (models)
    std::array<const char*, 6> caption;  // boxes 0..5
    const char* default_name;            // box 0's default
    std::array<int, 5> default_value;    // boxes 1..5
};

constexpr int object_type_count = 19;

// The row (0-based) of the type table that `name` takes.
int find_object_type(std::string_view name);
const object_type& object_type_row(int row);

}  // namespace landforge
