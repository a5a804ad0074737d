// The cruise windows on fixture cruise files in a temporary working folder:
// the header read, the list and its scenery filter, deleting, and the
// names a save refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/world_state.h"
#include "core/log.h"
#include "windows/cruise_dialogs.h"
#include "gui/gui.h"
#include "platform/text.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::temp_dir;

namespace {

// A cruise file's head and description as the cruise writer lays them out
// (the items between are not read by these windows).
std::string cruise_text(const std::string& scenery, const std::string& boat, const std::string& column,
                        const std::string& row, const std::string& description) {
    return scenery + "\n" + boat + "\n" + column + "\n" + row + "\n7\n0\n0\n0\n1\n0\n@\n" + description + "\n";
}

// The start selection and the root style, restored after each test.
struct selection_guard {
    char scenery[selection_name_capacity];
    char boat[selection_name_capacity];
    int32_t column = start_map_column, row = start_map_row, style = gui_root.style;
    char cruise[cruise_name_capacity];
    selection_guard() {
        plat::copy_bounded(scenery, start_scenery_name);
        plat::copy_bounded(boat, start_boat_name);
        plat::copy_bounded(cruise, cruise_name);
    }
    ~selection_guard() {
        plat::copy_bounded(start_scenery_name, scenery);
        plat::copy_bounded(start_boat_name, boat);
        plat::copy_bounded(cruise_name, cruise);
        start_map_column = column;
        start_map_row = row;
        gui_root.style = style;
    }
};

void set_selection(const char* scenery, const char* boat, int32_t column, int32_t row) {
    plat::copy_bounded(start_scenery_name, scenery);
    plat::copy_bounded(start_boat_name, boat);
    start_map_column = column;
    start_map_row = row;
}

TEST(CruiseHeader, NamesAlwaysAndTheCentreOnlyOnTheStartScreen) {
    temp_dir d;
    d.chdir_into();
    selection_guard guard;
    d.write("Harbour.def", cruise_text("Isle", "Demo", "488", "428", "Round the harbour"));

    gui_root.style = style_one_screen;
    set_selection("[NULL]", "[NULL]", 512, 512);
    ASSERT_TRUE(read_cruise_header("Harbour.def"));
    EXPECT_STREQ(start_scenery_name, "Isle");
    EXPECT_STREQ(start_boat_name, "Demo");
    EXPECT_EQ(start_map_column, 500);  // stored less 12
    EXPECT_EQ(start_map_row, 440);

    // During a cruise the names change and the map centre does not.
    gui_root.style = style_menu_bar;
    set_selection("[NULL]", "[NULL]", 512, 512);
    ASSERT_TRUE(read_cruise_header("Harbour.def"));
    EXPECT_STREQ(start_scenery_name, "Isle");
    EXPECT_STREQ(start_boat_name, "Demo");
    EXPECT_EQ(start_map_column, 512);
    EXPECT_EQ(start_map_row, 512);
}

TEST(CruiseHeader, BadHeadsChangeNothingAndBadCentresKeepTheCentre) {
    temp_dir d;
    d.chdir_into();
    selection_guard guard;
    gui_root.style = style_one_screen;
    const std::string long_name(40, 'n');
    struct head_case {
        const char* what;
        std::string text;
        bool read;          // read_cruise_header's answer
        bool centre_moves;  // the map centre taken from the file
    };
    const head_case cases[] = {
        {"good", cruise_text("Reef", "Skiff", "100", "200", "d"), true, true},
        {"lowest cells", cruise_text("Reef", "Skiff", "-12", "-12", "d"), true, true},
        {"column past the grid", cruise_text("Reef", "Skiff", "1012", "200", "d"), true, false},
        {"negative row", cruise_text("Reef", "Skiff", "100", "-13", "d"), true, false},
        {"centre not a number", cruise_text("Reef", "Skiff", "100x", "200", "d"), true, false},
        {"centre missing", "Reef Skiff\n", true, false},
        {"huge centre", cruise_text("Reef", "Skiff", "99999999999", "200", "d"), true, false},
        {"empty file", "", false, false},
        {"one word", "Reef\n", false, false},
        {"40-character scenery", cruise_text(long_name, "Skiff", "100", "200", "d"), false, false},
        {"40-character boat", cruise_text("Reef", long_name, "100", "200", "d"), false, false},
        {"scenery with a path", cruise_text("../Reef", "Skiff", "100", "200", "d"), false, false},
        {"boat with a separator", cruise_text("Reef", "a\\b", "100", "200", "d"), false, false},
    };
    for (const head_case& c : cases) {
        SCOPED_TRACE(c.what);
        d.write("case.def", c.text);
        set_selection("Isle", "Demo", 512, 512);
        EXPECT_EQ(read_cruise_header("case.def"), c.read);
        EXPECT_STREQ(start_scenery_name, c.read ? "Reef" : "Isle");
        EXPECT_STREQ(start_boat_name, c.read ? "Skiff" : "Demo");
        const bool moved = start_map_column != 512 || start_map_row != 512;
        EXPECT_EQ(moved, c.centre_moves);
    }
    // A 39-character name is still a name.
    d.write("case.def", cruise_text(std::string(39, 'n'), "Skiff", "100", "200", "d"));
    EXPECT_TRUE(read_cruise_header("case.def"));
    EXPECT_EQ(std::string(start_scenery_name), std::string(39, 'n'));
    // A missing file is not read, and says nothing about it.
    log_clear();
    set_selection("Isle", "Demo", 512, 512);
    EXPECT_FALSE(read_cruise_header("# Last Cruise.def"));
    EXPECT_STREQ(start_scenery_name, "Isle");
    EXPECT_EQ(std::strstr(log_text, "Last Cruise"), nullptr);
}

TEST(CruiseNames, BadNamesAreRefusedWithAReason) {
    const std::string long_name(60, 'x');
    const char* bad[] = {"../x", "a/b", "", long_name.c_str(), "a\\b", "..", "c:x", "tab\there", "line\nbreak"};
    for (const char* name : bad)
        EXPECT_NE(cruise_name_problem(name), nullptr) << name;
    EXPECT_NE(cruise_name_problem(nullptr), nullptr);
    const std::string longest(39, 'y');
    const char* good[] = {"Harbour run", "trip.v2", "# Mine", longest.c_str()};
    for (const char* name : good)
        EXPECT_EQ(cruise_name_problem(name), nullptr) << name;
}

// A folder with three cruises of two sceneries, the last cruise, a name
// with a second ".", a cruise whose head cannot be read and some files
// that are no cruises.
struct fixture_folder {
    temp_dir d;
    fixture_folder() {
        d.chdir_into();
        d.write("Harbour.def", cruise_text("Isle", "Demo", "488", "428", "Round the harbour"));
        d.write("Cape.def", cruise_text("Isle", "Launch", "500", "500", "Out to the cape"));
        d.write("Shoals.def", cruise_text("Reef", "Skiff", "100", "100", "Through the shoals"));
        d.write("# Last Cruise.def", cruise_text("Reef", "Demo", "10", "10", "This cruise was saved by the program."));
        d.write("trip.v2.def", cruise_text("Isle", "Demo", "1", "1", "The second trip"));
        d.write("trip.def", cruise_text("Reef", "Demo", "1", "1", "The first trip"));
        d.write("Broken.def", "../etc passwd\n");
        d.write("notes.txt", "no cruise\n");
        for (int k = 0; k < 10; ++k) {
            d.write("trip.v2.pt" + std::to_string(k), "track\n");
            d.write("trip.pt" + std::to_string(k), "track\n");
        }
        d.write("trip.v2.pt10", "a track past the first ten\n");
    }
};

TEST(CruiseList, AllCruisesOrOneSceneryWithWholeNames) {
    fixture_folder f;
    EXPECT_EQ(list_cruise_names(nullptr), (std::vector<std::string>{"# Last Cruise", "Broken", "Cape", "Harbour",
                                                                    "Shoals", "trip", "trip.v2"}));
    // The filter reads each head; a head that cannot be read is left out.
    EXPECT_EQ(list_cruise_names("Isle"), (std::vector<std::string>{"Cape", "Harbour", "trip.v2"}));
    EXPECT_EQ(list_cruise_names("Reef"), (std::vector<std::string>{"# Last Cruise", "Shoals", "trip"}));
    EXPECT_TRUE(list_cruise_names("Nowhere").empty());
}

// A cruise goes with every track of its name; "trip.def" keeps the tracks
// of its own name.
TEST(CruiseList, DeletingRemovesTheCruiseAndEveryTrackOfItsName) {
    fixture_folder f;
    f.d.write("trip.v2.pt24", "track\n");
    f.d.write("trip.v2.def.new", "a staged cruise\n");
    delete_cruise_files("trip.v2");
    EXPECT_FALSE(f.d.exists("trip.v2.def"));
    for (int k = 0; k < 10; ++k) {
        EXPECT_FALSE(f.d.exists("trip.v2.pt" + std::to_string(k))) << k;
        EXPECT_TRUE(f.d.exists("trip.pt" + std::to_string(k))) << k;
    }
    EXPECT_FALSE(f.d.exists("trip.v2.pt10"));
    EXPECT_FALSE(f.d.exists("trip.v2.pt24"));
    EXPECT_FALSE(f.d.exists("trip.v2.def.new"));
    EXPECT_TRUE(f.d.exists("trip.def"));
    // A cruise of an earlier version named its tracks from its name cut at
    // the first dot: they go with it when no other cruise shares them.
    f.d.write("old.v1.def", cruise_text("Isle", "Demo", "1", "1", "Stored long ago"));
    f.d.write("old.pt0", "track\n");
    delete_cruise_files("old.v1");
    EXPECT_FALSE(f.d.exists("old.v1.def"));
    EXPECT_FALSE(f.d.exists("old.pt0"));
    // Missing files are no fault; names that are no file names delete nothing.
    delete_cruise_files("trip.v2");
    delete_cruise_files("../trip");
    delete_cruise_files("");
    EXPECT_TRUE(f.d.exists("trip.def"));
}

// The select cruise window on a stand-in desktop over the fixture folder.
class SelectCruise : public ::testing::Test {
protected:
    fixture_folder f;
    selection_guard guard;
    gui_window root;
    gui_window* w = nullptr;
    int32_t saved_count = scenery_catalogue_count;

