#pragma once
#include <string>

// The GLSL source of one of the sea's programs by its number (253, 254, 259,
// 265, 267, 268, 269, 272); null for any other number.
const char* sea_shader_source(int id);
// When set, the sea takes its program sources from here instead (null: the
// built-in ones). Lets a test hand the sea a program that does not compile.
extern const char* (*sea_shader_source_hook)(int id);
// A program source for one drawing state: the camera under the surface
// (UNDER), the frame's fog on (FOG) and the wake image read (WAKE; off
// while it is blank) defined ahead of it.
std::string sea_shader_variant(const char* source, bool under, bool fog, bool wake = true);
