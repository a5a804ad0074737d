#include "app/app.h"
#include "app/world_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/boat_dialogs.h"
#include "app/device_dialog.h"
#include "app/echo_world.h"
#include "app/gps_world.h"
#include "app/map_world.h"
#include "app/radar_world.h"
#include "app/status_world.h"
#include "app/world_links.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "app/joystick_actions.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "app/weather_dialogs.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/frame_stages.h"
#include "core/log.h"
#include "core/options.h"
#include "core/start_stages.h"
#include "devices/controllers.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "netplay/netplay.h"
#include "platform/display_loss.h"
#include "platform/files.h"
#include "platform/gl_context.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "windows/news.h"
#include "windows/program_windows.h"
#include "windows/start_screen.h"

char window_class_name[40];
bool messages_enabled = false;
bool app_minimized = false;
bool app_quit_seen = false;
std::atomic<uint64_t> frames_presented{0};

namespace {
constexpr const char* log_file_name = "Logfile.txt";
constexpr const char* program_name = "Brinemark";  // window title and class name

// The start-up benchmark's switch: with QX_START_REPORT set the program
// measures its start-up stages, prints them once the first start screen is
// presented and quits. The value is the launch time on the monotonic clock
// in nanoseconds when the launcher knows it (anything else: counted from
// here).
void begin_start_report() {
    const char* value = std::getenv("QX_START_REPORT");
    if (!value)
        return;
    char* end = nullptr;
    long long launch_ns = std::strtoll(value, &end, 10);
    start_stages_begin(end != value && *end == 0 ? launch_ns : 0);
}

// Sound and speech are not needed to show the start screen: unless the
// start screen plays music, they start after the main loop's first pass
// (the first start screen frame), so that the window shows sooner. The
// news page's fetch waits for that pass too.
bool sound_and_speech_waiting = false;
bool news_waiting_for_first_frame = false;

void start_waiting_sound_and_speech() {
    if (news_waiting_for_first_frame) {
        news_waiting_for_first_frame = false;
        hold_news(false);
    }
    if (!sound_and_speech_waiting)
        return;
    sound_and_speech_waiting = false;
    sound_init(main_window);
    speech_init();
}

// After the first presented start screen: the report, then a clean quit.
void end_start_report() {
    static bool reported = false;
    if (!start_stages_on || reported)
        return;
    reported = true;
    // The frame counts once it is on the screen, not when it was handed over.
    if (d3d_device)
        d3d_device->show_presented_frame();
    start_stage_mark("first start screen frame");
    std::fputs(start_stages_report().c_str(), stdout);
    std::fflush(stdout);
    plat::post_quit_message(0);
}

// How far the run came, for an end out of turn: the settings were taken
// and the run marked as running (from here the settings file is written at
// the end), and the stage of the run.
bool g_run_marked = false;
enum class run_stage {
    starting,        // before the main loop
    running,         // the main loop runs (a cruise may be sailing)
    loading_cruise,  // in the main loop, a cruise loads (none is whole)
    ending,          // after the main loop: the cruise is saved or being saved
};
run_stage g_stage = run_stage::starting;

// An end out of turn is made once, by whoever comes first: the program's
// thread where the display went away, or the watch that ends a program
// that did not end by itself, or an exit() made by a library. Who comes
// second waits for the first to end the process.
std::atomic<bool> g_end_taken{false};
bool take_the_end() { return !g_end_taken.exchange(true); }

// The first start screen frame is on the screen: said once in the log.
void note_start_screen_shown() {
    static bool said = false;
    if (said)
        return;
    said = true;
    log_printf("The start screen is shown");
}

// What a normal end saves, where the display went away (the user logged
// out, the X server ended): the last cruise, the log and the settings, as
// far as the run came. Nothing that lived on the display (the windows, the
// 3D device, the fonts' textures) is released: it went with the display,
// and releasing it would only talk to a connection that no longer answers.
void save_what_the_end_saves() {
    // A cruise that was loading is not whole: the last cruise saved stays.
    if (g_stage == run_stage::running && gui_root.style != 10 && scene.initialized)
        scene.save_cruise(last_cruise_name, last_cruise_description);
    // The other players learn that this one left.
    if (g_stage != run_stage::starting)
        netplay_close();
    device_dialog_abandoned();
    log_write_file(log_file_name);
    if (g_run_marked)
        save_settings(settings_file_name);
}

// The end once the display went away: the saves, then the process ends
// at once with status 1 (the threads still running end with it).
[[noreturn]] void end_without_display(const char* when) {
    if (!take_the_end())
        plat::wait_for_process_end();
    log_printf("The display went away %s: the program ends", when);
    save_what_the_end_saves();
    plat::release_exit_guard();
    plat::end_process_now(1);
}

// exit() called by a library the program uses (Xlib or Qt, when a display
// connection breaks where the program could not take the break over). On
// the program's own thread it ends as a lost display does; on another
// thread, which may meet the program's thread halfway through a change, it
// only keeps the log.
void ended_by_a_library(bool on_program_thread) {
    if (!take_the_end())
        plat::wait_for_process_end();
    if (const char* loading = dialogs_library_loading())
        log_printf("The dialogs' library %s ended the program as it was loaded", loading);
    else
        log_printf("A library ended the program (its display connection broke?)");
    if (on_program_thread) {
        save_what_the_end_saves();
        return;
    }
    device_dialog_abandoned();
    log_write_file(log_file_name);
}

// The display went away (display_loss.h): on the program's thread from
// inside the call that found the break (between two frames, or as a frame
// is drawn, after the scene's step: the cruise is whole), on the watch's
// thread where another thread found it and the program's thread did not
// end by itself in time. That one leaves the scene alone (the program's
// thread may be inside it) and saves the log and the settings only.
void end_for_lost_display(bool on_program_thread) {
    if (on_program_thread) {
        switch (g_stage) {
        case run_stage::starting: end_without_display("while the program started");
        case run_stage::running: end_without_display("while the program ran");
        case run_stage::loading_cruise: end_without_display("while a cruise loaded");
        case run_stage::ending: end_without_display("while the program ended");
        }
    }
    if (!take_the_end())
        plat::wait_for_process_end();
    log_printf("The display went away and the program did not end by itself within %u s: it ends now",
               plat::display_loss_end_bound_ms / 1000);
    device_dialog_abandoned();
    log_write_file(log_file_name);
    if (g_run_marked)
        save_settings(settings_file_name);
    plat::release_exit_guard();
    plat::end_process_now(1);
}

// Whether the log goes to its file as it is written (log_open_file), the
// run marker's name, and whether the device settings dialog runs (its
// marker, if there, is this run's), for the end below, which cannot ask.
bool g_log_on_file = false;
char g_run_marker[64] = {};
volatile bool g_in_device_dialog = false;
char g_dialog_marker[64] = {};

// A library crashed on a display that went away (display_loss.h: the 3D
// driver, Qt as it connects for the dialog): from the crash's signal
// handler, with only what one may do. The log on its file with a line
// saying so, the run and the dialog no longer marked (the settings stay as
// they were), status 1.
void end_for_display_crash() {
    static const char line[] = "The display went away and a library crashed on it: the program ends\n";
    int fd = -1;
    if (g_log_on_file) {
        fd = ::open(log_file_name, O_WRONLY | O_APPEND | O_CLOEXEC);
    } else {
        // The lines so far are in memory only; the last run's file is kept
        // as the old log, as opening the log does.
        ::rename(log_file_name, "Logfile.old.txt");
        fd = ::open(log_file_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0 && ::write(fd, log_text, strnlen(log_text, sizeof log_text)) < 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        const ssize_t written = ::write(fd, line, sizeof line - 1);
        (void)written;
        ::close(fd);
    }
    if (g_run_marked && g_run_marker[0])
        ::unlink(g_run_marker);
    if (g_in_device_dialog && g_dialog_marker[0])
        ::unlink(g_dialog_marker);
}

// No display to show the program on: said on standard error and in the
// log, and the program ends with status 1 before it began.
[[noreturn]] void end_for_no_display() {
    log_printf("qx cannot start: %s", plat::video_error().c_str());
    if (!plat::stderr_is_terminal())
        std::fprintf(stderr, "qx cannot start: %s\n", plat::video_error().c_str());
    log_open_file(log_file_name);
    log_write_file(log_file_name);
    plat::release_exit_guard();
    plat::end_process_now(1);
}

// The end of a run whose window or device could not start: the log, and
// the run is no longer marked as running (the settings stay as they were:
// the next start is not taken for one after a crash). Status 1.
int failure_exit() {
    gui_root.release_fonts();
    log_write_file(log_file_name);
    if (g_run_marked)
        plat::delete_file(settings_run_marker(settings_file_name));
    g_run_marked = false;
    if (main_window) {
        messages_enabled = false;
        plat::destroy_window(main_window);
    }
    plat::video_shutdown();
    plat::release_exit_guard();
    return 1;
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
    // Once the display is gone there is nothing to draw on: the loop's next
    // look ends the program.
    if (plat::display_lost())
        return;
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
        note_start_screen_shown();
        end_start_report();
        plat::sleep_ms(static_cast<uint32_t>(frame_sleep_ms));
        return;
    }
    frame_stage_mark(stage_update);
    // A cruise the start screen asked for starts here; when it cannot, the
    // start screen comes back. A display that goes away meanwhile ends the
    // program without the cruise, which is not whole.
    g_stage = run_stage::loading_cruise;
    serve_cruise_load();
    g_stage = run_stage::running;
    if (plat::display_lost())
        return;
    update_clock();
    update_scene_frame();
    gui_root.update();
    serve_boat_view_requests();
    // A display found gone during the frame: what is left would only draw
    // (a pass takes a while on a busy machine), and the loop ends next.
    if (plat::display_lost())
        return;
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
    if (plat::display_lost())
        return;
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
    // The windows first. What they take (a key or character while one
    // types or has the key focus, a press on a window with its drag and
    // release, the wheel over a window) is theirs alone: nothing behind
    // them sees it. The rest goes to the scene's keyboard commands (and
    // through them the own boat's), then the mouse (the own boat's presses
    // and drags, the view), then the camera.
    const bool windows_took = gui_root.on_message(w, msg, wp, lp);
    gui_took_mouse = gui_root.pointer_held;
    if (!windows_took) {
        scene.handle_key(w, msg, wp, lp);
        mouse.handle_message(w, msg, wp, lp);
        main_camera.on_key(w, msg, wp, lp);
    }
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
        // A lone Alt or F10 (the key table's window rows): no menu opens.
        if ((wp & 0xFFF0) == plat::sc::keymenu) {
            toggle_freeze();
            return 0;
        }
        break;
    case plat::wm::timer: netplay_poll_status(wp); break;
    default: break;
    }
    return plat::def_window_proc(w, msg, wp, lp);
}