    void SetUp() override {
        scenery_catalogue_count = 0;
        for (const char* name : {"Reef", "Isle"})
            plat::copy_bounded(scenery_catalogue[scenery_catalogue_count++].name, name);
        gui_root.style = style_menu_bar;
        plat::copy_bounded(cruise_name, "Harbour.def");
        ASSERT_TRUE(read_cruise_header(cruise_name));
        root.create(-1, -1, 1, 1, style_menu_bar, false);
        root.open_dialog(select_cruise_dialog);
        w = root.last_window();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override {
        root.clear();
        scenery_catalogue_count = saved_count;
    }

    gui_window* child(int32_t style, int nth = 0) const {
        for (int32_t i = 1; i <= w->child_count; ++i)
            if (w->window_at(i)->style == style && nth-- == 0)
                return w->window_at(i);
        return nullptr;
    }
    gui_window* cruises() const { return child(style_list, 0); }
    gui_window* sceneries() const { return child(style_list, 1); }
    static std::vector<std::string> items(const gui_window* list) {
        std::vector<std::string> out;
        for (int32_t i = 1; list && i <= list->rect_count; ++i)
            if (list->rect_at(i)->kind == kind_list_item && list->rect_at(i)->text)
                out.emplace_back(list->rect_at(i)->text);
        return out;
    }
    // A list row chosen as the pointer does: the item selected, then the
    // press reported to the window.
    void choose(gui_window* list, const char* text) {
        list->select_item_by_text(text);
        ASSERT_NE(list->get_selected_text(), nullptr) << text;
        ASSERT_STREQ(list->get_selected_text(), text);
        w->clicked_child_number = w->child_number(list);
        gui_send(w, msg_child_pressed);
        w->clicked_child_number = 0;
    }
    static void click(gui_window* on, const char* text) {
        for (int32_t i = 1; i <= on->rect_count; ++i)
            if (on->rect_at(i)->text && std::strcmp(on->rect_at(i)->text, text) == 0 &&
                on->rect_at(i)->kind == kind_push_button) {
                on->clicked_rect_number = i;
                gui_send(on, msg_click);
                on->clicked_rect_number = 0;
                return;
            }
        ADD_FAILURE() << "no button " << text;
    }
    std::string description() const {
        const gui_rect* area = child(style_text_view)->find_rect_by_kind(kind_text_area);
        return area && area->text ? area->text : "";
    }
    gui_window* question() const {
        for (int32_t i = 1; i <= w->child_count; ++i)
            if (w->window_at(i)->handler == message_dialog)
                return w->window_at(i);
        return nullptr;
    }
};

TEST_F(SelectCruise, ListsSortedWithTheCurrentCruiseAndItsDescription) {
    EXPECT_EQ(items(cruises()), (std::vector<std::string>{"# Last Cruise", "Broken", "Cape", "Harbour", "Shoals",
                                                          "trip", "trip.v2"}));
    ASSERT_NE(cruises()->get_selected_text(), nullptr);
    EXPECT_STREQ(cruises()->get_selected_text(), "Harbour");
    EXPECT_EQ(items(sceneries()), (std::vector<std::string>{"# All Cruises", "Isle", "Reef"}));
    EXPECT_STREQ(sceneries()->get_selected_text(), "# All Cruises");
    EXPECT_EQ(description(), "Round the harbour\n");
    const gui_rect* captions = w->find_rect_by_kind(kind_caption);
    EXPECT_STREQ(captions->text, "Select cruise");
    // The previews carry the names of the start selection.
    std::vector<std::string> pictures;
    for (int32_t i = 1; i <= w->rect_count; ++i)
        if (w->rect_at(i)->kind == kind_picture_frame)
            pictures.emplace_back(w->rect_at(i)->text);
    EXPECT_EQ(pictures, (std::vector<std::string>{"Demo", "Isle"}));
}

TEST_F(SelectCruise, ChoosingACruiseReadsItsHeadAndASceneryFiltersTheList) {
    choose(cruises(), "Shoals");
    EXPECT_STREQ(cruise_name, "Shoals.def");
    EXPECT_STREQ(start_scenery_name, "Reef");
    EXPECT_STREQ(start_boat_name, "Skiff");
    EXPECT_EQ(description(), "Through the shoals\n");

    choose(sceneries(), "Isle");
    EXPECT_EQ(items(cruises()), (std::vector<std::string>{"Cape", "Harbour", "trip.v2"}));
    EXPECT_EQ(cruises()->get_selected_text(), nullptr);  // "Shoals" is not listed
    choose(cruises(), "trip.v2");
    EXPECT_STREQ(cruise_name, "trip.v2.def");  // the whole name
    EXPECT_EQ(description(), "The second trip\n");
    choose(sceneries(), "# All Cruises");
    EXPECT_EQ(items(cruises()).size(), 7u);
    EXPECT_STREQ(cruises()->get_selected_text(), "trip.v2");

    // A cruise whose head cannot be read changes neither selection nor view.
    choose(cruises(), "Broken");
    EXPECT_STREQ(start_scenery_name, "Isle");
    EXPECT_EQ(description(), "The second trip\n");
}

TEST_F(SelectCruise, DeleteAsksAndOnlyYesDeletesTheRowsFiles) {
    choose(cruises(), "trip.v2");
    click(w, "Delete selected cruise");
    gui_window* q = question();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->parent, w);
    EXPECT_EQ(w->style, style_dialog);  // its own style again after the call
    EXPECT_STREQ(q->find_rect_by_kind_from_end(kind_label)->text, "OK to delete cruise\ntrip.v2");
    EXPECT_NE(std::string(q->find_rect_by_kind(kind_caption)->text).find(" - Delete Cruise"), std::string::npos);
    click(q, "No");
    EXPECT_EQ(q->visible, 0);
    EXPECT_TRUE(f.d.exists("trip.v2.def"));
    EXPECT_TRUE(f.d.exists("trip.v2.pt0"));

