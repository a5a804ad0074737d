#include "app/app.h"
#include "app/world_state.h"

#include <filesystem>

#include "app/boat_dialogs.h"
#include "app/device_dialog.h"
#include "app/echo_world.h"
#include "app/gps_world.h"
#include "app/joystick_actions.h"
#include "app/map_world.h"
#include "app/radar_world.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "app/status_world.h"
#include "app/weather_dialogs.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/frame_stages.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "netplay/netplay.h"
#include "platform/gl_context.h"
#include "platform/qt_app.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"

plat::window* main_window = nullptr;
char window_title[40];
char window_class_name[40];
bool messages_enabled = false;
bool app_minimized = false;
bool start_screen_up = false;
int32_t frame_sleep_ms = 10;
char status_text[128];
bool app_quit_seen = false;
std::atomic<uint64_t> frames_presented{0};

namespace {
constexpr const char* log_file_name = "Logfile.txt";
constexpr const char* program_name = "Brinemark";  // window title and class name

void set_status(const char* text) { plat::copy_bounded(status_text, text); }

// The end of a run whose device could not start: the log only.
int failure_exit() {
    gui_root.release_fonts();
    log_write_file(log_file_name);
    if (main_window) {
        messages_enabled = false;
        plat::destroy_window(main_window);
    }
    plat::video_shutdown();
    return 0;
}
}  // namespace

bool window_should_maximize(int screen_w, int screen_h, int display_w, int display_h) {
    return (screen_w - display_w) < 40 && (screen_h - display_h) < 40;
}

void update_scene_frame() {
    if (!scene.initialized)
        return;
    if (time_scale > 0.0f)
        scene.update();
    else
        scene.update_frozen();
}

