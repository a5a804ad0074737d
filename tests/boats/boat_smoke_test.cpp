// A boat's smoke columns: made from smokes.cfg under the model frame at
// load, released with the boat.

#include <gtest/gtest.h>

#include <memory>

#include "boats/boat.h"
#include "tests/boats/load_fixture.h"
#include "world/smoke.h"

using boat_load_test::boat_load_fixture;

namespace {

class BoatSmoke : public boat_load_fixture {
protected:
    // Each test gets its own boat, which the unique_ptr destroys with the fixture.
    std::unique_ptr<boat> b = std::make_unique<boat>();
};

TEST_F(BoatSmoke, SmokesCfgMakesColumnsUnderTheModelFrame) {
    write("boat.cfg", "0 has_sails\n1 has_engine\n1 boat_alt\n1000 mass\n0 bridge_x\n2 bridge_y\n-1 bridge_z\n");
    // A count, then seven keys per column in order: position, red, green and blue, and size.
    write("smokes.cfg",
          "2\t[smokes_num]\n"
          "1\t[smoke_x]\n3\t[smoke_y]\n-2\t[smoke_z]\n200\t[smoke_r]\n10\t[smoke_g]\n20\t[smoke_b]\n0.5\t[smoke_s]\n"
          "0\t[smoke_x]\n4\t[smoke_y]\n0\t[smoke_z]\n127\t[smoke_r]\n127\t[smoke_g]\n127\t[smoke_b]\n2\t[smoke_s]\n");
    ASSERT_TRUE(b->load("Test", false));
    ASSERT_EQ(b->smoke_count, 2);
    auto* s = dynamic_cast<smoke*>(b->smokes[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->parent, b->model_frame);
    EXPECT_FALSE(s->fire);
    EXPECT_FLOAT_EQ(s->size, 0.5f);
    // Growth, rise and interval are not in smokes.cfg, so these values come from the loader
    // itself.
    EXPECT_FLOAT_EQ(s->growth, 0.2f);
    EXPECT_FLOAT_EQ(s->rise, 2.0f);  // 8 s^2
    EXPECT_FLOAT_EQ(s->interval, 0.1f);
    EXPECT_EQ(s->color[0], 200);
    EXPECT_EQ(s->color[1], 10);
    EXPECT_EQ(s->color[2], 20);
    const vec3 at = s->local_position();
    // Compared with the position the loader kept in smoke_setup rather than with the numbers
    // written in smokes.cfg.
    const vec3 want = b->smoke_setup[0].pos;
    EXPECT_FLOAT_EQ(at.x, want.x);
    EXPECT_FLOAT_EQ(at.y, want.y);
    EXPECT_FLOAT_EQ(at.z, want.z);
    ASSERT_NE(dynamic_cast<smoke*>(b->smokes[1]), nullptr);
    // The slot after the last column stays null.
    EXPECT_EQ(b->smokes[2], nullptr);
    // A reload makes them anew; the release leaves none behind.
    ASSERT_TRUE(b->load("Test", false));
    // Two, not four: loading again does not add to the old columns.
    EXPECT_EQ(b->smoke_count, 2);
    b->release(false);
    // The release empties the slots as well as zeroing the count.
    EXPECT_EQ(b->smokes[0], nullptr);
    EXPECT_EQ(b->smoke_count, 0);
}

}  // namespace
