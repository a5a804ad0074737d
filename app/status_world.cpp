#include "app/status_world.h"

#include <cstring>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "gui/gui.h"
#include "instruments/status_line.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"

namespace {

static_assert(sizeof status_text == status_text_size, "the status line clears the whole status text");

class program_status_world final : public status_world {
public:
    char* status_buffer() override { return status_text; }
    void readings(status_readings* r) override {
        r->time_of_day = time_of_day;
        r->fps = frames_per_second;
        r->longitude = get_camera_chart_x();
        r->latitude = -get_camera_chart_y();
        const float* sea = get_sea_level_ptr();
        r->altitude = main_camera.world.m[3][1] - (sea ? *sea : 0.0f);
        // The boat's heading and speed, or the camera's.
        r->heading = get_view_heading() * 57.29578f;
        r->speed_knots = get_own_speed_or_camera() * 1.945f;
    }
    void send_chat(const char* text) override {
        netplay_msg_chat chat;
        std::strncpy(chat.text, text ? text : "", sizeof chat.text - 1);
        netplay_program_session().send(0, chat);
    }
    void speak(const char* text) override { speak_message(text); }
};
program_status_world program_link;

}  // namespace

void install_status_world() { status_link = &program_link; }
