// The status line's texts: the full line's format, the heading and time
// cuts, the log's rows, the timed lines and their hand-over to the log and
// speech, the chat entry and the player list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "gui/gui.h"
#include "instruments/status_line.h"
#include "netplay/netplay.h"
#include "state/program_state.h"

namespace {

class recording_world final : public status_world {
public:
    char status[status_text_size] = {};
    status_readings values;
    std::vector<std::string> sent, spoken;
    char* status_buffer() override { return status; }
    void readings(status_readings* r) override { *r = values; }
    void send_chat(const char* text) override { sent.emplace_back(text); }
    void speak(const char* text) override { spoken.emplace_back(text); }
};

class StatusLine : public ::testing::Test {
protected:
    recording_world world;
    void SetUp() override {
        status_link = &world;
        reset_status_line();
        clear_message_log();
        std::memset(message_text, 0, sizeof message_text);
        clear_notices();
        std::memset(chat_text, 0, sizeof chat_text);
        show_message_log = 0;
        chat_mode = 0;
        time_of_day = 13.5f;
    }
    void TearDown() override {
        status_link = nullptr;
        show_message_log = 0;
        chat_mode = 0;
        for (netplay_player& p : netplay_players)
            p = netplay_player{};
    }
};

std::string line_of(const status_readings& r) {
    char out[256];
    format_status_line(out, sizeof out, r);
    return out;
}

TEST(StatusLineFormat, FullLineCutsAndHemispheres) {
    status_readings r;
    r.longitude = 15.25;
    r.latitude = 43.0412;
    r.altitude = 2.46f;
    r.time_of_day = 13.5f;
    r.heading = 5.9f;
    r.speed_knots = 7.99f;
    r.fps = 60;
    EXPECT_EQ(line_of(r), " 15.2500E   43.0412N  2.5m  13:30:00  005 deg  7 kts  60 fps");
    // Exactly 0 is west and south; negatives print their absolute value.
    r.longitude = 0;
    r.latitude = 0;
    EXPECT_EQ(line_of(r).substr(0, 20), "  0.0000W    0.0000S");
    r.longitude = -3.5;
    r.latitude = -12.25;
    EXPECT_EQ(line_of(r).substr(0, 20), "  3.5000W   12.2500S");
    // The mode picks what is shown.
    char out[256];
    format_status_mode(out, sizeof out, status_mode_off, r);
    EXPECT_STREQ(out, "");
    format_status_mode(out, sizeof out, status_mode_fps, r);
    EXPECT_STREQ(out, "60 fps");
    format_status_mode(out, sizeof out, 7, r);
    EXPECT_STREQ(out, "");
    // A small buffer holds a cut, ended text.
    char small[10];
    format_status_line(small, sizeof small, r);
    EXPECT_EQ(std::strlen(small), 9u);
}

TEST(StatusLineFormat, HeadingAndTimeCuts) {
    struct {
        float degrees;
        int32_t shown;
    } headings[] = {{-0.3f, 0}, {-1.7f, 359}, {0.0f, 0}, {359.9f, 359}, {90.5f, 90}, {NAN, 0}, {INFINITY, 0}};
    for (const auto& c : headings)
        EXPECT_EQ(status_heading_degrees(c.degrees), c.shown) << c.degrees;
    struct {
        float hours;
        int32_t h, m, s;
    } times[] = {{13.5f, 13, 30, 0}, {0.0f, 0, 0, 0}, {6.25f, 6, 15, 0}, {-2.5f, 2, 30, 0}, {23.999722f, 23, 59, 58}};
    for (const auto& c : times) {
        int32_t h = -1, m = -1, s = -1;
        status_split_hours(c.hours, &h, &m, &s);
        EXPECT_EQ(h, c.h) << c.hours;
        EXPECT_EQ(m, c.m) << c.hours;
        EXPECT_EQ(s, c.s) << c.hours;
    }
}

TEST(StatusLineFormat, LogRowsFollowTheHeight) {
    EXPECT_EQ(status_log_rows(480.0f / 480.0f), 13);
    EXPECT_EQ(status_log_rows(1024.0f / 480.0f), 24);
    EXPECT_EQ(status_log_rows(4.0f), 24);
    EXPECT_EQ(status_log_rows(0.1f), 0);
    EXPECT_EQ(status_log_rows(NAN), 0);
}

TEST_F(StatusLine, StatusTextIsLoggedSpokenTimedAndCleared) {
    std::strcpy(world.status, "Simulation is frozen !");
    consume_status_texts(1000);
    EXPECT_STREQ(message_log[0], "13:30:00 Simulation is frozen !");
    ASSERT_EQ(world.spoken.size(), 1u);
    EXPECT_EQ(world.spoken[0], "Simulation is frozen !");
    for (char c : world.status)
        EXPECT_EQ(c, 0);
    ASSERT_NE(status_timed_line(0, 1000), nullptr);
    EXPECT_STREQ(status_timed_line(0, 3999), "Simulation is frozen !");
    EXPECT_EQ(status_timed_line(0, 4000), nullptr);
    EXPECT_EQ(status_timed_line(1, 1000), nullptr);
    // Nothing pending: nothing more is logged or spoken.
    consume_status_texts(1100);
    EXPECT_STREQ(message_log[1], "");
    EXPECT_EQ(world.spoken.size(), 1u);
}

TEST_F(StatusLine, MessageTextLastsFiveSecondsOnTheSecondLine) {
    std::strcpy(message_text, "Anna - hello");
    consume_status_texts(0xFFFFF000u);  // across the tick's wrap
    EXPECT_STREQ(message_log[0], "13:30:00 Anna - hello");
    EXPECT_STREQ(status_timed_line(1, 0xFFFFF000u + 4999), "Anna - hello");
    EXPECT_EQ(status_timed_line(1, 0xFFFFF000u + 5000), nullptr);
    EXPECT_EQ(status_timed_line(0, 0xFFFFF000u), nullptr);
    for (char c : message_text)
        EXPECT_EQ(c, 0);
}

// Lines posted in one moment (two or three players announced together, a
// notice among them) all reach the message log with the next frame, in the
// order posted, after the message line; each is spoken, and the log file
// holds each line once: a notice as it was posted, a posted message none
// (its writer logs it).
TEST_F(StatusLine, EveryLinePostedInOneMomentReachesTheLogInOrder) {
    log_clear();
    std::strcpy(message_text, "Approaching Isle harbour");
    post_message("Ann has joined the game");
    post_message("Bob has joined the game");
    post_notice("Boat Skiff could not be loaded: boat.cfg is missing - Demo used instead");
    post_message("Cy has joined the game");
    consume_status_texts(2000);
    const std::vector<std::string> shown = {
        "Approaching Isle harbour", "Ann has joined the game", "Bob has joined the game",
        "Boat Skiff could not be loaded: boat.cfg is missing - Demo used instead", "Cy has joined the game"};
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(std::string(message_log[shown.size() - 1 - i]), "13:30:00 " + shown[i]) << i;
    EXPECT_EQ(world.spoken, shown);
    // The last one stays on the message line.
    EXPECT_STREQ(status_timed_line(1, 2100), "Cy has joined the game");
    const std::string logged(log_text, strnlen(log_text, sizeof log_text));
    const auto times = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = logged.find(line); at != std::string::npos; at = logged.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(times("Demo used instead"), 1u);
    EXPECT_EQ(times("has joined the game"), 0u);
    // Nothing waits any more.
    consume_status_texts(2100);
    EXPECT_EQ(std::string(message_log[shown.size()]), "");
    EXPECT_EQ(world.spoken.size(), shown.size());
}

// A peer's 50 chat lines in one moment: every line the waiting places take
// reaches the log and speech, and the newest line of the log says how many
// did not, where they are; the lines after them still come in their turn.
TEST_F(StatusLine, LinesPastTheWaitingPlacesAreNotLeftOutWithoutAWord) {
    for (int i = 1; i <= 50; ++i)
        post_message(("Zed - line " + std::to_string(i)).c_str());
    consume_status_texts(3000);
    const std::string word = "18 more lines came than the message log takes at once: see Logfile.txt";
    ASSERT_EQ(world.spoken.size(), 33u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(world.spoken[i], "Zed - line " + std::to_string(i + 1));
    EXPECT_EQ(world.spoken[32], word);
    EXPECT_EQ(std::string(message_log[0]), "13:30:00 " + word);
    EXPECT_EQ(std::string(message_log[1]), "13:30:00 Zed - line 32");
    EXPECT_STREQ(status_timed_line(1, 3100), word.c_str());
    post_message("Zed has left the game");
    consume_status_texts(3200);
    EXPECT_EQ(std::string(message_log[0]), "13:30:00 Zed has left the game");
    EXPECT_EQ(std::string(message_log[1]), "13:30:00 " + word);
}

TEST_F(StatusLine, WithTheLogShownTextsGoOnlyToTheLogAndSpeech) {
    show_message_log = 1;
    std::strcpy(world.status, "Boat is capsizing !");
    std::strcpy(message_text, "Waypoint A reached");
    consume_status_texts(500);
    EXPECT_STREQ(message_log[0], "13:30:00 Waypoint A reached");
    EXPECT_STREQ(message_log[1], "13:30:00 Boat is capsizing !");
    EXPECT_EQ(world.spoken.size(), 2u);
    EXPECT_EQ(status_timed_line(0, 600), nullptr);
    EXPECT_EQ(status_timed_line(1, 600), nullptr);
}

TEST_F(StatusLine, LongTextsStopAtTheBuffers) {
    // Full buffers without a terminator: read to their ends and no further.
    std::memset(world.status, 'x', sizeof world.status);
    std::memset(message_text, 'y', sizeof message_text);
    consume_status_texts(10);
    EXPECT_EQ(std::strlen(message_log[1]), 9u + 128u);  // the status text, whole
    EXPECT_EQ(std::strlen(message_log[0]), 9u + 140u);  // the message text, cut at the log line
    EXPECT_EQ(std::string(message_log[0] + 9), std::string(140, 'y'));
    EXPECT_EQ(std::strlen(status_timed_line(0, 11)), 128u);
    EXPECT_EQ(std::strlen(status_timed_line(1, 11)), 255u);
    EXPECT_EQ(world.status[127], 0);
    EXPECT_EQ(message_text[255], 0);
}

TEST_F(StatusLine, ChatEntryBlinksAndEnterLogsAndSends) {
    char shown[256];
    // An empty entry: the cursor is hidden 400 ms, then shown about 200 ms.
    EXPECT_FALSE(take_chat_entry(10000, shown, sizeof shown));
    EXPECT_STREQ(shown, "");
    EXPECT_FALSE(take_chat_entry(10300, shown, sizeof shown));
    EXPECT_STREQ(shown, "");
    EXPECT_FALSE(take_chat_entry(10450, shown, sizeof shown));
    EXPECT_STREQ(shown, "_");
    EXPECT_FALSE(take_chat_entry(10650, shown, sizeof shown));
    EXPECT_STREQ(shown, "");
    std::strcpy(chat_text, "ahoy");
    EXPECT_FALSE(take_chat_entry(11100, shown, sizeof shown));
    EXPECT_STREQ(shown, "ahoy_");
    EXPECT_TRUE(world.sent.empty());
    // Enter ends the line with a carriage return.
    std::strcpy(chat_text, "ahoy\r");
    EXPECT_TRUE(take_chat_entry(11200, shown, sizeof shown));
    EXPECT_STREQ(message_log[0], "13:30:00 me - ahoy");
    ASSERT_EQ(world.sent.size(), 1u);
    EXPECT_EQ(world.sent[0], "ahoy");
    for (char c : chat_text)
        EXPECT_EQ(c, 0);
    // A lone carriage return sends an empty line.
    std::strcpy(chat_text, "\r");
    EXPECT_TRUE(take_chat_entry(11300, shown, sizeof shown));
    EXPECT_STREQ(message_log[0], "13:30:00 me - ");
}

TEST_F(StatusLine, PlayerListShowsTheOccupiedEntriesNumberedFromZero) {
    netplay_players[0].id = 7;
    std::strcpy(netplay_players[0].name, "Anna");
    netplay_players[3].id = 9;
    std::memset(netplay_players[3].name, 'B', sizeof netplay_players[3].name);  // no terminator
    netplay_players[23].id = 11;
    std::strcpy(netplay_players[23].name, "Cleo");
    char lines[max_netplay_players][status_player_line_size];
    ASSERT_EQ(format_player_list(lines, max_netplay_players), 3);
    EXPECT_STREQ(lines[0], "0. Anna");
    EXPECT_EQ(std::string(lines[1]), "1. " + std::string(40, 'B'));
    EXPECT_STREQ(lines[2], "2. Cleo");
    EXPECT_EQ(format_player_list(lines, 2), 2);
}

TEST_F(StatusLine, F9AndFSwitches) {
    toggle_message_log();
    EXPECT_EQ(show_message_log, 1);
    EXPECT_EQ(chat_mode, 1);
    // With chat on, F9 only ends the chat; the log stays.
    toggle_message_log();
    EXPECT_EQ(show_message_log, 1);
    EXPECT_EQ(chat_mode, 0);
    toggle_message_log();
    EXPECT_EQ(show_message_log, 0);
    EXPECT_EQ(chat_mode, 0);
    const int32_t kept = status_corner_mode;
    status_corner_mode = 2;
    cycle_status_mode();
    EXPECT_EQ(status_corner_mode, 0);
    cycle_status_mode();
    EXPECT_EQ(status_corner_mode, 1);
    status_corner_mode = kept;
}

}  // namespace
