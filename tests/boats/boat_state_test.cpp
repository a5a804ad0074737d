/*
 * Tests the boat record's sail state and lifecycle methods on a frame tree built by hand: a body
 * floater, a model frame, three main and three jib frames, a spinnaker with one child sail, an
 * eye, and effect frames. Sail tests read a frame's scaling back as the length of each row of its
 * local matrix. The reef and fraction setters are checked against their clamps and take-down
 * thresholds. Release is checked to null every frame and counter, halt to level the frames, and a
 * last test checks a freshly built boat's defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "boats/boat.h"
#include "graphics/frame.h"
#include "world/floater.h"

namespace {

// Row k of the local matrix is axis k, so its length is that axis's scale; for example, a row
// (0.3, 0, 0.4) gives 0.5.
float axis_length(const frame* f, int row) {
    const float* r = f->local.m[row];
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// A boat with its body, model, sail, spinnaker and eye frames made as the
// loader makes them.
class BoatState : public ::testing::Test {
protected:
    void SetUp() override {
        b_ = std::make_unique<boat>();
        ASSERT_EQ(create_floater(nullptr, &b_->body_frame), plat::ok);
        ASSERT_EQ(create_frame(b_->body_frame, &b_->model_frame), plat::ok);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(create_frame(b_->model_frame, &b_->main_frame[i]), plat::ok);
            ASSERT_EQ(create_frame(b_->model_frame, &b_->jib_frame[i]), plat::ok);
        }
        ASSERT_EQ(create_frame(b_->model_frame, &b_->spinnaker_frame), plat::ok);
        // The spinnaker gets one child so that the later child_count check can see the sail
        // removed when the spinnaker comes down.
        frame* sail = nullptr;
        ASSERT_EQ(create_frame(b_->spinnaker_frame, &sail), plat::ok);
        ASSERT_EQ(create_frame(b_->model_frame, &b_->eye_frame), plat::ok);
        // Effects stand apart from the body (registered with the land).
        ASSERT_EQ(create_frame(nullptr, &b_->bow_spray), plat::ok);
        ASSERT_EQ(create_frame(nullptr, &b_->prop_bubbles[2]), plat::ok);
        ASSERT_EQ(create_frame(b_->model_frame, &b_->smokes[0]), plat::ok);
        // With the count at 1, release walks smokes[0] and must clear it.
        b_->smoke_count = 1;
    }
    std::unique_ptr<boat> b_;
};

TEST_F(BoatState, JibFractionRollsTheJib) {
    b_->set_jib_fraction(0.5f);
    EXPECT_FLOAT_EQ(b_->jib_scale, 0.5f);
    for (int i = 0; i < 3; ++i) {
        // A jib fraction scales axes 0 and 2 and leaves axis 1 at full length.
        EXPECT_NEAR(axis_length(b_->jib_frame[i], 0), 0.5f, 1e-6f);
        EXPECT_NEAR(axis_length(b_->jib_frame[i], 1), 1.0f, 1e-6f);
        EXPECT_NEAR(axis_length(b_->jib_frame[i], 2), 0.5f, 1e-6f);
    }
    b_->set_jib_fraction(1.5f);  // treated as 1.0
    EXPECT_FLOAT_EQ(b_->jib_scale, 1.0f);
    EXPECT_NEAR(axis_length(b_->jib_frame[2], 0), 1.0f, 1e-6f);
    // Below the take-down point the jib is struck and its scale goes back to 1.0 rather than 0.05.
    b_->set_jib_fraction(0.05f);  // taken down
    EXPECT_EQ(b_->jib_set, 0);
    EXPECT_FLOAT_EQ(b_->jib_scale, 1.0f);
}

TEST_F(BoatState, MainFractionLowersTheMainsail) {
    b_->set_main_fraction(0.25f);
    EXPECT_FLOAT_EQ(b_->main_scale, 0.25f);
    // The mainsail scales only axis 1, unlike the jib.
    EXPECT_NEAR(axis_length(b_->main_frame[1], 0), 1.0f, 1e-6f);
    EXPECT_NEAR(axis_length(b_->main_frame[1], 1), 0.25f, 1e-6f);
    EXPECT_NEAR(axis_length(b_->main_frame[1], 2), 1.0f, 1e-6f);
    b_->set_main_fraction(-1.0f);
    EXPECT_EQ(b_->main_set, 0);
    // Setting a sail that is down sets it small; the fraction is not applied.
    b_->set_main_fraction(0.9f);
    EXPECT_EQ(b_->main_set, 1);
    // The expected value equals 0.8 to the tenth power, 0.8 being the reef step seen in the next
    // test.
    EXPECT_FLOAT_EQ(b_->main_scale, 0.107374184f);
}

TEST_F(BoatState, ReefAndUnreef) {
    b_->reef_jib();
    EXPECT_FLOAT_EQ(b_->jib_scale, 0.8f);
    EXPECT_NEAR(axis_length(b_->jib_frame[0], 0), 0.8f, 1e-6f);
    b_->unreef_jib();
    EXPECT_FLOAT_EQ(b_->jib_scale, 1.0f);
    b_->unreef_jib();  // at 0.85 or more it stays
    EXPECT_FLOAT_EQ(b_->jib_scale, 1.0f);

    // Reefing at exactly 0.1 takes the sail down.
    b_->main_scale = 0.1f;
    b_->reef_main();
    EXPECT_EQ(b_->main_set, 0);
    // Reefing a sail that is not set does nothing.
    b_->reef_main();
    EXPECT_EQ(b_->main_set, 0);
    // Taking the main down, as the reef at 0.1 did, put its scale back to 1.0.
    EXPECT_FLOAT_EQ(b_->main_scale, 1.0f);
    b_->unreef_main();
    EXPECT_EQ(b_->main_set, 1);
    EXPECT_FLOAT_EQ(b_->main_scale, 0.107374184f);
    EXPECT_NEAR(axis_length(b_->main_frame[0], 1), 1.0f, 1e-6f);
}

TEST_F(BoatState, UnreefingTheJibTakesTheSpinnakerDown) {
    b_->jib_set = 0;
    b_->spinnaker_set = 1;
    b_->unreef_jib();
    EXPECT_EQ(b_->spinnaker_set, 0);
    // The spinnaker frame has lost its one child sail.
    EXPECT_EQ(b_->spinnaker_frame->child_count, 0);
    EXPECT_EQ(b_->jib_set, 1);
    EXPECT_NEAR(b_->jib_scale, 0.107f, 0.001f);
    // Reefing a jib that is not set does nothing.
    b_->jib_set = 0;
    b_->reef_jib();
    EXPECT_EQ(b_->jib_set, 0);
}

TEST_F(BoatState, NoSailFramesNoChange) {
    // A default boat has no sail frames, so these calls must leave the flags and scale at their
    // defaults.
    boat empty;
    empty.set_jib_fraction(0.05f);
    empty.reef_main();
    empty.unreef_jib();
    EXPECT_EQ(empty.jib_set, 1);
    EXPECT_EQ(empty.main_set, 1);
    EXPECT_FLOAT_EQ(empty.main_scale, 1.0f);
}

TEST_F(BoatState, ReleaseKeepsTheEyeWhenAsked) {
    frame* eye = b_->eye_frame;
    b_->store_count = 3;
    b_->anchored = 1;
    b_->weapon_name[0] = 'x';
    b_->pilots[0] = new pilot_figure;
    b_->pilot_count = 1;
    // Passing true keeps the eye frame alive but detaches it from its parent, while every other
    // frame, count, flag and name is cleared.
    b_->release(true);
    EXPECT_EQ(b_->eye_frame, eye);
    EXPECT_EQ(eye->parent, nullptr);
    EXPECT_EQ(b_->body_frame, nullptr);
    EXPECT_EQ(b_->model_frame, nullptr);
    EXPECT_EQ(b_->jib_frame[0], nullptr);
    EXPECT_EQ(b_->spinnaker_frame, nullptr);
    EXPECT_EQ(b_->bow_spray, nullptr);
    EXPECT_EQ(b_->prop_bubbles[2], nullptr);
    EXPECT_EQ(b_->smokes[0], nullptr);
    EXPECT_EQ(b_->smoke_count, 0);
    EXPECT_EQ(b_->pilots[0], nullptr);
    EXPECT_EQ(b_->pilot_count, 0);
    EXPECT_EQ(b_->store_count, 0);
    EXPECT_EQ(b_->anchored, 0);
    EXPECT_EQ(b_->weapon_name[0], '\0');
    // Releasing again, now without keeping the eye, frees it; a record that
    // was never loaded releases harmlessly.
    b_->release(false);
    EXPECT_EQ(b_->eye_frame, nullptr);
    boat never_loaded;
    never_loaded.release(false);
    never_loaded.release(true);
}

TEST_F(BoatState, HaltStopsAndLevels) {
    b_->heading = 1.0f;
    b_->capsized = 1;
    b_->submerged = 1;
    // Both frames are tilted so that halt must level each one, not just the body.
    b_->model_frame->set_orientation(0.3f, 0.2f, 0.1f);
    b_->body_frame->set_orientation(0.0f, 0.5f, 0.5f);
    b_->halt();
    EXPECT_EQ(b_->capsized, 0);
    EXPECT_EQ(b_->submerged, 0);
    // An up axis of length 1 along y means pitch and roll are gone, while the heading is kept.
    EXPECT_NEAR(b_->model_frame->local.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(b_->body_frame->local.m[1][1], 1.0f, 1e-6f);
    // Heading 1 rad: forward axis (sin 1, 0, cos 1).
    EXPECT_NEAR(b_->body_frame->local.m[2][0], std::sin(1.0f), 1e-5f);
    EXPECT_NEAR(b_->body_frame->local.m[2][2], std::cos(1.0f), 1e-5f);
}

}  // namespace

namespace {

TEST(BoatRecord, ConstructionDefaults) {
    auto b = std::make_unique<boat>();
    EXPECT_EQ(b->track_count, 1);
    EXPECT_FLOAT_EQ(b->load_factor, 1.0f);
    EXPECT_FLOAT_EQ(b->hull_centre_x, 10.0f);
    EXPECT_FLOAT_EQ(b->hull_centre_z, 10.0f);
    EXPECT_FLOAT_EQ(b->hull_size, 50.0f);
    EXPECT_EQ(b->auto_pilot, 1);
    EXPECT_EQ(b->auto_sail, 1);
    EXPECT_EQ(b->main_set, 1);
    EXPECT_EQ(b->jib_set, 1);
    EXPECT_EQ(b->spinnaker_set, 0);
    EXPECT_FLOAT_EQ(b->main_scale, 1.0f);
    EXPECT_FLOAT_EQ(b->jib_scale, 1.0f);
    EXPECT_EQ(b->has_sails, 1);
    EXPECT_EQ(b->has_engine, 1);
    EXPECT_FLOAT_EQ(b->boat_length, 50.0f);
    // The spinnaker position starts a million units out on every axis.
    EXPECT_EQ(b->spin_pos, vec3(1000000.0f, 1000000.0f, 1000000.0f));
    EXPECT_EQ(b->helm_dir, vec3(0, 0, 1));
    EXPECT_EQ(b->prop_up[3], vec3(0, 1, 0));
    EXPECT_EQ(b->current_station, 0);
    EXPECT_EQ(b->view_count, 0);
    EXPECT_EQ(b->body_frame, nullptr);
}

}  // namespace
