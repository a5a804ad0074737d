#pragma once
// A small world for the radar: boats placed by hand with their tracks, a
// closest-approach answer, a chart of 1/60 degree per cell and counted
// top-view renders. The own position is where the GPS last saw its frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "boats/boat.h"
#include "core/clock.h"
#include "graphics/frame.h"
#include "instruments/gps.h"
#include "instruments/radar.h"

namespace radar_test {

struct fake_boat {
    float x = 0, y = 0, z = 0;
    float heading = 0, speed = 0;
    std::string name = "Boat";
    std::vector<track_point> track;  // points 0 .. count
    int32_t track_count = 0;
    bool closing = false;
    float cpa = 0, tcpa = 0;
};

class fake_world : public radar_world {
public:
    std::vector<fake_boat> boats;
    float cell = 100.0f;
    int renders = 0;
    float last_render[3] = {};

    int32_t boat_count() override { return static_cast<int32_t>(boats.size()); }
    bool boat_position(int32_t i, float out[3]) override {
        if (i < 0 || i >= boat_count())
            return false;
        out[0] = boats[i].x;
        out[1] = boats[i].y;
        out[2] = boats[i].z;
        return true;
    }
    float boat_heading(int32_t i) override { return i >= 0 && i < boat_count() ? boats[i].heading : 0.0f; }
    const char* boat_name(int32_t i) override { return i >= 0 && i < boat_count() ? boats[i].name.c_str() : nullptr; }
    float boat_speed(int32_t i) override { return i >= 0 && i < boat_count() ? boats[i].speed : 0.0f; }
    const track_point* boat_track(int32_t i, int32_t* count) override {
        if (i < 0 || i >= boat_count() || boats[i].track.empty()) {
            *count = 0;
            return nullptr;
        }
        *count = boats[i].track_count;
        return boats[i].track.data();
    }
    bool closest_approach(int32_t i, float* d, float* t) override {
        if (i < 0 || i >= boat_count() || !boats[i].closing)
            return false;
        *d = boats[i].cpa;
        *t = boats[i].tcpa;
        return true;
    }
    float cell_size() override { return cell; }
    float chart_x(float column) override { return 10.0f + column / 60.0f; }
    float chart_y(float row) override { return (1023.0f - row) / 60.0f - 20.0f; }
    void render_view(float x, float z, float half) override {
        ++renders;
        last_render[0] = x;
        last_render[1] = z;
        last_render[2] = half;
    }
};

// A fresh radar and GPS record with the own frame at the world origin
// (GPS position: the map grid's column and row 512).
class radar_fixture : public ::testing::Test {
protected:
    fake_world world;
    frame own;

    void SetUp() override {
        radar_state = radar_state_record{};
        gps_state = gps_state_record{};
        radar_link = &world;
        place_own(0, 0, 0);
        tick_ms = 100000;
    }
    void TearDown() override {
        radar_link = nullptr;
    }
    void place_own(float x, float z, float heading) {
        own.world = mat4{};
        own.world.m[0][0] = own.world.m[1][1] = own.world.m[2][2] = own.world.m[3][3] = 1;
        own.world.m[3][0] = x;
        own.world.m[3][2] = z;
        // Where the GPS last saw the own frame.
        gps_state.previous_position = own.world_position();
        gps_state.x = x + 512.0f * world.cell;
        gps_state.z = z + 512.0f * world.cell;
        gps_state.heading = heading;
    }
    // A boat at a bearing (radians) and distance (metres) from the own frame.
    fake_boat& add_boat_at(float bearing, float distance) {
        fake_boat b;
        b.x = own.world.m[3][0] + distance * std::sin(bearing);
        b.z = own.world.m[3][2] + distance * std::cos(bearing);
        b.name = "Boat" + std::to_string(world.boats.size() + 1);
        world.boats.push_back(b);
        return world.boats.back();
    }
};

}  // namespace radar_test
