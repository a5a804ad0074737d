// Music: a MIDI file played by FluidSynth. With a sound device the synth is
// rendered on a worker into a streaming source; without one FluidSynth's own
// audio driver plays it. The worker touches nothing of the program but the
// stream and the thread-safe message post.
#include <fluidsynth.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/log.h"
#include "devices/sound.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/timing.h"
#include "platform/window.h"

// Searched by find_soundfont. A null folder gives paths such as "/default-GM.sf2".
const char* music_soundfont_folder = "/usr/share/sounds/sf2";

namespace {

// Set on both the synth and the stream, so the rendered blocks match the stream's rate.
constexpr int music_rate = 44100;
// Stereo frames per block: 4096 int16 samples, about 46 ms at 44100.
constexpr int block_frames = 2048;

// The one playback state, shared by the calling thread and the worker. music_stop joins the worker
// before free_all, so nothing is freed while run still uses it.
struct music_state {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    plat::audio::stream* stream = nullptr;
    std::thread worker;
    std::atomic<bool> quit{false};
    std::atomic<bool> playing{false};
} m;

// FluidSynth is loaded when music first plays, not with the program: it
// and the libraries it needs (sound servers, sample file formats, GLib)
// would add to every start before the first frame, and most runs play no
// music.
struct fluid_library {
    decltype(&::new_fluid_settings) new_fluid_settings = nullptr;
    decltype(&::delete_fluid_settings) delete_fluid_settings = nullptr;
    decltype(&::fluid_settings_setnum) fluid_settings_setnum = nullptr;
    decltype(&::new_fluid_synth) new_fluid_synth = nullptr;
    decltype(&::delete_fluid_synth) delete_fluid_synth = nullptr;
    decltype(&::fluid_synth_sfload) fluid_synth_sfload = nullptr;
    decltype(&::fluid_synth_write_s16) fluid_synth_write_s16 = nullptr;
    decltype(&::new_fluid_audio_driver) new_fluid_audio_driver = nullptr;
    decltype(&::delete_fluid_audio_driver) delete_fluid_audio_driver = nullptr;
    decltype(&::new_fluid_player) new_fluid_player = nullptr;
    decltype(&::delete_fluid_player) delete_fluid_player = nullptr;
    decltype(&::fluid_player_add) fluid_player_add = nullptr;
    decltype(&::fluid_player_play) fluid_player_play = nullptr;
    decltype(&::fluid_player_stop) fluid_player_stop = nullptr;
    decltype(&::fluid_player_get_status) fluid_player_get_status = nullptr;
    decltype(&::fluid_is_midifile) fluid_is_midifile = nullptr;
    decltype(&::fluid_set_log_function) fluid_set_log_function = nullptr;
    bool ready = false;  // loaded with every function found
};

// The && chain stops at the first missing symbol and leaves the later pointers null. Every call
// through fluid() is reached only when ready is true, or when a pointer that needed ready is
// non-null.
fluid_library load_fluid() {
    fluid_library l;
    const char* why = "";
    void* library = plat::open_library("libfluidsynth.so.3", &why);
    if (!library) {
        log_printf("FluidSynth cannot be loaded: %s", why);
        return l;
    }
    l.ready =
        plat::find_symbol(library, "new_fluid_settings", l.new_fluid_settings) &&
        plat::find_symbol(library, "delete_fluid_settings", l.delete_fluid_settings) &&
        plat::find_symbol(library, "fluid_settings_setnum", l.fluid_settings_setnum) &&
        plat::find_symbol(library, "new_fluid_synth", l.new_fluid_synth) &&
        plat::find_symbol(library, "delete_fluid_synth", l.delete_fluid_synth) &&
        plat::find_symbol(library, "fluid_synth_sfload", l.fluid_synth_sfload) &&
        plat::find_symbol(library, "fluid_synth_write_s16", l.fluid_synth_write_s16) &&
        plat::find_symbol(library, "new_fluid_audio_driver", l.new_fluid_audio_driver) &&
        plat::find_symbol(library, "delete_fluid_audio_driver", l.delete_fluid_audio_driver) &&
        plat::find_symbol(library, "new_fluid_player", l.new_fluid_player) &&
        plat::find_symbol(library, "delete_fluid_player", l.delete_fluid_player) &&
        plat::find_symbol(library, "fluid_player_add", l.fluid_player_add) &&
        plat::find_symbol(library, "fluid_player_play", l.fluid_player_play) &&
        plat::find_symbol(library, "fluid_player_stop", l.fluid_player_stop) &&
        plat::find_symbol(library, "fluid_player_get_status", l.fluid_player_get_status) &&
        plat::find_symbol(library, "fluid_is_midifile", l.fluid_is_midifile) &&
        plat::find_symbol(library, "fluid_set_log_function", l.fluid_set_log_function);
    if (!l.ready)
        log_printf("FluidSynth lacks a function the music needs");
    return l;  // the library stays loaded to the end
}

const fluid_library& fluid() {
    // Loaded on first use; a failed load is kept and not retried.
    static const fluid_library library = load_fluid();
    return library;
}

void quiet_log(int, const char*, void*) {}

// The names are tried in order and the first existing file wins. If none exists, the result is
// empty.
std::string find_soundfont() {
    for (const char* name : {"default-GM.sf2", "TimGM6mb.sf2"}) {
        std::string path = std::string(music_soundfont_folder ? music_soundfont_folder : "") + "/" + name;
        if (plat::file_exists(path))
            return path;
    }
    return {};
}

// Deletes the users of the synth before the synth, and the synth before its settings. Each pointer
// is then nulled, so a second call deletes nothing through FluidSynth.
void free_all() {
    if (m.player)
        fluid().delete_fluid_player(m.player);
    if (m.driver)
        fluid().delete_fluid_audio_driver(m.driver);
    if (m.synth)
        fluid().delete_fluid_synth(m.synth);
    if (m.settings)
        fluid().delete_fluid_settings(m.settings);
    plat::audio::release_stream(m.stream);
    m.player = nullptr;
    m.driver = nullptr;
    m.synth = nullptr;
    m.settings = nullptr;
    m.stream = nullptr;
    m.playing.store(false);
}

// Waits up to ms, returning early when told to quit.
bool pause_ms(uint32_t ms) {
    // Works in 2 ms steps, so a quit is noticed within about 2 ms. Returns false once quit is set.
    for (uint32_t t = 0; t < ms && !m.quit.load(); t += 2)
        plat::sleep_ms(2);
    return !m.quit.load();
}

void run(plat::window* notify) {
    int16_t block[block_frames * 2];
    while (!m.quit.load() && fluid().fluid_player_get_status(m.player) == FLUID_PLAYER_PLAYING) {
        // Without a stream FluidSynth's driver renders by itself. The worker only waits for the
        // player to finish.
        if (!m.stream) {
            pause_ms(20);
            continue;
        }
        // Left at offset 0 and right at 1, each with increment 2: interleaved stereo into one
        // buffer.
        fluid().fluid_synth_write_s16(m.synth, block_frames, block, 0, 2, block, 1, 2);
        // A full stream is retried every 5 ms. A quit ends the worker at once.
        while (!plat::audio::stream_queue(m.stream, block, block_frames))
            if (!pause_ms(5))
                return;
    }
    // The end: once the last block has been heard, the window is told.
    while (m.stream && !m.quit.load() && plat::audio::stream_pending(m.stream) > 0)
        pause_ms(5);
    // Stopped by music_stop: no message is posted, and free_all clears playing.
    if (m.quit.load())
        return;
    m.playing.store(false);
    plat::post_message_from_thread(notify, music_notify_message, music_notify_successful, 1);
}

}  // namespace

