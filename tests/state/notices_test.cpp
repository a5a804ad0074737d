#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "state/program_state.h"

// Notices wait in the order they came, each logged as it is posted; past
// the capacity they are only logged, and a line says so; a long one is cut
// to the reader's buffer.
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
    ASSERT_TRUE(take_notice(line, sizeof line));
    EXPECT_EQ(std::string(line), "2 more lines came than the message log takes at once: see Logfile.txt");
    EXPECT_FALSE(take_notice(line, sizeof line));
    post_notice("%s", std::string(300, 'x').c_str());
    char small[10];
    ASSERT_TRUE(take_notice(small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(9, 'x'));
    EXPECT_FALSE(take_notice(small, sizeof small));
}

// Lines past the places are never left out without a word: one line, in
// their place among the others, says how many there were; the places stay
// notice_capacity, the word included.
TEST(Notices, LinesPastThePlacesAreCountedWhereTheyWouldHaveBeen) {
    const std::string one = "1 more line came than the message log takes at once: see Logfile.txt";
    const auto many = [](int n) {
        return std::to_string(n) + " more lines came than the message log takes at once: see Logfile.txt";
    };
    const auto line = [](int i) { return "Zed - line " + std::to_string(i); };
    // Lines 1..n in the order of their steps: post k lines, then take j.
    struct step {
        int post, take;
    };
    struct row {
        const char* what;
        std::vector<step> steps;
        std::vector<std::string> want;  // every line taken, in order
    };
    std::vector<std::string> fifty;
    for (int i = 1; i <= notice_capacity; ++i)
        fifty.push_back(line(i));
    fifty.push_back(many(50 - notice_capacity));
    std::vector<std::string> thirty_three(fifty.begin(), fifty.begin() + notice_capacity);
    thirty_three.push_back(one);
    // A burst that fills the places, two lines taken, and one more posted:
    // the word of the first burst's lost lines stands before it.
    std::vector<std::string> then_one(fifty.begin(), fifty.begin() + notice_capacity);
    then_one.push_back(many(3));
    then_one.push_back(line(36));
    // One place free after the burst: the word takes it and the line is
    // counted with the others.
    std::vector<std::string> room_for_the_word(fifty.begin(), fifty.begin() + notice_capacity);
    room_for_the_word.push_back(many(3));
    const row rows[] = {
        {"50 at once", {{50, 100}}, fifty},
        {"33 at once", {{33, 100}}, thirty_three},
        {"32 at once", {{32, 100}}, std::vector<std::string>(fifty.begin(), fifty.begin() + notice_capacity)},
        {"35, 2 taken, 1 more", {{35, 2}, {1, 100}}, then_one},
        {"34, 1 taken, 1 more", {{34, 1}, {1, 100}}, room_for_the_word},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        clear_notices();
        std::vector<std::string> taken;
        int posted = 0;
        for (const step& s : r.steps) {
            for (int k = 0; k < s.post; ++k)
                post_message(line(++posted).c_str());
            char text[256];
            for (int k = 0; k < s.take && take_notice(text, sizeof text); ++k)
                taken.emplace_back(text);
        }
        EXPECT_EQ(taken, r.want);
    }
    clear_notices();
}