void run_frame() {
    // The network session is served on this thread in every pass.
    netplay_service();
    if (app_minimized) {
        if (!start_screen_up && options.run_when_minimized) {
            update_clock();
            // The world keeps moving while nothing is drawn.
            update_scene_frame();
            plat::sleep_ms(static_cast<uint32_t>(frame_sleep_ms));
        } else {
            plat::sleep_ms(100);
        }
        return;
    }
    plat::result coop = test_cooperative_level();
    if (coop == plat::err_device_lost) {
        plat::sleep_ms(static_cast<uint32_t>(frame_sleep_ms));
        return;
    }
    if (coop == plat::err_device_not_reset) {
        if (!reset_device()) {
            plat::post_quit_message(0);
            return;
        }
    }
    if (start_screen_up) {
        update_clock();
        gui_root.update();
        device_clear(plat::clear_target | plat::clear_zbuffer, start_screen_color, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
        device_present();
        ++frames_presented;
        plat::sleep_ms(static_cast<uint32_t>(frame_sleep_ms));
        return;
    }
    frame_stage_mark(stage_update);
    // A cruise the start screen asked for starts here; when it cannot, the
    // start screen comes back.
    serve_cruise_load();
    update_clock();
    update_scene_frame();
    gui_root.update();
    serve_boat_view_requests();
    // The water's images first (reflection and refraction as the water
    // settings ask), then the frame.
    if (scene.initialized) {
        if (reflection_pass_enabled) {
            frame_stage_mark(stage_reflection);
            scene.render_reflection();
        }
        if (refraction_pass_enabled) {
            frame_stage_mark(stage_refraction);
            scene.render_refraction();
        }
        frame_stage_mark(stage_wake);
        scene.render_wake_pass();
    }
    scene.render();
    frame_stage_mark(stage_gui);
    render_gui(&gui_root);
    frame_stage_mark(stage_present);
    device_present();
    frame_stage_mark(stage_other);
    ++frames_presented;
    if (frame_sleep_ms != 0)
        plat::sleep_ms(static_cast<uint32_t>(frame_sleep_ms));
}

intptr_t window_proc(plat::window* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    if (!messages_enabled)
        return plat::def_window_proc(w, msg, wp, lp);
    gui_root.on_message(w, msg, wp, lp);
    // The scene's keyboard commands (and through them the own boat's),
    // before the mouse and the camera.
    scene.handle_key(w, msg, wp, lp);
    mouse.handle_message(w, msg, wp, lp);
    main_camera.on_key(w, msg, wp, lp);
    switch (msg) {
    case plat::wm::destroy:
        app_minimized = true;
        main_window = nullptr;  // the window is gone once this returns
        plat::post_quit_message(0);
        return 0;
    case plat::wm::size:
        if (wp == plat::size_kind::minimized) {
            app_minimized = true;
        } else {
            app_minimized = false;
            on_window_resized();
        }
        break;
    case plat::wm::activate:
        // The game controllers are acquired while the window is active.
        acquire_controllers((wp & 0xFFFF) != 0);
        break;
    case plat::wm::syscommand:
        if ((wp & 0xFFF0) == plat::sc::keymenu) {
            if (time_scale > 0.0f) {
                time_scale = 0.0f;
                set_status("Simulation is frozen !");
            } else {
                time_scale = 1.0f;
                set_status("Simulation is restored !");
            }
            return 0;
        }
        break;
    case plat::wm::timer: netplay_poll_status(wp); break;
    default: break;
    }
    return plat::def_window_proc(w, msg, wp, lp);
}

int app_main(const app_start& start) {
    log_clear();
    plat::copy_bounded(window_title, program_name);
    plat::copy_bounded(window_class_name, program_name);
    if (!start.root.empty()) {
        std::error_code ec;
        std::filesystem::current_path(start.root, ec);
        if (ec)
            log_printf("Cannot enter the program folder %s", start.root.c_str());
    }

    plat::qt_app();
    open_startup_panel();
    show_startup_message("Importing Sceneries");
    prepare_sceneries();
    show_startup_message("Indexing Sceneries");
    list_sceneries();
    show_startup_message("Indexing Boats");
    list_boats();

    reset_controller_state();
    bool settings_loaded = load_settings(settings_file_name);
    if (!settings_loaded || settings_previous_run_unclean) {
        if (run_device_settings_dialog() == 0) {
            gui_root.release_fonts();
            close_startup_panel();
            plat::video_shutdown();
            return 0;
        }
    }

    // From here on the log goes to its file as it is written, and a run that
    // does not reach its clean end is noticed at the next start.
    log_open_file(log_file_name);
    settings_mark_running(settings_file_name);

    if (!plat::video_init()) {
        log_printf("No video driver could start");
        close_startup_panel();
        return failure_exit();
    }
    int screen_w = 0, screen_h = 0;
    plat::screen_size(adapter_ordinal, screen_w, screen_h);
    main_window = plat::create_window(window_title, (screen_w - main_window_width) / 2,
                                      (screen_h - main_window_height) / 2, main_window_width, main_window_height,
                                      window_proc);
    if (!main_window)
        log_printf("Cannot create the main window");

    show_startup_message("Initializing 3D");
    if (!init_d3d(settings_loaded)) {
        close_startup_panel();
        return failure_exit();
    }
    show_startup_message("Initializing Sound");
    sound_init(main_window);
    show_startup_message("Initializing Input");
    init_input(settings_loaded);  // without controllers the program runs on
    joystick_button_handler = joystick_button_action;
    show_startup_message("Initializing Speech");
    speech_init();
    show_startup_message("Initializing GUI");
    gui_root.init();
    register_boat_dialogs();
    register_weather_dialogs();
    install_gps_world();
    install_echo_world();
    install_radar_world();
    register_settings_dialogs();
    install_map_world();
    install_status_world();
    install_land_busy_display();
    netplay_read_config();
    gui_root.set_handler(start_screen_dialog);
    close_startup_panel();

    plat::show_window(main_window, window_should_maximize(screen_w, screen_h,
                                                          static_cast<int>(display_settings.width),
                                                          static_cast<int>(display_settings.height)));

    messages_enabled = true;
    app_quit_seen = false;
    for (;;) {
        plat::message msg;
        if (plat::peek_message(msg)) {
            if (msg.id == plat::wm::quit) {
                app_quit_seen = true;
                break;
            }
            plat::dispatch_message(msg);
            continue;
        }
        run_frame();
    }

    if (gui_root.style != 10) {
        // The running scene is kept for the start screen. The save replaces
        // the last cruise's tracks and removes those it no longer has.
        scene.save_cruise(last_cruise_name, last_cruise_description);
    }
    gui_root.release_fonts();
    release_gps_chart_picture();
    release_echo_chart();
    scene.shutdown();
    release_d3d();
    release_input();
    sound_shutdown();
    netplay_shutdown();
    shutdown_news();
    log_write_file(log_file_name);
    save_settings(settings_file_name);

    if (main_window) {
        messages_enabled = false;
        plat::destroy_window(main_window);
    }
    main_window = nullptr;
    plat::video_shutdown();
    return 0;
}