bool music_play(const char* path) {
    // Any previous worker is joined first, so at most one runs.
    music_stop();
    if (!path)
        return false;
    const std::string file = plat::resolve_path(path);
    // The MIDI check runs only after the library is known to be ready.
    if (!plat::file_exists(file) || !fluid().ready || !fluid().fluid_is_midifile(file.c_str()))
        return false;
    const std::string font = find_soundfont();
    if (font.empty()) {
        log_printf("No General MIDI SoundFont for %s", path);
        return false;
    }
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid().fluid_set_log_function(level, quiet_log, nullptr);
    m.settings = fluid().new_fluid_settings();
    if (!m.settings)
        return false;
    fluid().fluid_settings_setnum(m.settings, "synth.sample-rate", music_rate);
    m.synth = fluid().new_fluid_synth(m.settings);
    if (!m.synth || fluid().fluid_synth_sfload(m.synth, font.c_str(), 1) == FLUID_FAILED) {
        log_printf("Cannot load the SoundFont %s", font.c_str());
        free_all();
        return false;
    }
    if (sound_ready)
        m.stream = plat::audio::create_stream(music_rate, 2);
    // Also covers a failed create_stream: FluidSynth's own driver takes over.
    if (!m.stream) {
        m.driver = fluid().new_fluid_audio_driver(m.settings, m.synth);
        if (!m.driver) {
            log_printf("No audio output for the music");
            free_all();
            return false;
        }
    }
    m.player = fluid().new_fluid_player(m.synth);
    if (!m.player || fluid().fluid_player_add(m.player, file.c_str()) == FLUID_FAILED || fluid().fluid_player_play(m.player) == FLUID_FAILED) {
        free_all();
        return false;
    }
    // Reset before the thread starts, or a quit left by music_stop would end run at once.
    m.quit.store(false);
    m.playing.store(true);
    m.worker = std::thread(run, sound_window);
    return true;
}

// Ordered so the worker has stopped rendering before the player and stream are stopped and freed.
// Always returns 0.
uint32_t music_stop() {
    m.quit.store(true);
    if (m.worker.joinable())
        m.worker.join();
    if (m.player)
        fluid().fluid_player_stop(m.player);
    plat::audio::stream_stop(m.stream);
    free_all();
    return 0;
}

bool music_playing() { return m.playing.load(); }
