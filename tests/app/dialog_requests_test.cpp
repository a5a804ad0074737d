// The dialog request table as the program fills it at start-up: each row
// opens its dialog and closes that dialog's siblings, whichever of the
// program's dialog files enters which part of the row.
#include <gtest/gtest.h>

#include "app/boat_dialogs.h"
#include "app/settings_dialogs.h"
#include "app/weather_dialogs.h"
#include "gui/gui.h"
#include "windows/input_dialogs.h"
#include "windows/program_windows.h"

namespace {

TEST(DialogRequestTable, EveryRowOpensItsDialogAndClosesItsSiblings) {
    register_boat_dialogs();
    register_weather_dialogs();
    register_settings_dialogs();
    install_program_windows();
    using flags = dialog_request_flags;
    struct expected_row {
        uint8_t flags::*flag;
        dialog_handler open;
        dialog_handler close[2];
    };
    const expected_row rows[] = {
        {&flags::current_weather, current_weather_dialog, {forecast_dialog, date_time_dialog}},
        {&flags::date_and_time, date_time_dialog, {current_weather_dialog, forecast_dialog}},
        {&flags::forecast, forecast_dialog, {current_weather_dialog, date_time_dialog}},
        {&flags::joystick_axes, joystick_axes_dialog, {nullptr, nullptr}},
        {&flags::joystick_buttons, joystick_buttons_dialog, {nullptr, nullptr}},
        {&flags::water_settings, water_settings_dialog, {land_settings_dialog, boat_settings_dialog}},
        {&flags::land_settings, land_settings_dialog, {water_settings_dialog, boat_settings_dialog}},
        {&flags::boat_settings, boat_settings_dialog, {water_settings_dialog, land_settings_dialog}},
        {&flags::select_boat, select_boat_dialog, {boats_in_scene_dialog, boat_views_dialog}},
        {&flags::boats_in_scene, boats_in_scene_dialog, {select_boat_dialog, boat_views_dialog}},
        {&flags::boat_views, boat_views_dialog, {select_boat_dialog, boats_in_scene_dialog}},
        {&flags::select_animals, select_animals_dialog, {nullptr, nullptr}},
    };
    ASSERT_EQ(std::size(rows), static_cast<size_t>(dialog_request_row_count));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const dialog_request_row& row = dialog_request_table[i];
        // The rows are served in this order, the first raised flag first.
        EXPECT_EQ(row.flag, rows[i].flag) << "row " << i;
        EXPECT_EQ(row.open, rows[i].open) << "row " << i;
        EXPECT_EQ(row.close[0], rows[i].close[0]) << "row " << i;
        EXPECT_EQ(row.close[1], rows[i].close[1]) << "row " << i;
    }
}

}  // namespace
