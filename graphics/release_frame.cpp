/*
 * Detaches, releases and deletes a frame through its holder's pointer, then nulls it.
 */
#include "graphics/release_frame.h"

int32_t release_frame(frame** f) {
    if (!f || !*f)
        return 0;
    frame* p = *f;
    p->detach();
    p->release();
    delete p;
    *f = nullptr;
    return 0;
}
