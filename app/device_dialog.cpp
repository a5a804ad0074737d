#include "app/device_dialog.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "core/log.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/window.h"
#include "plugins/dialogs/device_settings_form.h"

const char* const device_type_names[3] = {"Hardware Device", "Reference Device", "Software Device"};
const int32_t vertex_processing_table[3] = {vertex_processing_software, vertex_processing_hardware,
                                            vertex_processing_mixed};
const char* const vertex_processing_names[3] = {"Software Processing", "Hardware Processing", "Mixed Processing"};

int format_bits(int32_t format) {
    return (format == 20 || format == 21 || format == 22) ? 32 : 16;
}

std::string screen_mode_text(const screen_mode& m) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%d x %d x %d x %d hz", static_cast<int>(m.width), static_cast<int>(m.height),
                  format_bits(m.format), static_cast<int>(m.refresh_rate));
    return buf;
}

int select_desktop_mode(const std::vector<screen_mode>& modes, const screen_mode& d) {
    if (modes.empty())
        return -1;
    for (size_t i = 0; i < modes.size(); ++i) {
        const auto& m = modes[i];
        if (m.width == d.width && m.height == d.height && m.format == d.format && m.refresh_rate == d.refresh_rate)
            return static_cast<int>(i);
    }
    for (size_t i = modes.size(); i-- > 0;) {
        const auto& m = modes[i];
        if (m.width == d.width && m.height == d.height && m.refresh_rate == d.refresh_rate)
            return static_cast<int>(i);
    }
    return 0;
}

int select_stored_mode(const std::vector<screen_mode>& modes, const screen_mode& stored, const screen_mode& desktop) {
    for (size_t i = 0; i < modes.size(); ++i) {
        const auto& m = modes[i];
        if (m.width == stored.width && m.height == stored.height && m.format == stored.format &&
            m.refresh_rate == stored.refresh_rate)
            return static_cast<int>(i);
    }
    return select_desktop_mode(modes, desktop);
}

namespace {
int32_t format_of(uint32_t sdl_format) {
    return SDL_BITSPERPIXEL(sdl_format) > 16 ? format_x8r8g8b8 : format_r5g6b5;
}
}  // namespace

device_dialog_content read_device_dialog_content(int adapter) {
    device_dialog_content c;
    int displays = plat::video_ready() ? SDL_GetNumVideoDisplays() : 0;
    for (int i = 0; i < displays; ++i) {
        const char* n = SDL_GetDisplayName(i);
        c.adapters.push_back(n ? n : "Display");
    }
    if (displays > 0) {
        // Hardware and software OpenGL; there is no reference rasteriser.
        c.device_types = {device_type_hardware, device_type_software};
    }
    if (adapter < 0 || adapter >= displays)
        return c;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(adapter, &dm) == 0)
        c.desktop = {static_cast<uint32_t>(dm.w), static_cast<uint32_t>(dm.h), static_cast<uint32_t>(dm.refresh_rate),
                     format_of(dm.format)};
    std::vector<screen_mode> m16, m32;
    int n = SDL_GetNumDisplayModes(adapter);
    for (int i = 0; i < n; ++i) {
        if (SDL_GetDisplayMode(adapter, i, &dm) != 0 || dm.w <= 0 || dm.h <= 0)
            continue;
        screen_mode m{static_cast<uint32_t>(dm.w), static_cast<uint32_t>(dm.h), static_cast<uint32_t>(dm.refresh_rate),
                      format_of(dm.format)};
        (m.format == format_r5g6b5 ? m16 : m32).push_back(m);
    }
    c.modes = m16;
    c.modes.insert(c.modes.end(), m32.begin(), m32.end());
    // A driver that lists no modes (an offscreen or nested display) still
    // shows at the desktop's.
    if (c.modes.empty() && c.desktop.width > 0 && c.desktop.height > 0)
        c.modes.push_back(c.desktop);
    return c;
}

namespace {

int desktop_quit_requested() { return plat::quit_requested() ? 1 : 0; }
bool quit_wanted() { return plat::quit_requested(); }
void note_line(const char* line) { log_printf("%s", line); }

// The longest a trial of the dialogs' library may take: loading Qt and
// making the form takes a second or two; a damaged library that hangs is
// given up.
constexpr uint32_t trial_bound_ms = 30000;

std::string g_not_shown;

// The marker of a dialog on its way up: written (this start's, to be
// taken down), or found unwritable (said once, until taken down).
enum class marker_state { down, up, unwritable };
marker_state g_marker = marker_state::down;
// The dialogs' library while the program loads it (its constructors run),
// else null.
std::string g_loading_path;
std::atomic<const char*> g_loading{nullptr};

// The marker goes up before the dialogs' library runs anything in the
// program (its constructors as the program loads it, then its form): a
// start that ends on the way leaves it, and the next start does not load
// the library. One that cannot be written is said in the log; the start
// goes on without it.
void put_marker_up() {
    if (g_marker != marker_state::down)
        return;
    const std::string marker = device_dialog_marker();
    if (plat::write_file_atomic(marker, "up\n")) {
        g_marker = marker_state::up;
        return;
    }
    const int error = errno;
    g_marker = marker_state::unwritable;
    log_printf("The device settings dialog's marker %s cannot be written (%s): should this start end while "
               "the dialog loads or is up, the next start shows it again",
               marker.c_str(), std::strerror(error));
}

void take_marker_down() {
    if (g_marker == marker_state::up)
        plat::delete_file(device_dialog_marker());
    g_marker = marker_state::down;
}

// The Qt platform of the program's own window: the display SDL opened is
// the one Qt is asked for. Null where Qt has none for it.
const char* qt_platform_for_video() {
    const char* driver = plat::video_ready() ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver)
        return nullptr;
    if (SDL_strcasecmp(driver, "x11") == 0)
        return "xcb";
    if (SDL_strcasecmp(driver, "wayland") == 0)
        return "wayland;xcb";
    if (SDL_strcasecmp(driver, "offscreen") == 0)
        return "offscreen";
    if (SDL_strcasecmp(driver, "KMSDRM") == 0)
        return "eglfs;linuxfb";
    return nullptr;
}

