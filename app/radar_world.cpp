/*
 * Implements the radar's radar_world interface over the program's boat, map grid and view globals
 * through one stateless file-local object, which install_radar_world sets as radar_link.
 */
#include "app/radar_world.h"

#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "instruments/radar.h"

namespace {

class program_radar_world final : public radar_world {
public:
    int32_t boat_count() override { return get_boat_count(); }
    bool boat_position(int32_t i, float out[3]) override { return get_boat_position(i, out); }
    float boat_heading(int32_t i) override { return get_boat_heading(i); }
    const char* boat_name(int32_t i) override { return get_boat_name(i); }
    float boat_speed(int32_t i) override {
        // A missing speed pointer reads as speed 0.
        const float* v = boat_speed_ptr(i);
        return v ? *v : 0.0f;
    }
    const track_point* boat_track(int32_t i, int32_t* count) override {
        // count may be null, and the track pointer is returned either way; unlike the map adapter,
        // the count is passed on unclamped.
        if (count)
            *count = get_boat_track_count(i);
        return get_boat_track_point(i, 0);
    }
    bool closest_approach(int32_t i, float* distance, float* time) override { return compute_cpa(i, distance, time); }
    float cell_size() override { return get_map_cell_size(); }
    float chart_x(float column) override { return map_x_to_chart(column); }
    float chart_y(float row) override { return map_y_to_chart(row); }
    // North up: the screen turns the picture itself.
    void render_view(float x, float z, float half) override { render_radar_view(x, z, half, 0.0f); }
};

program_radar_world program_link;

}  // namespace

void install_radar_world() { radar_link = &program_link; }
