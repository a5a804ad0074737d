#pragma once

#include "platform/gfx.h"

namespace plat::xfile {
struct mesh_data;
}

// The device copy of a loaded model: its vertices (position, normal, one
// texture coordinate) and 16-bit indices in two managed buffers, as the
// model frames draw them. `source` names the owner in the log.

// Releases both buffers and clears the slots.
void release_model_buffers(gfx::vertex_buffer** vertices, gfx::index_buffer** indices);
// Releases what the slots hold, then makes and fills both buffers from the
// model; false (both slots empty) without a model, a device or geometry,
// or when a buffer cannot be made.
bool make_model_buffers(const plat::xfile::mesh_data* model, gfx::vertex_buffer** vertices,
                        gfx::index_buffer** indices, const char* source);
