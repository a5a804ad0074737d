#pragma once
#include <concepts>
#include <cstdint>

#include "graphics/frame.h"

// Disposes of a frame held through a pointer: detaches it from its parent,
// releases what it holds (its children, device objects, texture
// references), deletes it and nulls the pointer, so a second call does
// nothing. The holder is the frame's owner whatever its owned flag says.
// Always returns 0.
int32_t release_frame(frame** f);

// The same for a pointer to a frame subclass (light*, mesh*, ...).
template <class T>
    requires(std::derived_from<T, frame> && !std::same_as<T, frame>)
int32_t release_frame(T** f) {
    if (!f)
        return 0;
    frame* base = *f;
    int32_t r = release_frame(&base);
    *f = nullptr;
    return r;
}