// The dialogs' library, loaded (or found loaded: a program that links it,
// as the program's tests do) with its form; null with the reason in why.
// stopped: the program was asked to end during the library's trial.
qx_run_device_form_fn device_form(const char* platform, std::string& why, bool& stopped) {
    static qx_run_device_form_fn run = nullptr;
    if (run)
        return run;
    void* library = plat::loaded_library(QX_DIALOGS_LIBRARY_FILE);
    if (!library) {
        std::string beside;
        if (char* base = SDL_GetBasePath()) {
            beside = std::string(base) + QX_DIALOGS_LIBRARY_FILE;
            SDL_free(base);
        }
        if (beside.empty()) {
            why = "the program's folder is unknown";
            return nullptr;
        }
        // A file cut short is told by its headers, without a trial.
        if (!plat::library_file_whole(beside.c_str(), why))
            return nullptr;
        const plat::child_end trial =
            plat::run_self({dialogs_trial_switch, beside, platform}, trial_bound_ms, quit_wanted);
        // The program was asked to end during the trial, which may have
        // had the signal too (one sent to every process of the session):
        // not the library's fault.
        if (trial.kind == plat::child_end::stopped || plat::end_signal() != 0) {
            stopped = true;
            return nullptr;
        }
        if (trial.kind != plat::child_end::passed) {
            // A display that went away fails the trial too, which is not the
            // library's fault: the program's own connection is asked first
            // (where it is gone, the program ends there as a lost display
            // ends it).
            if (!plat::display_answers()) {
                why = "the display went away during its trial (" + plat::describe(trial) + ")";
                return nullptr;
            }
            why = beside + " does not load: a trial load ended with " + plat::describe(trial);
            return nullptr;
        }
        put_marker_up();
        g_loading_path = beside;
        g_loading = g_loading_path.c_str();
        library = plat::open_library_file(beside, why);
        g_loading = nullptr;
        if (!library)
            return nullptr;
    }
    if (!plat::find_symbol(library, "qx_run_device_form", run)) {
        why = std::string(QX_DIALOGS_LIBRARY_FILE) + " has no form";
        return nullptr;
    }
    return run;
}

// The dialog is not shown: the program starts with the settings it has.
// The log says why in full; the user is told in a few words (told).
int cannot_show(const std::string& why, const char* told) {
    log_printf("The device settings dialog cannot be shown: %s", why.c_str());
    log_printf("Starting with the device settings as they are");
    g_not_shown = told;
    return 1;
}

}  // namespace

const std::string& device_dialog_not_shown() { return g_not_shown; }

std::string device_dialog_marker() { return std::string(settings_file_name) + ".dialog"; }

void device_dialog_abandoned() {
    // A library that ended the program as it was loaded stays marked.
    if (!g_loading)
        take_marker_down();
}

const char* dialogs_library_loading() { return g_loading; }

int try_dialogs_library(const char* path, const char* platform) {
    std::string why;
    void* library = plat::open_library_file(path ? path : "", why);
    if (!library) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    qx_run_device_form_fn run = nullptr;
    qx_try_device_form_fn try_form = nullptr;
    if (!plat::find_symbol(library, "qx_run_device_form", run) ||
        !plat::find_symbol(library, "qx_try_device_form", try_form)) {
        std::fprintf(stderr, "%s has no form\n", path);
        return 3;
    }
    // A form of one entry a list, as the program fills it.
    const char* adapter[] = {"Display"};
    const char* device[] = {device_type_names[0]};
    const char* mode[] = {"640 x 480 x 32 x 60 hz"};
    qx_device_form form{};
    form.adapters = adapter;
    form.adapter_count = 1;
    form.devices = device;
    form.device_count = 1;
    form.vertex_processing = vertex_processing_names;
    form.vertex_processing_count = 3;
    form.modes = mode;
    form.mode_count = 1;
    form.windowed = 1;
    form.platform = platform && *platform ? platform : nullptr;
    if (try_form(&form) != 1) {
        std::fprintf(stderr, "%s could not make its form\n", path);
        return 4;
    }
    return 0;
}

