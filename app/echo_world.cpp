/*
 * Adapts the program's world globals to the echo sounder's echo_world interface through one
 * file-local object, which install_echo_world makes the sounder's link.
 */
#include "app/echo_world.h"

#include "app/world_boats.h"
#include "app/world_state.h"
#include "instruments/echo_sounder.h"

namespace {

class program_echo_world final : public echo_world {
public:
    void own_position(float* x, float* y, float* z) override {
        *x = get_own_position_x();
        *y = get_own_position_y();
        *z = get_own_position_z();
    }
    // Reports only whether get_elevation returned a non-null pointer.
    bool elevation(float x, float z, float* height) override { return get_elevation(x, z, height) != nullptr; }
    int32_t surface_heights(float* heights, int32_t capacity) override {
        // The count starts at 0, so the result stays 0 unless collect_surface_heights sets it.
        int32_t count = 0;
        collect_surface_heights(&count, heights, capacity);
        return count;
    }
};

program_echo_world program_link;

}  // namespace

void install_echo_world() { echo_link = &program_link; }
