// Where the texts over the 3D view go, on the windows' fonts: the player
// list as far in as its widest row needs, the message log wrapped left of
// it (whole entries, the newest lowest), the status texts' ends, and the
// state boxes moved under the status texts they would stand beside.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/netplay_flags.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "instruments/status_line.h"
#include "instruments/status_overlay.h"
#include "netplay/netplay.h"
#include "tests/gui/gui_frame.h"

namespace {

struct StatusLayout : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(gui_test::open_gui_device(600, 400)); }
    static void TearDownTestSuite() { gui_test::close_gui_device(); }
    void SetUp() override {
        clear_message_log();
        reset_status_line();
        time_of_day = 12.0f;
    }
    void TearDown() override {
        for (netplay_player& p : netplay_players)
            p = netplay_player{};
        netplay_player_count = 0;
        netplay_flags.session_active = 0;
    }
    static float width_of(const char* text) { return text_width_units(gui_fonts[1], text, gui_scale_x); }
};

TEST_F(StatusLayout, TheLogWrapsLeftOfThePlayerListWhoseRowsStayOnTheScreen) {
    const float w = gui_scale_x, h = gui_scale_y;
    // No session: no rows, the list's edge where it would stand.
    char rows[max_netplay_players][status_player_line_size];
    float x = 0;
    EXPECT_EQ(player_list_rows(rows, max_netplay_players, w, &x), 0);
    // A joined session: a short name at w - 0.35, a long one further in so
    // that its row ends before the right edge.
    netplay_flags.session_active = 1;
    netplay_players[0] = {5, "Bob"};
    netplay_players[1] = {6, "Alice"};
    netplay_player_count = 2;
    ASSERT_EQ(player_list_rows(rows, max_netplay_players, w, &x), 2);
    EXPECT_FLOAT_EQ(x, w - 0.35f);
    std::memset(netplay_players[1].name, 'W', sizeof netplay_players[1].name - 1);
    ASSERT_EQ(player_list_rows(rows, max_netplay_players, w, &x), 2);
    EXPECT_LT(x, w - 0.35f);
    EXPECT_LE(x + width_of(rows[1]), w - status_edge_gap + 1e-4f);

    // The log between its left end and the list: a long entry takes several
    // rows, each within the width, the newest entry lowest, its lines in
    // order downward.
    add_message_line("Session is active you are logged in - the host's boats replace yours");
    add_message_line("Alice has joined the game");
    const float x1 = -0.95f * w, x2 = w - 0.35f - status_edge_gap;
    status_log_row log[status_log_rows_max];
    const int32_t n = layout_message_log(x1, x2, h, log, status_log_rows_max);
    ASSERT_GE(n, 3);
    EXPECT_STREQ(log[0].text, "12:00:00 Alice has joined the game");
    EXPECT_FLOAT_EQ(log[0].y, -0.5f * h);
    std::string older;
    for (int32_t k = n - 1; k >= 1; --k) {
        EXPECT_LE(width_of(log[k].text), x2 - x1 + 1e-4f) << log[k].text;
        EXPECT_FLOAT_EQ(log[k].y, -0.5f * h + 0.1f * static_cast<float>(k));
        older += (older.empty() ? "" : " ") + std::string(log[k].text);
    }
    EXPECT_EQ(older, "12:00:00 Session is active you are logged in - the host's boats replace yours");
    // Never more rows than the height shows, and whole entries only.
    for (int i = 0; i < 30; ++i)
        add_message_line("A line long enough to take two rows of the log at this width, or more");
    const int32_t m = layout_message_log(x1, x2, h, log, status_log_rows_max);
    EXPECT_LE(m, status_log_rows(h));
    EXPECT_EQ(m % 2, 0);
}

TEST_F(StatusLayout, TheStatusTextsEndWhereTheyAreDrawn) {
    const float w = gui_scale_x;
    status_bands b;
    std::strcpy(b.line, "  5.6304E   42.9753N  2.6m  12:00:00  000 deg  0 kts  60 fps");
    b.timed[0] = "Auto Pilot On";
    float ends[status_band_max];
    status_band_ends(b, w, ends);
    EXPECT_NEAR(ends[0], status_text_left - w + width_of(b.line), 1e-4f);
    EXPECT_NEAR(ends[1], status_text_left - w + width_of("Auto Pilot On"), 1e-4f);
    for (int band = 2; band < status_band_max; ++band)
        EXPECT_FLOAT_EQ(ends[band], -w) << band;
    // A line wider than the screen ends within it, on a smaller size or
    // over the bands below, the texts under it moving down.
    for (const size_t length : {size_t{90}, size_t{200}}) {
        std::string wide(length, 'M');
        std::strcpy(b.line, wide.c_str());
        status_band_ends(b, w, ends);
        EXPECT_GT(ends[0], 0.0f) << length;
        EXPECT_LE(ends[0], w - status_text_left + 1e-4f) << length;
        status_band_row rows[status_band_max];
        const int32_t used = lay_out_status_bands(b, w, rows);
        ASSERT_GE(used, 2);
        EXPECT_STREQ(rows[used - 1].text, "Auto Pilot On");
        std::string whole;
        for (int32_t band = 0; band < used - 1; ++band) {
            EXPECT_LE(ends[band], w - status_text_left + 1e-4f) << length;
            whole += rows[band].text;
        }
        EXPECT_EQ(whole, wide);
    }
}

