#pragma once
// Shared between the .x reader and writer; not for other callers.
#include <cstdint>

namespace plat::xfile {

// The built-in templates as a text .x file.
const char* builtin_template_text();

// Binary token codes.
enum bin_token : uint16_t {
    tok_name = 1,
    tok_string = 2,
    tok_integer = 3,
    tok_guid = 5,
    tok_integer_list = 6,
    tok_float_list = 7,
    tok_obrace = 10,
    tok_cbrace = 11,
    tok_oparen = 12,
    tok_cparen = 13,
    tok_obracket = 14,
    tok_cbracket = 15,
    tok_oangle = 16,
    tok_cangle = 17,
    tok_dot = 18,
    tok_comma = 19,
    tok_semicolon = 20,
    tok_template = 31,
    tok_array = 52,
};

}  // namespace plat::xfile
