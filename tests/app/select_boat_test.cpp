/*
 * Checks the boat selection window's length and type filters and its list against fixed boats. The
 * first test calls the two row predicates directly. The fixture fills the global boat catalogue
 * with four entries, sets the start boat to "Demo", raises the start-screen flag and opens the
 * window. Each test then drives the handler the way the GUI does: it sets a clicked child or rect
 * number, then sends the message. The last test opens the window through the request table and the
 * request pass instead of calling open_dialog.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "gui/gui.h"
#include "platform/text.h"
#include "scene/scene.h"
#include "scenery/catalog.h"

namespace {

struct filter_case {
    const char* what;
    float length;
    int32_t flags;
    std::vector<int32_t> length_rows;  // rows that list it
    // Type filter rows expected to accept the flags; every row not listed must reject them.
    std::vector<int32_t> type_rows;
};

// Linear membership test; an empty vector returns false, so every row would then be expected to
// reject.
bool contains(const std::vector<int32_t>& v, int32_t x) {
    for (int32_t i : v)
        if (i == x)
            return true;
    return false;
}

TEST(SelectBoatFilters, LengthAndTypeRows) {
    // Each boat is checked against every row of both filters, so a row that wrongly accepts is
    // caught as well as one that wrongly rejects. The 20-ft motor boat is listed under rows 1 and
    // 2, so a length exactly on that boundary passes both neighbouring rows; row 0 accepts every
    // case.
    const filter_case cases[] = {
        {"20-ft motor boat", 20.0f, boat_has_engine, {0, 1, 2}, {0, 1}},
        {"flying boat without sails", 40.0f, boat_can_fly | boat_has_engine, {0, 2}, {0, 1, 4}},
        {"diving sailboat", 60.0f, boat_has_sails | boat_has_elevator, {0, 3}, {0, 3}},
        {"500-ft sailboat", 500.0f, boat_has_sails, {0, 5, 6}, {0, 2}},
        {"flying diver", 10.0f, boat_has_elevator | boat_can_fly, {0, 1}, {0, 4}},
    };
    for (const filter_case& c : cases) {
        for (int32_t row = 0; row < boat_length_filter_count; ++row)
            EXPECT_EQ(boat_length_passes(row, c.length), contains(c.length_rows, row)) << c.what << " length " << row;
        for (int32_t row = 0; row < boat_type_filter_count; ++row)
            EXPECT_EQ(boat_type_passes(row, c.flags), contains(c.type_rows, row)) << c.what << " type " << row;
    }
    // Row indices outside 0..count-1 are expected to reject any input.
    EXPECT_FALSE(boat_length_passes(-1, 10.0f));
    EXPECT_FALSE(boat_length_passes(boat_length_filter_count, 10.0f));
    EXPECT_FALSE(boat_type_passes(boat_type_filter_count, 0));
}

// A select boat window over a catalogue of four fixture boats, opened on
// a stand-in root while the start screen is up.
class SelectBoatDialog : public ::testing::Test {
protected:
    gui_window root;
    gui_window* w = nullptr;
    int32_t saved_count = 0;
    bool saved_start = false;

    void SetUp() override {
        // The catalogue count and start-screen flag are globals, so they are saved here before
        // being overwritten and put back in TearDown.
        saved_count = boat_catalogue_count;
        saved_start = start_screen_up;
        struct fixture {
            const char* name;
            float length;
            int32_t flags;
        };
        const fixture boats[] = {
            {"Zeta", 20.0f, boat_has_engine},
            {"Demo", 30.0f, boat_has_sails | boat_has_engine},
            {"Flyer", 40.0f, boat_can_fly | boat_has_engine},
            {"Diver", 60.0f, boat_has_sails | boat_has_elevator},
        };
        // Resetting the count to zero makes the four fixtures the whole catalogue, written from
        // index 0.
        boat_catalogue_count = 0;
        for (const fixture& f : boats) {
            boat_entry& e = boat_catalogue[boat_catalogue_count++];
            plat::copy_bounded(e.name, f.name);
            e.length = f.length;
            e.kind_flags = f.flags;
        }
        // The list is expected to preselect this start boat, and the caption names it.
        plat::copy_bounded(start_boat_name, "Demo");
        start_screen_up = true;
        root.create(-1, -1, 1, 1, style_menu_bar, false);
        root.open_dialog(select_boat_dialog);
        // The dialog is the last window opened on the root; every helper below reads through w.
        w = root.last_window();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override {
        root.clear();
        boat_catalogue_count = saved_count;
        start_screen_up = saved_start;
        plat::copy_bounded(start_boat_name, "[NULL]");
    }

    // Children are numbered from 1; nth counts down on each child of the style, so nth 0 returns
    // the first such child and nth 1 the second.
    gui_window* child(int32_t style, int32_t nth = 0) const {
        for (int32_t i = 1; i <= w->child_count; ++i)
            if (w->window_at(i)->style == style && nth-- == 0)
                return w->window_at(i);
        return nullptr;
    }
    // Collects list-item texts in rect order, so comparisons check both membership and sort order.
    std::vector<std::string> items() const {
        std::vector<std::string> out;
        gui_window* list = child(style_list);
        for (int32_t i = 1; i <= list->rect_count; ++i)
            if (list->rect_at(i)->kind == kind_list_item && list->rect_at(i)->text)
                out.emplace_back(list->rect_at(i)->text);
        return out;
    }
    std::string caption() const {
        gui_rect* c = w->find_rect_by_kind(kind_caption);
        return c && c->text ? c->text : "";
    }
    // Picks a drop-down row the way the drop-down's list reports it.
    void choose(gui_window* dd, const char* row) {
        dd->drop_down_select(row);
        // The dialog reads which child sent the message from clicked_child_number, so it is set
        // before msg_child_clicked goes out.
        w->clicked_child_number = w->child_number(dd);
        gui_send(w, msg_child_clicked);
    }
    // Only a push button whose text matches exactly is clicked; if none matches, a failure is
    // recorded and no message is sent.
    void click(const char* text) {
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, text) == 0 &&
                w->rect_at(i)->kind == kind_push_button) {
                w->clicked_rect_number = i;
                gui_send(w, msg_click);
                return;
            }
        ADD_FAILURE() << "no button " << text;
    }
};

TEST_F(SelectBoatDialog, ListsSortedWithNullLastAndTheChoiceSelected) {
    // The later test selects by zero-based position in this order: Flyer is 2 and "[NULL]" is 4.
    EXPECT_EQ(items(), (std::vector<std::string>{"Demo", "Diver", "Flyer", "Zeta", "[NULL]"}));
    ASSERT_NE(child(style_list)->get_selected_text(), nullptr);
    EXPECT_STREQ(child(style_list)->get_selected_text(), "Demo");
    EXPECT_EQ(caption(), "Selected Boat - Demo");
    // The start screen has no tabs.
    EXPECT_FALSE(w->find_rect_by_kind(kind_text_button));
}

TEST_F(SelectBoatDialog, FiltersKeepTheChoiceAndNullLast) {
    gui_window* length = child(style_drop_down, 0);
    gui_window* type = child(style_drop_down, 1);
    ASSERT_NE(type, nullptr);
    choose(length, "Less than 20 ft");
    // "Less than 20 ft" still lists the 20-ft Zeta, matching the boundary rule in the predicate
    // test; "[NULL]" remains the last row whatever the filters leave.
    EXPECT_EQ(items(), (std::vector<std::string>{"Zeta", "[NULL]"}));
    choose(length, "20 to 50 ft");
    EXPECT_EQ(items(), (std::vector<std::string>{"Demo", "Flyer", "Zeta", "[NULL]"}));
    EXPECT_STREQ(child(style_list)->get_selected_text(), "Demo");
    choose(type, "Airplane");
    EXPECT_EQ(items(), (std::vector<std::string>{"Flyer", "[NULL]"}));
    // Under "Boat" the 30-ft Demo is gone even though it has an engine, so its sails take it out,
    // while Flyer's flight flag does not.
    choose(type, "Boat");
    EXPECT_EQ(items(), (std::vector<std::string>{"Flyer", "Zeta", "[NULL]"}));
    choose(length, "All lengths");
    choose(type, "Submarine");
    EXPECT_EQ(items(), (std::vector<std::string>{"Diver", "[NULL]"}));
    // Diver also has sails but is listed only under "Submarine", so the elevator flag takes it out
    // of "Sailboat".
    choose(type, "Sailboat");
    EXPECT_EQ(items(), (std::vector<std::string>{"Demo", "[NULL]"}));
    EXPECT_STREQ(child(style_list)->get_selected_text(), "Demo");
}

TEST_F(SelectBoatDialog, OnTheStartScreenSelectRecordsAndHides) {
    gui_window* list = child(style_list);
    list->select_item(2);  // "Flyer"
    w->clicked_child_number = w->child_number(list);
    // A press on the list records the name and retitles the window but leaves it visible; the
    // Select Boat button below records and also hides it.
    gui_send(w, msg_child_pressed);
    EXPECT_STREQ(start_boat_name, "Flyer");
    EXPECT_EQ(caption(), "Selected Boat - Flyer");
    EXPECT_EQ(w->visible, 1);
    list->select_item(4);  // "[NULL]"
    click("Select Boat");
    EXPECT_STREQ(start_boat_name, "[NULL]");
    EXPECT_EQ(w->visible, 0);
}

}  // namespace

namespace {

// The request flag opens the window on the start screen, without tabs, and
// each boat window's row closes its siblings.
TEST(BoatDialogRequests, TheSelectBoatRequestOpensTheWindowOnTheStartScreen) {
    register_boat_dialogs();
    for (const dialog_request_row& row : dialog_request_table) {
        if (row.flag == &dialog_request_flags::select_boat) {
            // The select request lists the two other boat windows as the ones it closes, in this
            // order.
            EXPECT_EQ(row.open, &select_boat_dialog);
            EXPECT_EQ(row.close[0], &boats_in_scene_dialog);
            EXPECT_EQ(row.close[1], &boat_views_dialog);
        }
        if (row.flag == &dialog_request_flags::boats_in_scene)
            EXPECT_EQ(row.open, &boats_in_scene_dialog);
        if (row.flag == &dialog_request_flags::boat_views)
            EXPECT_EQ(row.open, &boat_views_dialog);
    }
    const bool saved = start_screen_up;
    gui_window root;
    root.create(-1, -1, 1, 1, style_one_screen, false);
    start_screen_up = true;
    // Both the specific flag and pending are raised before the pass runs; afterwards the test
    // checks that the select_boat flag is cleared.
    dialog_requests.select_boat = 1;
    dialog_requests.pending = 1;
    process_dialog_requests(&root);
    EXPECT_TRUE(root.is_open(select_boat_dialog));
    gui_window* w = root.last_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->find_rect_by_kind(kind_text_button), nullptr);
    EXPECT_EQ(dialog_requests.select_boat, 0);
    root.clear();
    start_screen_up = saved;
}

}  // namespace
