/*
 * Implements the navigation map's map_world interface over the program's globals: grid and chart
 * conversions, the main camera, the wind, the shared waypoint arrays, the boats and their tracks,
 * and land reloads. The single file-local object keeps no state; install_map_world points map_link
 * at it. Waypoint reads and edits check the index against route_count, which is clamped to the
 * arrays' capacity, so a bad index is ignored.
 */
#include "app/map_world.h"

#include "app/app.h"

#include <algorithm>

#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "graphics/camera.h"
#include "instruments/nav_map.h"
#include "scenery/chart.h"

namespace {

class program_map_world final : public map_world {
public:
    map_grid grid() override { return {get_map_cell_size(), get_map_center_x(), get_map_center_y()}; }
    float longitude_scale() override { return get_longitude_scale(); }
    float chart_x(float column) override { return map_x_to_chart(column); }
    float chart_y(float row) override { return map_y_to_chart(row); }
    int32_t active_land_area() override { return get_active_land_area(); }
    // Reads the translation row (row 3) of the camera's world matrix.
    void camera_position(float* x, float* y, float* z) override {
        *x = main_camera.world.m[3][0];
        *y = main_camera.world.m[3][1];
        *z = main_camera.world.m[3][2];
    }
    // Row 2 of the world matrix is the camera's z axis; only its x and z parts are returned, the
    // heading on the ground plane.
    void camera_forward(float* x, float* z) override {
        *x = main_camera.world.m[2][0];
        *z = main_camera.world.m[2][2];
    }
    void set_camera_position(float x, float y, float z) override { main_camera.set_position(x, y, z); }
    float wind_speed() override { return ::wind_speed; }
    float wind_direction() override { return ::wind_direction; }
    // Passes false as the last argument, where the GPS adapter passes true.
    void render_top_view(float x, float z, float half) override { ::render_map_view(x, z, half, false); }
    void chart_setup(float x1, float y1, float x2, float y2, float gx1, float gz1, float gx2, float gz2,
                     float zoom) override {
        ::chart_setup(world_land, x1, y1, x2, y2, gx1, gz1, gx2, gz2, zoom, 1);
    }
    int32_t route_count() override { return std::clamp(waypoint_count, 0, route_capacity); }
    bool waypoint(int32_t i, float* column, float* row, uint8_t* flags) override {
        if (i < 0 || i >= route_count())
            return false;
        *column = waypoint_x[i];
        *row = waypoint_y[i];
        *flags = waypoint_flags[i];
        return true;
    }
    void move_waypoint(int32_t i, float column, float row) override {
        if (i < 0 || i >= route_count())
            return;
        waypoint_x[i] = column;
        waypoint_y[i] = row;
        // Notifies only after a move inside the route; a bad index returns first.
        on_route_changed();
    }
    void toggle_unlink(int32_t i) override {
        if (i >= 0 && i < route_count())
            waypoint_flags[i] = waypoint_flags[i] ? 0 : 1;
    }
    void add_waypoint(float column, float row) override { ::add_waypoint(column, row); }
    void remove_last_waypoint() override { ::remove_last_waypoint(); }
    int32_t boat_count() override { return get_boat_count(); }
    bool boat_position(int32_t i, float out[3]) override { return get_boat_position(i, out); }
    void set_boat_position(int32_t i, const float p[3]) override { ::set_boat_position(i, p); }
    float boat_heading(int32_t i) override { return get_boat_heading(i); }
    const char* boat_name(int32_t i) override { return get_boat_name(i); }
    const char* boat_player_name(int32_t i) override { return get_boat_vivora_name(i); }
    int32_t own_boat_number() override { return get_own_boat_number(); }
    // Takes a 0-based boat index directly, unlike the GPS adapter, which turns the own boat number
    // n into n - 1.
    int32_t* next_waypoint(int32_t i) override { return boat_next_waypoint_ptr(i); }
    // E.g. if boat_track_capacity were 100 and 150 points were counted, 99 segments are reported,
    // which read all 100 points; a negative count gives 0.
    const void* track(int32_t i, int32_t* segments) override {
        // A strip of n segments reads n + 1 points: at most the array.
        *segments = std::clamp(get_boat_track_count(i), 0, boat_track_capacity - 1);
        // Returns point 0 whatever the count; the caller reads segments + 1 points from there.
        return get_boat_track_point(i, 0);
    }
    bool set_map_center(float longitude, float latitude) override { return ::set_map_center(longitude, latitude); }
    void reload_land() override { ::reload_land(); }
    bool start_screen_up() override { return ::start_screen_up; }
};

program_map_world program_link;

}  // namespace

void install_map_world() { map_link = &program_link; }