    // Asked about trip.v2; another row chosen meanwhile does not change
    // what "Yes" deletes.
    click(w, "Delete selected cruise");
    EXPECT_EQ(question(), q);
    EXPECT_EQ(q->visible, 1);
    choose(cruises(), "trip");
    click(q, "Yes");
    EXPECT_FALSE(f.d.exists("trip.v2.def"));
    for (int k = 0; k < 10; ++k)
        EXPECT_FALSE(f.d.exists("trip.v2.pt" + std::to_string(k)));
    EXPECT_TRUE(f.d.exists("trip.def"));
    EXPECT_TRUE(f.d.exists("trip.pt0"));
    EXPECT_EQ(items(cruises()), (std::vector<std::string>{"# Last Cruise", "Broken", "Cape", "Harbour", "Shoals",
                                                          "trip"}));
    // A later stray "Yes" deletes nothing more.
    gui_send(w, msg_yes);
    EXPECT_TRUE(f.d.exists("trip.def"));
}

TEST_F(SelectCruise, OpenAsksForTheWholeNameAndLeavesTheStartScreen) {
    const bool saved_up = start_screen_up;
    start_screen_up = true;
    dialog_requests = dialog_request_flags{};
    choose(cruises(), "trip.v2");
    click(w, "Open selected cruise");
    EXPECT_FALSE(start_screen_up);
    EXPECT_EQ(dialog_requests.menu_bar_screen, 1);
    EXPECT_EQ(dialog_requests.pending, 1);
    EXPECT_STREQ(cruise_name, "trip.v2.def");
    dialog_requests = dialog_request_flags{};
    start_screen_up = saved_up;
}

TEST_F(SelectCruise, ShownAgainListsTheFolderAsItIsNow) {
    w->visible = 0;
    f.d.write("New one.def", cruise_text("Isle", "Demo", "1", "1", "new"));
    root.open_dialog(select_cruise_dialog);
    EXPECT_EQ(root.last_window(), w);
    const auto listed = items(cruises());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "New one"), listed.end());
}

