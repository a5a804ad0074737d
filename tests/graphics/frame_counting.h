#pragma once
#include <vector>

#include "graphics/frame.h"

// A frame that counts its destructions and animation passes per id, to check
// that every owned frame is destroyed exactly once (and, under
// AddressSanitizer, never touched afterwards).
struct counted_frame : frame {
    static inline std::vector<int> destroyed;
    static inline std::vector<int> animated;
    int id;

    explicit counted_frame(bool own = true) : id(static_cast<int>(destroyed.size())) {
        destroyed.push_back(0);
        animated.push_back(0);
        owned = own;
    }
    ~counted_frame() override { ++destroyed[id]; }
    void animate() override {
        frame::animate();
        ++animated[id];
    }

    static void reset() {
        destroyed.clear();
        animated.clear();
    }
};
