/*
 * Implements the GPS unit's gps_world interface over the program's globals: the own position, map
 * grid conversions, the shared waypoint arrays, the own boat's next-waypoint slot, the beep and
 * the chart set-up. The one file-local object keeps no state of its own, and every call goes
 * straight to a global or a free function. install_gps_world points gps_link at that object, and
 * the GPS reaches these globals only through that link.
 */
#include "app/gps_world.h"

#include <algorithm>

#include "app/world_boats.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "devices/sound.h"
#include "instruments/gps.h"
#include "scenery/chart.h"

namespace {

class program_gps_world final : public gps_world {
public:
    void own_position(float* x, float* y, float* z, frame** followed) override {
        get_own_world_position(x, y, z, followed);
    }
    float cell_size() override { return get_map_cell_size(); }
    float centre_column() override { return get_map_center_x(); }
    float centre_row() override { return get_map_center_y(); }
    float chart_x(float column) override { return map_x_to_chart(column); }
    float chart_y(float row) override { return map_y_to_chart(row); }
    // The count is clamped to 0..route_capacity, so waypoint reads only indices inside the arrays;
    // a count of -1 reports an empty route.
    int32_t route_count() override { return std::clamp(waypoint_count, 0, route_capacity); }
    bool waypoint(int32_t index, float* column, float* row) override {
        if (index < 0 || index >= route_count())
            return false;
        *column = waypoint_x[index];
        *row = waypoint_y[index];
        return true;
    }
    bool waypoint_position(int32_t index, float* x, float* z) override {
        return index >= 0 && index < route_count() && get_waypoint_position(index, x, z);
    }
    int32_t* own_next_waypoint() override {
        const int32_t n = get_own_boat_number();
        // Boat numbers here start at 1: number n maps to slot n - 1, and 0 or less means there is
        // no own boat, so the caller gets null.
        return n > 0 ? boat_next_waypoint_ptr(n - 1) : nullptr;
    }
    float own_boat_length() override { return get_own_boat_length(); }
    float sim_step() override { return ::sim_step; }
    void beep() override {
        if (sound_slots[sound_beep])
            sound_play_from_start(sound_slots[sound_beep]);
    }
    // Passes true as the last argument, where the map adapter's top view passes false.
    void render_map_view(float x, float z, float half) override { ::render_map_view(x, z, half, true); }
    void chart_setup(float x1, float y1, float x2, float y2, float gx1, float gz1, float gx2, float gz2,
                     float scale) override {
        ::chart_setup(world_land, x1, y1, x2, y2, gx1, gz1, gx2, gz2, scale, 2);
    }
    bool append_waypoint(float column, float row) override {
        // The bound here is route_max_points rather than route_capacity; a negative count refuses
        // the append instead of writing before the arrays.
        if (waypoint_count < 0 || waypoint_count >= route_max_points)
            return false;
        // Written here rather than through add_waypoint, which would make
        // the first waypoint every boat's target.
        waypoint_x[waypoint_count] = column;
        waypoint_y[waypoint_count] = row;
        waypoint_flags[waypoint_count] = 0;
        ++waypoint_count;
        // Runs after the count has grown, so on_route_changed sees the new point.
        on_route_changed();
        return true;
    }
    void remove_last_waypoint() override { ::remove_last_waypoint(); }
    void reverse_route() override { ::reverse_route(); }
    void restart_boat_tracks() override { update_boat_map_cells(); }
};

program_gps_world program_link;

}  // namespace

void install_gps_world() { gps_link = &program_link; }
