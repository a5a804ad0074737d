// Boats meeting one another and the world: hull contact between two box
// hulls, the wind shadow, the collision-course horn, the object rays'
// cadence and object contact, the tow line, the anchor and the mooring
// lines, the force point table's bound; and the small services (load
// factor, viewpoints, index, panel value sources).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/weapon.h"
#include "scene/scene.h"
#include "tests/boats/motion_fixture.h"

using boat_motion_test::boat_motion_fixture;

namespace {

constexpr float pi = 3.14159265358979f;

// A 10 m box hull, 3 m wide, from 1 m below to 2 m above the model origin,
// probes at 0.5 m; 2 t with a crew of 75 kg.
const char* box_cfg =
    "0 has_sails\n1 has_engine\n20 boat_length\n0.5 boat_alt\n2000 mass\n1 cross_section_sur\n"
    "1 has_rudder\n0.5 rudder_area\n1 keel_area\n0 bridge_x\n2 bridge_y\n0 bridge_z\n";
const vec3 lo{-1.5f, -1, -5}, hi{1.5f, 2, 5};

class BoatInteract : public boat_motion_fixture {
protected:
    void SetUp() override {
        boat_motion_fixture::SetUp();
        saved_tick_ = tick_ms;
        std::memset(status_text, 0, sizeof status_text);
        load(box_cfg, lo, hi);
        other = std::make_unique<boat>();
        ASSERT_TRUE(other->load("Test", false));
        // Both in the scene's list, as boats 1 and 2.
        scene.boats[0] = b.get();
        scene.boats[1] = other.get();
        scene.boat_count = 2;
        b->set_index(0);
        other->set_index(1);
        options.check_object_collision = 1;
        options.collision_course_horn = 1;
        options.sink_when_collided = 0;
    }
    void TearDown() override {
        scene.boats[0] = scene.boats[1] = nullptr;
        scene.boat_count = 0;
        other.reset();
        tick_ms = saved_tick_;
        boat_motion_fixture::TearDown();
    }
    static void place(boat& x, vec3 at, float heading) {
        x.body_frame->set_orientation(heading, 0, 0);
        x.body_frame->set_position(at.x, at.y, at.z);
        x.heading = heading;
    }
    // The collision steps of one frame, then the pair step both ways.
    void collide() {
        b->check_collisions();
        other->check_collisions();
        b->interact_with(*other);
        other->interact_with(*b);
    }
    std::unique_ptr<boat> other;
    uint32_t saved_tick_ = 0;
};

float length(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

TEST_F(BoatInteract, FirstContactPushesApartWithTheDepthAndNeverPulls) {
    // Bow to bow, each bow 0.3 m inside the other's box; the probes come
    // from a load that left their clearance at 1,000,000.
    place(*b, {0, 0, 0}, 0);
    place(*other, {0, 0, 9.7f}, pi);
    ASSERT_EQ(b->probe_depth[0], 1000000.0f);
    const float m = std::min(b->mass, other->mass);
    ASSERT_FLOAT_EQ(m, 2075.0f);
    collide();
    // The bow probe of each boat: F = m x 0.3 x 9.81 on the other along the
    // bow's normal, and the opposite on itself.
    const float f = m * 0.3f * 9.81f;
    ASSERT_GE(b->force_point_count, 2);
    float along = 0.0f;  // the sum of b's forces along b's direction away from other
    for (int i = 0; i < b->force_point_count; ++i) {
        const vec3& fp = b->force_points[i].force;
        EXPECT_LE(fp.z, 1e-3f) << i;  // every force on b points away from other (to -z)
        along += -fp.z;
    }
    // b pushes with its bow probe and is pushed by other's bow probe.
    EXPECT_NEAR(along, 2.0f * f, 0.01f * f);
    bool has_single = false;
    for (int i = 0; i < b->force_point_count; ++i)
        has_single = has_single || std::fabs(length(b->force_points[i].force) - f) < 0.01f * f;
    EXPECT_TRUE(has_single);
    EXPECT_NEAR(b->contact_depth[0], 0.3f, 1e-5f);

    // Moving apart by 0.2 m in one 20 ms step: the depth's fall would turn
    // the force into a pull; none is made.
    place(*other, {0, 0, 9.9f}, pi);
    collide();
    for (int i = 0; i < b->force_point_count; ++i)
        EXPECT_LE(b->force_points[i].force.z, 1e-3f) << i;
    for (int i = 0; i < other->force_point_count; ++i)
        EXPECT_GE(other->force_points[i].force.z, -1e-3f) << i;

    // Closing by 0.1 m in a step after a contact: the growth stiffens it.
    place(*other, {0, 0, 9.8f}, pi);
    collide();
    collide();  // the same depth twice: e = p
    place(*other, {0, 0, 9.7f}, pi);
    collide();
    float biggest = 0.0f;
    for (int i = 0; i < other->force_point_count; ++i)
        biggest = std::max(biggest, length(other->force_points[i].force));
    EXPECT_NEAR(biggest, m * (0.3f + 0.1f * 0.5f / sim_step) * 9.81f, 0.02f * biggest);

    // Apart: no contact at all.
    place(*other, {0, 0, 30}, pi);
    collide();
    EXPECT_EQ(b->force_point_count, 0);
}

TEST_F(BoatInteract, SinkWhenCollidedAboveFiveRightingWeights) {
    options.sink_when_collided = 1;
    place(*b, {0, 0, 0}, 0);
    place(*other, {0, 0, 9.7f}, pi);
    collide();
    EXPECT_EQ(other->submerged, 0);  // 0.3 m: far below five righting weights
    place(*other, {0, 0, 6.5f}, pi);  // 3.5 m deep at once, closing fast
    collide();
    EXPECT_EQ(other->submerged, 1);
}

TEST_F(BoatInteract, EdgeCases) {
    set_wind(10.0f, 0.0f);  // the wind blows to the north: it comes from the south

    // Wind shadow: a boat close to the south (upwind) takes the wind; one far
    // ahead to the north (downwind) takes none.
    place(*b, {0, 0, 0}, 0);
    place(*other, {0, 0, -20}, 0);
    b->check_collisions();
    b->interact_with(*other);
    EXPECT_NEAR(b->wind_shadow, 100.0f / 120.0f, 1e-3f);
    b->wind_shadow = 3.0f;  // three boats close upwind
    b->update_environment();
    EXPECT_EQ(b->wind_exposure, 0.5f);
    place(*other, {0, 0, 3000}, 0);
    b->check_collisions();
    b->interact_with(*other);
    EXPECT_EQ(b->wind_shadow, 0.0f);

    // The horn: parallel courses at equal speed never; head-on closing, yes.
    tick_ms = 100000;
    b->horn_until_ms = 0;
    place(*other, {20, 0, 0}, 0);
    b->speed = other->speed = 10.0f;
    b->check_collisions();
    for (int i = 0; i < 5; ++i)
        b->interact_with(*other);
    EXPECT_EQ(b->horn_until_ms, 0u);
    place(*other, {0, 0, 200}, pi);
    b->check_collisions();
    other->check_collisions();
    b->interact_with(*other);
    EXPECT_EQ(b->horn_until_ms, tick_ms + 1000);
    options.collision_course_horn = 0;
    b->horn_until_ms = 0;
    b->interact_with(*other);
    EXPECT_EQ(b->horn_until_ms, 0u);
    b->speed = other->speed = 0.0f;

    // A tow line reaches less than 1,000 m.
    place(*other, {0, 0, -1000}, 0);
    b->toggle_tow_line(other.get());
    EXPECT_EQ(b->tow_number, 0);
    place(*other, {0, 0, -990}, 0);
    b->toggle_tow_line(other.get());
    EXPECT_EQ(b->tow_number, 2);
    EXPECT_STREQ(status_text, "Tow line attached");
    // The nearer end of the towed boat: its bow, facing b's stern.
    EXPECT_EQ(b->tow_attachment, other->bow_point());
    EXPECT_NEAR(b->tow_length, 990.0f - 10.0f, 0.01f);
    // Stretched by 40 m: it pulls both together with stretch x the smaller mass.
    place(*other, {0, 0, -1030}, 0);
    b->check_collisions();
    ASSERT_EQ(b->tow_number, 2);
    ASSERT_EQ(b->force_point_count, 1);
    EXPECT_NEAR(b->force_points[0].force.z, -40.0f * 2075.0f, 1.0f);
    ASSERT_GE(other->force_point_count, 1);
    EXPECT_NEAR(other->force_points[other->force_point_count - 1].force.z, 40.0f * 2075.0f, 1.0f);
    // Beyond 50 m it parts.
    place(*other, {0, 0, -1041}, 0);
    b->check_collisions();
    EXPECT_EQ(b->tow_number, 0);
    EXPECT_STREQ(status_text, "Tow line released");
    // A boat cannot tow itself, and a number that names no boat lets go.
    b->toggle_tow_line(b.get());
    EXPECT_EQ(b->tow_number, 0);
    for (int stale : {1, 3, 25, -4}) {
        b->tow_number = stale;
        status_text[0] = '\0';
        b->check_collisions();
        EXPECT_EQ(b->tow_number, 0) << stale;
        EXPECT_STREQ(status_text, "Tow line released") << stale;
        EXPECT_EQ(b->force_point_count, 0) << stale;
    }
    // A capsized boat lets go of its tow.
    place(*other, {0, 0, -30}, 0);
    b->toggle_tow_line(other.get());
    ASSERT_EQ(b->tow_number, 2);
    other->capsized = 1;
    b->check_collisions();
    EXPECT_EQ(b->tow_number, 0);
    other->capsized = 0;

    // The anchor holds within 50 m of stretch and lets go beyond.
    sea_.ground = -20.0f;
    place(*b, {0, 0, 0}, 0);
    b->anchored = 1;
    b->update_anchor_point();
    EXPECT_NEAR(b->anchor_point.z, 5.0f, 1e-4f);  // under the bow
    EXPECT_EQ(b->anchor_point.y, -20.0f);
    place(*b, {30, 0, 0}, 0);
    b->check_collisions();
    EXPECT_EQ(b->anchored, 1);
    ASSERT_EQ(b->force_point_count, 1);
    EXPECT_LT(b->force_points[0].force.x, 0.0f);  // back towards the anchor
    place(*b, {80, 0, 0}, 0);
    b->check_collisions();
    EXPECT_EQ(b->anchored, 0);

    // Never more than 24 force points.
    b->force_point_count = 0;
    int taken = 0;
    for (int i = 0; i < 40; ++i)
        taken += b->add_force_point({0, 0, 0}, {1, 0, 0}) ? 1 : 0;
    EXPECT_EQ(taken, 24);
    EXPECT_EQ(b->force_point_count, 24);
    b->force_point_count = 1000;  // a broken count is never written past
    EXPECT_FALSE(b->add_force_point({0, 0, 0}, {1, 0, 0}));
    b->force_point_count = 0;
}

TEST_F(BoatInteract, ObjectRaysRunEvery50To500Ms) {
    place(*b, {0, 0, 0}, 0);
    // Each case: the clearances before the rays start, the gap expected.
    struct row {
        float clearance;
        uint32_t gap;
    };
    for (const row r : {row{1000000.0f, 500u}, row{10.0f, 50u}, row{200.0f, 200u}}) {
        tick_ms = 200000;
        b->next_object_test_ms = tick_ms;
        for (int i = 0; i < b->probe_count; ++i)
            b->probe_depth[i] = r.clearance;
        // A ray that finds nothing leaves 100,000,000: only the probes not
        // yet tested keep the small clearance, so follow the first gap.
        const int before = b->next_probe;
        b->check_collisions();
        EXPECT_EQ(b->next_probe, (before + 1) % b->probe_count);
        EXPECT_EQ(b->next_object_test_ms - tick_ms, r.gap) << r.clearance;
        // Nothing is cast before the time.
        tick_ms += r.gap - 1;
        const int after = b->next_probe;
        b->check_collisions();
        EXPECT_EQ(b->next_probe, after);
    }
}

TEST_F(BoatInteract, ObjectContactStopsTheSpeedIntoIt) {
    options.sink_when_collided = 1;
    place(*b, {0, 0, 0}, 0);
    tick_ms = 300000;
    b->next_object_test_ms = tick_ms + 100000;  // no ray this frame
    b->check_collisions();
    b->probe_depth[0] = -0.1f;  // the bow's clearance ran out
    b->probe_hit_normal[0] = {0, 0, -1};
    b->speed = 4.0f;
    b->check_collisions();
    EXPECT_NEAR(b->speed, 0.0f, 1e-4f);
    ASSERT_EQ(b->force_point_count, 1);
    EXPECT_NEAR(b->force_points[0].force.z, -b->righting_weight, 1e-2f);
    EXPECT_EQ(b->submerged, 0);  // 4 m/s: no sinking
    // Going astern away from it keeps the speed; above 5 m/s into it sinks.
    b->speed = -3.0f;
    b->check_collisions();
    EXPECT_EQ(b->speed, -3.0f);
    b->speed = 6.0f;
    b->check_collisions();
    EXPECT_EQ(b->submerged, 1);
}

TEST_F(BoatInteract, LinesAreMadeFastAtDeckHeightWithinTheHull) {
    // No deck file: 2.5 x boat_alt. A deck file's height, held within the
    // hull box (a box that holds a mast must not lift the lines to its top).
    struct row {
        const char* deck_cfg;
        float height;
    };
    for (const row r : {row{nullptr, 1.25f}, row{"1.5 [deck_height]\n", 1.5f}, row{"9 [deck_height]\n", 2.0f},
                        row{"-4 [deck_height]\n", -1.0f}}) {
        if (r.deck_cfg)
            write("deck.cfg", r.deck_cfg);
        ASSERT_TRUE(b->load("Test", false));
        EXPECT_EQ(b->bow_point(), (vec3{0, r.height, 5})) << (r.deck_cfg ? r.deck_cfg : "no deck file");
        EXPECT_EQ(b->stern_point(), (vec3{0, r.height, -5}));
    }
}

TEST_F(BoatInteract, MooringLinesGoOutToOneSideAndHold) {
    place(*b, {0, 0, 0}, 0);
    b->anchored = b->docked = 1;
    b->update_anchor_point();
    // The rudder lever (5 m) is more than the smaller hull centre value (0):
    // all four lines go to one side.
    const float w = b->engine_lever;
    EXPECT_NEAR(b->mooring_fixed[0].x, w, 1e-4f);
    EXPECT_NEAR(b->mooring_fixed[0].z, 5.0f + w, 1e-4f);
    EXPECT_NEAR(b->mooring_fixed[3].z, -5.0f - w, 1e-4f);
    b->check_collisions();
    EXPECT_EQ(b->docked, 1);
    EXPECT_EQ(b->force_point_count, 4);
    // Drifting off to port: every line pulls back to starboard.
    place(*b, {-10, 0, 0}, 0);
    b->check_collisions();
    ASSERT_EQ(b->force_point_count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(b->force_points[i].force.x, 0.0f) << i;
    place(*b, {-70, 0, 0}, 0);
    b->check_collisions();
    EXPECT_EQ(b->docked, 0);
}

// A boat held in a steady wind from ahead, stepped as the program steps it for a
// simulated minute: once its lines have caught it, the pull settles at what
// the wind asks of them instead of pumping up from one swing to the next.
// The steps are those of slow and fast frames; the time scales those the
// program starts with (1 and 3) and large ones, up to the keys' largest (64,
// over a second of simulated time a frame).
TEST_F(BoatInteract, HeldBoatsSettleOnTheirLinesInASteadyWind) {
    struct row {
        bool moored;  // four mooring lines, else the anchor
        float scale;
        float step;
    };
    for (const row r : {row{true, 1, 0.1f}, row{true, 3, 0.1f}, row{true, 3, 0.02f}, row{true, 16, 0.05f},
                        row{true, 64, 0.02f}, row{false, 1, 0.1f}, row{false, 3, 0.1f}, row{false, 3, 0.02f},
                        row{false, 16, 0.05f}, row{false, 64, 0.02f}}) {
        const std::string name = std::string(r.moored ? "moored" : "anchored") + " at time scale " +
                                 std::to_string(r.scale) + ", step " + std::to_string(r.step);
        load(box_cfg, lo, hi);
        scene.boats[0] = b.get();
        b->set_index(0);
        scene.boat_count = 1;
        set_steps(r.step, r.scale);
        sea_.ground = -2.5f;  // shallow: the anchor line soon runs out flat
        set_wind(15.0f, pi);  // from ahead: it pushes the boat astern
        place(*b, {0, 0, 0}, 0);
        b->anchored = 1;
        b->docked = r.moored ? 1 : 0;
        b->update_anchor_point();
        // The largest pull of one line as an acceleration of the boat.
        const auto pull = [&] {
            float a = 0.0f;
            for (int i = 0; i < b->force_point_count; ++i)
                a = std::max(a, length(b->force_points[i].force) / b->mass);
            return a;
        };
        float t = 0.0f, early = 0.0f, late = 0.0f, late_speed = 0.0f;
        while (t < 60.0f) {
            frame_step();
            t += sim_step;
            const float a = pull();
            if (t > 45.0f) {
                late = std::max(late, a);
                late_speed = std::max(late_speed, std::hypot(b->speed, b->lateral_speed));
            } else if (t > 10.0f) {
                early = std::max(early, a);
            }
        }
        EXPECT_EQ(b->anchored, 1) << name;
        EXPECT_EQ(b->docked, r.moored ? 1 : 0) << name;
        // Held: the lines pull the boat back against the wind.
        EXPECT_GT(early, 0.0f) << name;
        // Bounded: never more than a tenth of g after the first seconds.
        EXPECT_LT(std::max(early, late), 0.981f) << name;
        // Settling: the last quarter minute pulls no harder than before (but
        // for the chatter of a line at the edge of its slack), and the boat
        // barely moves.
        EXPECT_LE(late, early * 1.05f + 0.02f) << name;
        EXPECT_LT(late_speed, 0.1f) << name;
    }
}

// The panel's anchor (19) and dock (20) switches take the anchor point and
// the mooring ends where the boat lies, as the keys do: a boat far from
// where it last anchored keeps hold.
TEST_F(BoatInteract, PanelAnchorAndDockSwitchesTakeTheirPoints) {
    sea_.ground = -20.0f;
    place(*b, {300, 0, 200}, 0);
    b->panel_command(19);
    ASSERT_EQ(b->anchored, 1);
    EXPECT_NEAR(b->anchor_point.x, 300.0f, 1e-3f);
    EXPECT_NEAR(b->anchor_point.z, 205.0f, 1e-3f);  // under the bow
    b->check_collisions();
    EXPECT_EQ(b->anchored, 1);
    b->panel_command(19);  // anchor up
    ASSERT_EQ(b->anchored, 0);

    place(*b, {-400, 0, 600}, 0);
    b->panel_command(20);
    ASSERT_EQ(b->docked, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_LT(std::fabs(b->mooring_fixed[i].x + 400.0f), 10.0f) << i;
        EXPECT_LT(std::fabs(b->mooring_fixed[i].z - 600.0f), 10.0f) << i;
    }
    b->check_collisions();
    EXPECT_EQ(b->docked, 1);
    EXPECT_EQ(b->force_point_count, 4);
}

// The map origin moves (the land re-centres under the boats): the bodies
// move with the land's frames and every point a boat keeps in world axes
// moves with them, so the lines hold with the same forces and the force
// points of the next force sum sit where they were on the hulls.
TEST_F(BoatInteract, WorldShiftCarriesTheLinesAlong) {
    sea_.ground = -20.0f;
    place(*b, {0, 0, 0}, 0);
    place(*other, {25, 0, -40}, 0);
    b->anchored = 1;
    b->update_anchor_point();
    other->anchored = other->docked = 1;
    other->update_anchor_point();
    b->toggle_tow_line(other.get());
    ASSERT_EQ(b->tow_number, 2);
    place(*b, {6, 0, 3}, 0.3f);  // swung on its anchor: the anchor line pulls
    place(*other, {28, 0, -45}, 0);  // pushed off its berth: the lines pull, and the tow
    // The towed boat's step first: the tower's step adds the tow's pull to it.
    const auto lines = [&] {
        other->check_collisions();
        b->check_collisions();
    };
    lines();
    ASSERT_EQ(b->anchored, 1);
    ASSERT_EQ(other->docked, 1);
    ASSERT_GT(b->force_point_count, 0);
    ASSERT_EQ(other->force_point_count, 5);  // four mooring lines and the tow
    boat_force_point before_b[boat_max_force_points], before_other[boat_max_force_points];
    std::copy(std::begin(b->force_points), std::end(b->force_points), before_b);
    std::copy(std::begin(other->force_points), std::end(other->force_points), before_other);
    const int count_b = b->force_point_count, count_other = other->force_point_count;
    const vec3 tow_end = b->tow_points[1];

    // One cell east and a nautical mile south.
    const vec3 d{-100.0f, 0.0f, 1852.0f};
    b->body_frame->move_by(d.x, d.y, d.z);
    other->body_frame->move_by(d.x, d.y, d.z);
    shift_boats(d.x, d.y, d.z);
    EXPECT_EQ(b->anchor_point, (vec3{0, -20, 5}) + d);
    EXPECT_EQ(b->tow_points[1], tow_end + d);
    for (int i = 0; i < count_b; ++i)
        EXPECT_EQ(b->force_points[i].position, before_b[i].position + d) << i;
    for (int i = 0; i < count_other; ++i)
        EXPECT_EQ(other->force_points[i].position, before_other[i].position + d) << i;

    lines();
    EXPECT_EQ(b->anchored, 1);
    EXPECT_EQ(other->docked, 1);
    EXPECT_EQ(b->tow_number, 2);
    ASSERT_EQ(b->force_point_count, count_b);
    ASSERT_EQ(other->force_point_count, count_other);
    for (int i = 0; i < count_b; ++i)
        EXPECT_LT(length(b->force_points[i].force - before_b[i].force), 1e-2f * (1 + length(before_b[i].force))) << i;
    for (int i = 0; i < count_other; ++i)
        EXPECT_LT(length(other->force_points[i].force - before_other[i].force),
                  1e-2f * (1 + length(before_other[i].force)))
            << i;
}

TEST_F(BoatInteract, SmallServices) {
    // The load factor: clamped, a broken value keeps the load.
    const float m = b->mass, alt = b->boat_alt, rw = b->righting_weight;
    struct row {
        float given, kept;
    };
    for (const row r : {row{3.0f, 2.5f}, row{0.1f, 0.5f}, row{1.5f, 1.5f}, row{NAN, 1.5f}, row{INFINITY, 1.5f}}) {
        b->set_load_factor(r.given);
        EXPECT_EQ(b->load_factor, r.kept) << r.given;
        EXPECT_FLOAT_EQ(b->mass, m * r.kept);
        EXPECT_FLOAT_EQ(b->boat_alt, alt * r.kept);
        EXPECT_FLOAT_EQ(b->righting_weight, rw * r.kept);
        EXPECT_FLOAT_EQ(b->probe_point[0].y, alt * r.kept);
        EXPECT_FLOAT_EQ(b->body_frame->clearance, alt * r.kept);
    }

    // Viewpoints: the own boat only, at most 15.
    b->view_count = 0;
    b->add_viewpoint();
    EXPECT_EQ(b->view_count, 0);
    b->is_own = 1;
    b->eye_frame->set_position(1, 2, 3);
    for (int i = 0; i < 20; ++i)
        b->add_viewpoint();
    EXPECT_EQ(b->view_count, 15);
    EXPECT_EQ(b->views[14], (vec3{1, 2, 3}));

    // The panel's value sources: typed, bound to the record; null does nothing.
    b->bind_panel_values(nullptr);
    panel_value_slots slots;
    b->bind_panel_values(&slots);
    EXPECT_EQ(slots.slot[0].f, &b->speed);
    EXPECT_EQ(slots.slot[11].f, &b->heading);
    EXPECT_EQ(slots.slot[23].f, &b->main_drive);  // the sail-slide needles
    EXPECT_EQ(slots.slot[24].f, &b->jib_drive);
    EXPECT_EQ(slots.slot[15].i, &b->next_waypoint);
    EXPECT_EQ(slots.slot[15].f, nullptr);
    EXPECT_EQ(slots.slot[32].b, &b->anchored);
    EXPECT_EQ(slots.slot[33].b, &b->docked);
    EXPECT_EQ(slots.slot[36].f, &b->rudder_filter);
    for (int s = 0; s < panel_slot_count; ++s) {
        const panel_value_slot& v = slots.slot[s];
        const int bound = (v.f != nullptr) + (v.i != nullptr) + (v.b != nullptr);
        EXPECT_EQ(bound, 1) << s;
    }
}

TEST_F(BoatInteract, APlacementIsNotAMoveIntoTheObjects) {
    // An object 50 m astern; the boat is put 2 km further south in one step.
    place(*b, {0, 0, 0}, 0);
    tick_ms = 400000;
    b->next_object_test_ms = tick_ms + 100000;
    b->check_collisions();
    b->probe_depth[3] = 50.0f;
    b->speed = -2.0f;
    place(*b, {0, 0, -2000}, 0);
    b->check_collisions();
    EXPECT_EQ(b->force_point_count, 0);
    EXPECT_EQ(b->speed, -2.0f);
    for (int i = 0; i < b->probe_count; ++i)
        EXPECT_GT(b->probe_depth[i], 999000.0f) << i;
    // A real move of 1 m astern does shrink the clearance astern.
    b->probe_depth[3] = 50.0f;
    b->next_object_test_ms = tick_ms + 100000;
    place(*b, {0, 0, -2001}, 0);
    b->check_collisions();
    EXPECT_NEAR(b->probe_depth[3], 49.0f, 1e-3f);
}