// A message wider than the screen even on the smallest size of its face
// wraps over the bands under its own, each line within the screen, the
// lines in order making the whole message.
TEST_F(StatusLayout, AMessageWiderThanTheScreenWrapsOverTheBandsBelow) {
    const float w = gui_scale_x;
    const std::string message =
        "Boat Seaplane could not be loaded: boat.cfg cannot be read or is too large - Demo used instead, and the "
        "cruise keeps its name and place";
    status_bands b;
    b.timed[1] = message.c_str();
    status_band_row rows[status_band_max];
    const int32_t used = lay_out_status_bands(b, w, rows);
    ASSERT_GE(used, 4);
    EXPECT_EQ(rows[0].f, nullptr);
    EXPECT_EQ(rows[1].f, nullptr);
    std::string whole;
    for (int32_t band = 2; band < used; ++band) {
        ASSERT_NE(rows[band].f, nullptr) << band;
        EXPECT_LE(text_width_units(rows[band].f, rows[band].text, gui_scale_x),
                  2.0f * w - 2.0f * status_text_left + 1e-4f)
            << rows[band].text;
        whole += (whole.empty() ? "" : " ") + std::string(rows[band].text);
    }
    EXPECT_EQ(whole, message);
    float ends[status_band_max];
    status_band_ends(b, w, ends);
    for (int32_t band = 2; band < used; ++band)
        EXPECT_GT(ends[band], -w) << band;
    for (int32_t band = used; band < status_band_max; ++band)
        EXPECT_FLOAT_EQ(ends[band], -w) << band;
    // A short one stays on its own band at the bold font's size.
    b.timed[1] = "Alice has joined the game";
    EXPECT_EQ(lay_out_status_bands(b, w, rows), 3);
    EXPECT_EQ(rows[2].f, gui_fonts[1]);
    EXPECT_STREQ(rows[2].text, "Alice has joined the game");
}

// Where a text wraps over bands below the third, the log gives up its
// highest rows to them: its top row stays as far under the lowest band as
// under the third, and no row more is given up than that takes.
TEST(StatusLogRows, TheLogStaysUnderTheBandsOfAWrappedText) {
    for (const float h : {0.8333f, 1.0f, 1.6f, 2.1333f}) {
        const int32_t rows3 = status_log_rows(h);
        EXPECT_EQ(status_log_rows_under_bands(h, 0), rows3) << h;
        EXPECT_EQ(status_log_rows_under_bands(h, status_band_count), rows3) << h;
        // The room between the lowest band and the log's top row's foot.
        auto room = [&](int32_t bands, int32_t rows) {
            return h - status_band_height * static_cast<float>(bands) -
                   (-0.5f * h + status_log_row_pitch * static_cast<float>(rows - 1));
        };
        for (int32_t bands = status_band_count + 1; bands <= status_band_max; ++bands) {
            const int32_t rows = status_log_rows_under_bands(h, bands);
            ASSERT_GE(rows, 0);
            EXPECT_LT(rows, rows3) << h << " " << bands;
            if (rows > 0) {
                EXPECT_GE(room(bands, rows), room(status_band_count, rows3) - 1e-4f) << h << " " << bands;
                EXPECT_LT(room(bands, rows), room(status_band_count, rows3) + status_log_row_pitch - 1e-4f)
                    << h << " " << bands;
            }
        }
    }
}

// The state boxes stand in the top right corner beside the status line
// where there is room, and are moved down a band at a time under the texts
// they would stand beside or on, a wrapped message's bands too.
TEST(StatusOverlayBands, TheBoxesStandClearOfTheStatusTexts) {
    const float w = 0.9375f, h = 0.8333f;
    overlay_states s;
    s.auto_pilot = s.auto_sail = s.sailboat = 1;
    struct case_ {
        const char* what;
        std::vector<float> ends;  // from the top; the bands below are empty
        int32_t moved;
    };
    const case_ cases[] = {
        {"short texts", {-0.2f}, 0},
        {"the status line under the boxes", {0.5f}, 1},
        {"the status line and a timed line", {0.5f, 0.6f}, 2},
        {"every band", {0.9f, 0.9f, 0.9f}, 3},
        {"a message wrapped over three bands", {0.5f, 0.6f, 0.9f, 0.9f, 0.2f}, 5},
        {"an empty band between", {0.5f, -w, 0.9f}, 1},
        {"a short message under a long status line", {0.5f, -w, -0.5f}, 1},
        {"a gap just kept", {w - 0.75f - status_edge_gap - 0.001f}, 0},
    };
    for (const case_& c : cases) {
        float ends[status_band_max];
        for (int band = 0; band < status_band_max; ++band)
            ends[band] = band < static_cast<int>(c.ends.size()) ? c.ends[static_cast<size_t>(band)] : -w;
        overlay_box boxes[overlay_max_boxes];
        const int32_t n = layout_state_boxes(s, false, w, h, boxes, overlay_max_boxes);
        ASSERT_EQ(n, 3) << c.what;
        overlay_box before[overlay_max_boxes];
        std::memcpy(before, boxes, sizeof boxes);
        EXPECT_EQ(clear_of_bands(boxes, n, ends, h), c.moved) << c.what;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(boxes[i].x1, before[i].x1) << c.what;
            EXPECT_NEAR(boxes[i].y1, before[i].y1 - status_band_height * static_cast<float>(c.moved), 1e-5f)
                << c.what;
            // Beside no text of a band it shares.
            for (int band = 0; band < status_band_max; ++band) {
                const float top = h - status_band_height * static_cast<float>(band), bottom = top - 0.08f;
                if (boxes[i].y2 > bottom && boxes[i].y1 < top) {
                    EXPECT_GE(boxes[i].x1, ends[band] + status_edge_gap) << c.what;
                }
            }
        }
    }
}

}  // namespace
