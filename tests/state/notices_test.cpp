#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "state/program_state.h"

// Notices wait in the order they came, each logged as it is posted; past
// the capacity they are only logged; a long one is cut to the reader's
// buffer.
TEST(Notices, WaitInOrderAndAreLoggedUpToTheirCapacity) {
    clear_notices();
    log_clear();
    for (int i = 0; i < notice_capacity + 2; ++i)
        post_notice("Boat B%d could not be loaded: %s", i, "boat.cfg is missing");
    for (int i = 0; i < notice_capacity + 2; ++i)
        EXPECT_NE(std::strstr(log_text, ("Boat B" + std::to_string(i) + " could not").c_str()), nullptr) << i;
    char line[256];
    for (int i = 0; i < notice_capacity; ++i) {
        ASSERT_TRUE(take_notice(line, sizeof line));
        EXPECT_EQ(std::string(line), "Boat B" + std::to_string(i) + " could not be loaded: boat.cfg is missing");
    }
    EXPECT_FALSE(take_notice(line, sizeof line));
    post_notice("%s", std::string(300, 'x').c_str());
    char small[10];
    ASSERT_TRUE(take_notice(small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(9, 'x'));
    EXPECT_FALSE(take_notice(small, sizeof small));
}
