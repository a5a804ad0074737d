/*
 * Keeps the nine standard sounds as device buffers in fixed slots, with their volumes held in
 * globals. sound_init opens the audio device, commits the listener and sets sound_ready. Only then
 * do the loaders work: each of them returns early while sound_ready is 0. The play, stop and
 * rewind wrappers return false for a null slot, so a sound that failed to load just stays silent.
 * sound_shutdown undoes this in reverse: speech, music, slots, then the device.
 */
#include "devices/sound.h"

#include <string>

#include "core/log.h"
#include "devices/speech.h"
#include "platform/wave.h"

// Default levels that sound_set_volumes applies; for example, -1500 makes the wind 15 dB below
// full.
int32_t wind_volume = -1500;
int32_t waves_volume = -1250;
int32_t engine_volume = -1000;
int32_t general_volume = -320;

uint8_t sound_ready = 0;
sound_buffer* sound_slots[sound_slot_count] = {};
const char* const sound_slot_files[sound_slot_count] = {
    "sounds\\thunder.wav", "sounds\\rain.wav",  "sounds\\bhorn.wav", "sounds\\beep.wav", "sounds\\wind.wav",
    "sounds\\wave.wav",    "sounds\\check.wav", "sounds\\click.wav", "sounds\\beep.wav"};
plat::window* sound_window = nullptr;

namespace {
// Takes each entry by reference so that sound_release nulls the array itself. This makes every
// reload, and a repeated sound_init, start from empty slots.
void release_slots() {
    for (sound_buffer*& b : sound_slots)
        sound_release(&b);
}
}  // namespace

void sound_init(plat::window* owner) {
    sound_window = owner;
    // Clearing the ready flag and the slots before opening means a failed reopen leaves no stale
    // buffers and refuses later loads.
    sound_ready = 0;
    release_slots();
    if (!plat::audio::open()) {
        check_hresult(plat::e_fail, "sound", __LINE__);
        return;
    }
    plat::audio::set_doppler_factor(1.0f);
    plat::audio::commit_listener();
    sound_ready = 1;
    // Must follow the flag being set, or the loader returns at once.
    sound_load_standard();
}

void sound_load_standard() {
    if (!sound_ready)
        return;
    release_slots();
    // A failed file leaves only its own slot null and loading goes on. The custom slot starts out
    // holding beep.wav until sound_play_file replaces it.
    for (int i = 0; i < sound_slot_count; ++i)
        if (!sound_load_wav(sound_slot_files[i], &sound_slots[i]))
            log_printf("Failed to load %s", sound_slot_files[i]);
    // Newly created buffers get their levels here.
    sound_set_volumes();
}

bool sound_load_wav(const char* path, sound_buffer** out) {
    if (!out)
        return false;
    *out = nullptr;
    if (!path || !sound_ready)
        return false;
    plat::wave_sound w;
    std::string err;
    if (!plat::load_wave_file(path, w, err))
        return false;
    *out = plat::audio::create_buffer(w.data.data(), w.data.size(), w.channels, w.bits, w.rate);
    return *out != nullptr;
}

void sound_release(sound_buffer** b) {
    if (!b)
        return;
    plat::audio::release(*b);
    *b = nullptr;
}

bool sound_play(sound_buffer* b) {
    if (!b)
        return false;
    plat::audio::play(b, false);
    return true;
}

bool sound_play_from_start(sound_buffer* b) {
    if (!b)
        return false;
    // Stopping before the rewind makes playback restart at frame 0, even if the sound is still
    // playing.
    plat::audio::stop(b);
    sound_rewind(b);
    plat::audio::play(b, false);
    return true;
}

bool sound_play_looping(sound_buffer* b) {
    if (!b)
        return false;
    plat::audio::play(b, true);
    return true;
}

bool sound_stop(sound_buffer* b) {
    if (!b)
        return false;
    plat::audio::stop(b);
    return true;
}

bool sound_rewind(sound_buffer* b) {
    if (!b)
        return false;
    plat::audio::set_position_frames(b, 0);
    return true;
}

bool sound_is_playing(sound_buffer* b) { return plat::audio::is_playing(b); }

bool sound_play_file(const char* path) {
    // The old custom sound is released first, so a failed load leaves the slot empty rather than
    // holding the previous sound.
    sound_release(&sound_slots[sound_custom]);
    if (!sound_load_wav(path, &sound_slots[sound_custom])) {
        log_printf("Failed to load %s", path ? path : "");
        return false;
    }
    sound_set_volume(sound_slots[sound_custom], general_volume);
    return sound_play(sound_slots[sound_custom]);
}

void sound_set_volumes() {
    // Wind and waves also get the general volume here, and are then overwritten below, so this
    // order must stay.
    for (sound_buffer* b : sound_slots)
        sound_set_volume(b, general_volume);
    sound_set_volume(sound_slots[sound_wind_slot], wind_volume);
    sound_set_volume(sound_slots[sound_waves_slot], waves_volume);
}

void sound_shutdown() {
    // Speech goes first because its stream belongs to the audio device that is closed below.
    speech_shutdown();
    music_stop();
    release_slots();
    plat::audio::close();
    sound_ready = 0;
}

void sound_set_volume(sound_buffer* b, int32_t mb) { plat::audio::set_volume(b, mb); }
void sound_set_frequency(sound_buffer* b, uint32_t hz) { plat::audio::set_frequency(b, hz); }
void sound_set_position(sound_buffer* b, float x, float y, float z) { plat::audio::set_position(b, x, y, z); }
void sound_set_velocity(sound_buffer* b, float x, float y, float z) { plat::audio::set_velocity(b, x, y, z); }
void sound_set_min_distance(sound_buffer* b, float d) { plat::audio::set_min_distance(b, d); }

void sound_set_listener(float vx, float vy, float vz, float fx, float fy, float fz, float tx, float ty, float tz) {
    plat::audio::set_listener_velocity(vx, vy, vz);
    plat::audio::set_listener_orientation(fx, fy, fz, tx, ty, tz);
}

void sound_commit_listener() { plat::audio::commit_listener(); }