int run_device_settings_dialog(bool stored_values) {
    g_not_shown.clear();
    // The last start ended while this dialog was up (its library killed the
    // program, or the program was killed): not again this time.
    const std::string marker = device_dialog_marker();
    if (plat::file_exists(marker)) {
        plat::delete_file(marker);
        return cannot_show("the last start ended while it was up", "the last start ended while it was shown");
    }
    // Without the dialog the program starts with the settings it has.
    if (!plat::video_ready() && !plat::video_init())
        return cannot_show("no display is available", "no display is available");
    const char* platform = qt_platform_for_video();
    if (!platform)
        return cannot_show(std::string("the dialogs have no platform on the video driver ") +
                               SDL_GetCurrentVideoDriver(),
                           "it cannot open on this display");
    const bool device_exists = d3d_device_ready;
    const device_dialog_content content = read_device_dialog_content(adapter_ordinal);

    std::vector<const char*> adapters, devices, vertex, modes;
    std::vector<std::string> mode_texts;
    for (const auto& a : content.adapters)
        adapters.push_back(a.c_str());
    int device_choice = 0;
    for (size_t i = 0; i < content.device_types.size(); ++i) {
        devices.push_back(device_type_names[content.device_types[i] - 1]);
        if (content.device_types[i] == device_type)
            device_choice = static_cast<int>(i);
    }
    int vertex_choice = 0;
    for (int i = 0; i < 3; ++i) {
        vertex.push_back(vertex_processing_names[i]);
        if (vertex_processing_table[i] == vertex_processing_flags)
            vertex_choice = i;
    }
    for (const auto& m : content.modes)
        mode_texts.push_back(screen_mode_text(m));
    for (const auto& t : mode_texts)
        modes.push_back(t.c_str());
    const screen_mode stored{display_settings.width, display_settings.height, display_settings.refresh_rate,
                             display_settings.format};

    qx_device_form form{};
    form.adapters = adapters.data();
    form.adapter_count = static_cast<int>(adapters.size());
    form.adapter = adapter_ordinal;
    form.devices = devices.data();
    form.device_count = static_cast<int>(devices.size());
    form.device = device_choice;
    form.vertex_processing = vertex.data();
    form.vertex_processing_count = static_cast<int>(vertex.size());
    form.vertex_processing_choice = vertex_choice;
    form.modes = modes.data();
    form.mode_count = static_cast<int>(modes.size());
    form.mode = stored_values ? select_stored_mode(content.modes, stored, content.desktop)
                              : select_desktop_mode(content.modes, content.desktop);
    form.windowed = windowed != 0 ? 1 : 0;
    form.device_fixed = device_exists ? 1 : 0;
    form.quit_requested = desktop_quit_requested;
    form.note = note_line;
    form.platform = platform;

    std::string why;
    bool stopped = false;
    qx_run_device_form_fn run = device_form(platform, why, stopped);
    if (stopped) {
        log_printf("The program was asked to end before the device settings dialog showed");
        return 0;
    }
    if (!run) {
        take_marker_down();
        return cannot_show(why, "its library " QX_DIALOGS_LIBRARY_FILE " is missing or damaged");
    }
    const int32_t windowed_before = windowed;
    const display_mode mode_before = display_settings;
    // The marker is in place before anything says the dialog shows (up
    // since before the library loaded, where this start loaded it).
    put_marker_up();
    log_printf("Showing the device settings dialog (%s)",
               device_exists    ? "asked for"
               : stored_values ? "the last run did not end cleanly"
                               : "no settings were read");
    const int chosen = run(&form);
    take_marker_down();
    if (chosen == 0)
        return 0;

    windowed = form.windowed ? 1 : 0;
    // A window keeps the size it had (stored, or of the running program);
    // the mode list, which is off, applies to full screen.
    const bool keep_window_size = windowed && (stored_values || device_exists);
    if (!keep_window_size && form.mode >= 0 && form.mode < static_cast<int>(content.modes.size())) {
        const screen_mode& m = content.modes[static_cast<size_t>(form.mode)];
        display_settings.width = m.width;
        display_settings.height = m.height;
        display_settings.refresh_rate = m.refresh_rate;
        display_settings.format = m.format;
    }
    if (device_exists) {
        const bool mode_same = display_settings.width == mode_before.width &&
                               display_settings.height == mode_before.height &&
                               display_settings.refresh_rate == mode_before.refresh_rate &&
                               display_settings.format == mode_before.format;
        if (!(windowed == windowed_before && (mode_same || windowed)))
            apply_window_mode();
        return 1;
    }
    if (form.adapter >= 0 && form.adapter < form.adapter_count)
        adapter_ordinal = form.adapter;
    if (form.device >= 0 && form.device < static_cast<int>(content.device_types.size()))
        device_type = content.device_types[static_cast<size_t>(form.device)];
    if (form.vertex_processing_choice >= 0 && form.vertex_processing_choice < 3)
        vertex_processing_flags = vertex_processing_table[form.vertex_processing_choice];
    return 1;
}