// The window as large as the screen holds it at its size, from its layout up
// to 1.5 times that; on a screen lower than its layout it is scaled down.
TEST(SelectCruiseFit, TheWindowTakesTheRoomOfTheScreen) {
    temp_dir d;
    d.chdir_into();
    gui_window root;
    root.create(-1, -1, 1, 1, style_menu_bar, false);
    const float sx = gui_scale_x, sy = gui_scale_y;
    struct screen {
        float ex, ey, scale;
    };
    // 600 x 400 (the window at its smallest layout, scaled down), 640 x
    // 480, 800 x 600 and 1024 x 768 (the layout as large as the screen
    // holds, up to 1.5 times its size).
    for (const screen s : {screen{0.9375f, 0.8333333f, (2 * 0.8333333f) / (1.85f + 0.04f)},
                           screen{1.0f, 1.0f, 1.0f}, screen{1.25f, 1.25f, 1.0f}, screen{1.6f, 1.6f, 1.0f}}) {
        gui_scale_x = s.ex;
        gui_scale_y = s.ey;
        root.open_dialog(select_cruise_dialog);
        gui_window* w = root.last_window();
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->own.m[0][0], s.scale, 1e-4f) << s.ex;
        EXPECT_NEAR(w->own.m[1][1], s.scale, 1e-4f) << s.ex;
        // Window and frame lie on the screen.
        const float k = select_cruise_factor(), sc = w->own.m[0][0];
        const float top = (0.9f * k + 0.02f) * sc + w->own.m[3][1];
        const float bottom = (-0.95f * k - 0.02f) * sc + w->own.m[3][1];
        const float right = (0.85f * k + 0.02f) * sc + w->own.m[3][0];
        EXPECT_LE(top, s.ey + 1e-4f);
        EXPECT_GE(bottom, -s.ey - 1e-4f);
        EXPECT_LE(right, s.ex + 1e-4f);
        root.close_dialog(select_cruise_dialog);
    }
    gui_scale_x = sx;
    gui_scale_y = sy;
}