int app_main(const app_start& start) {
    // A SIGTERM or SIGINT from here on is a request to end, met in order.
    plat::watch_end_signals();
    begin_start_report();
    log_clear();
    g_run_marked = false;
    g_stage = run_stage::starting;
    // A display that goes away ends the program from inside the call that
    // found it gone, saving what the stage of the run allows; where the 3D
    // driver crashes on it, from the crash.
    plat::end_on_display_loss(end_for_lost_display);
    plat::end_on_display_crash(end_for_display_crash);
    g_log_on_file = false;
    // A library that ends the process (a display connection broke) ends it
    // here, as the program would.
    plat::guard_exit(ended_by_a_library);
    // The subsystems reach the scene through the program from the first
    // setting on.
    install_world_links();
    plat::copy_bounded(window_title, program_name);
    plat::copy_bounded(window_class_name, program_name);
    if (!start.root.empty()) {
        std::error_code ec;
        std::filesystem::current_path(start.root, ec);
        if (ec)
            log_printf("Cannot enter the program folder %s", start.root.c_str());
    }

    // The desktop's language for everything but numbers, which the
    // program's files write in the "C" form.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    // The fonts' glyphs are rendered on a helper while the panel, the
    // catalogues, the window and the device come up.
    gui_root.prepare_fonts();
    // The video first: the start-up panel is a window of its own. The 3D
    // driver loads on a helper from the moment the event queue is up (the
    // last library SDL loads), while the video starts, the panel shows and
    // the catalogues and the settings are read: the main thread loads no
    // library until it makes the window's context.
    if (plat::events_init())
        plat::gl_preload_driver();
    if (!plat::video_init())
        end_for_no_display();
    open_startup_panel();
    start_stage_mark("video and start-up panel");
    show_startup_message("Importing Sceneries");
    prepare_sceneries();
    start_stage_mark("importing sceneries");
    show_startup_message("Indexing Sceneries");
    list_sceneries();
    start_stage_mark("indexing sceneries");
    show_startup_message("Indexing Boats");
    list_boats();
    start_stage_mark("indexing boats");

    reset_controller_state();
    bool settings_loaded = load_settings(settings_file_name);
    // From here on the log goes to its file as it is written: whatever the
    // device settings dialog (a library loaded now) meets is in the file.
    g_log_on_file = log_open_file(log_file_name);
    if (!settings_loaded || settings_previous_run_unclean) {
        plat::copy_bounded(g_dialog_marker, device_dialog_marker());
        g_in_device_dialog = true;
        const int chosen = run_device_settings_dialog(settings_loaded);
        g_in_device_dialog = false;
        // The dialog, or the trial of its library, may have ended as the
        // display went away: the program's own connection tells.
        if (!plat::display_answers())
            end_without_display("while the program started");
        if (chosen == 0) {
            // "Exit": the run ends before it began and leaves no files.
            log_discard_file(log_file_name);
            gui_root.release_fonts();
            close_startup_panel();
            plat::video_shutdown();
            plat::release_exit_guard();
            return 0;
        }
    }
    if (plat::display_lost())
        end_without_display("while the program started");

    start_stage_mark("settings");
    // A run that does not reach its clean end is noticed at the next start.
    settings_mark_running(settings_file_name);
    plat::copy_bounded(g_run_marker, settings_run_marker(settings_file_name));
    g_run_marked = true;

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

    start_stage_mark("main window");
    show_startup_message("Initializing 3D");
    if (!init_d3d(settings_loaded)) {
        close_startup_panel();
        return failure_exit();
    }
    start_stage_mark("3D device");
    // The start screen's music needs the sound device when it is built.
    sound_and_speech_waiting = !options.play_music;
    if (!sound_and_speech_waiting) {
        show_startup_message("Initializing Sound");
        sound_init(main_window);
    }
    show_startup_message("Initializing Input");
    init_input(settings_loaded);  // without controllers the program runs on
    joystick_button_handler = joystick_button_action;
    if (!sound_and_speech_waiting) {
        show_startup_message("Initializing Speech");
        speech_init();
    }
    start_stage_mark("input (sound, speech with music)");
    show_startup_message("Initializing GUI");
    gui_root.init();
    start_stage_mark("gui (fonts, pictures)");
    register_boat_dialogs();
    register_weather_dialogs();
    install_gps_world();
    install_echo_world();
    install_radar_world();
    register_settings_dialogs();
    install_map_world();
    install_status_world();
    install_land_busy_display();
    install_program_windows();
    netplay_read_config();
    start_stage_mark("dialogs and worlds");
    hold_news(true);
    news_waiting_for_first_frame = true;
    gui_root.set_handler(start_screen_dialog);
    // The user learns on the start screen why the device settings dialog
    // did not show (the log says it too).
    if (!device_dialog_not_shown().empty()) {
        char text[message_dialog_text_size];
        std::snprintf(text, sizeof text,
                      "The device settings dialog could not be shown: %s. The program started with the %s "
                      "device settings (Logfile.txt says more).",
                      device_dialog_not_shown().c_str(), settings_loaded ? "stored" : "default");
        add_message_line("The device settings dialog could not be shown: see Logfile.txt");
        show_message_dialog("Device Settings", text, true);
    }
    start_stage_mark("start screen");
    close_startup_panel();

    plat::show_window(main_window, window_should_maximize(screen_w, screen_h,
                                                          static_cast<int>(display_settings.width),
                                                          static_cast<int>(display_settings.height)));

    start_stage_mark("close panel, show window");
    messages_enabled = true;
    app_quit_seen = false;
    g_stage = run_stage::running;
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
        start_waiting_sound_and_speech();
    }
    if (plat::display_lost())
        end_without_display("while the program ran");
    // The cruise is saved first: a display that goes away as the end takes
    // the windows and the device down leaves it as it is.
    g_stage = run_stage::ending;
    if (const int signal = plat::end_signal())
        log_printf("The program was asked to end (%s)",
                   signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM");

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
    // The display's connection closes here: its end is the program's.
    plat::end_on_display_crash(nullptr);
    plat::end_on_display_loss(nullptr);
    plat::video_shutdown();
    g_run_marked = false;
    g_stage = run_stage::starting;
    plat::release_exit_guard();
    return 0;
}