// "Save cruise": a name that cannot become a file name writes nothing and
// says why in an OK-only message; the window stays open.
TEST(SaveCruise, BadNamesWriteNothingAndShowTheMessage) {
    temp_dir d;
    d.chdir_into();
    const int32_t saved_style = gui_root.style;
    gui_root.clear();
    gui_root.style = style_menu_bar;
    gui_root.visible = 1;
    gui_root.open_dialog(save_cruise_dialog);
    gui_window* w = gui_root.last_window();
    ASSERT_NE(w, nullptr);
    gui_rect* name_field = nullptr;
    gui_rect* description = nullptr;
    for (int32_t i = 1; i <= w->rect_count; ++i) {
        gui_rect* r = w->rect_at(i);
        if (r->kind == kind_long_text && r->text && std::strcmp(r->text, "Type here") == 0)
            name_field = r;
        if (r->kind == kind_long_text && r->text && std::strcmp(r->text, "Description") == 0)
            description = r;
    }
    ASSERT_NE(name_field, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->flag(flag_text_multiline));
    auto apply = [&] {
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, "Apply") == 0)
                w->clicked_rect_number = i;
        gui_send(w, msg_click);
        w->clicked_rect_number = 0;
    };
    const std::string long_name(60, 'x');
    for (const char* bad : {"../x", "a/b", "", long_name.c_str()}) {
        SCOPED_TRACE(bad);
        name_field->set_text(bad);
        apply();
        EXPECT_EQ(w->visible, 1);
        gui_window* top = gui_root.last_window();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->handler, message_dialog);
        EXPECT_EQ(top->visible, 1);
        EXPECT_STREQ(top->find_rect_by_kind_from_end(kind_label)->text, cruise_name_problem(bad));
        EXPECT_STREQ(top->find_rect_by_kind(kind_push_button)->text, "OK");
        top->visible = 0;
        EXPECT_TRUE(fs::is_empty(d.path()));
    }
    // "Cancel" hides the window.
    for (int32_t i = 1; i <= w->rect_count; ++i)
        if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, "Cancel") == 0)
            w->clicked_rect_number = i;
    gui_send(w, msg_click);
    EXPECT_EQ(w->visible, 0);
    gui_root.clear();
    gui_root.style = saved_style;
}

}  // namespace
