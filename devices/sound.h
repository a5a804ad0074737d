#pragma once
#include <cstdint>

#include "platform/audio.h"
#include "platform/messages.h"

// Sound volumes in hundredths of a decibel (0 = full, -10000 = silent).
extern int32_t wind_volume;
extern int32_t waves_volume;
extern int32_t engine_volume;
extern int32_t general_volume;  // the standard sound slots ("Misc Volume")

constexpr int32_t volume_min = -10000;
constexpr int32_t volume_max = 0;

// One sound: a buffer of samples with its volume, frequency and 3D control.
// Null when there is no sound device or the file could not be loaded; every
// call on a null buffer does nothing (the play calls return false).
using sound_buffer = plat::audio::buffer;

// 1 once the sound device and its listener exist.
extern uint8_t sound_ready;

// The standard sounds the whole program plays by slot.
enum sound_slot : int {
    sound_thunder = 0,
    sound_rain,
    sound_horn_slot,
    sound_beep,
    sound_wind_slot,   // own volume (wind_volume)
    sound_waves_slot,  // own volume (waves_volume)
    sound_check,       // check box click
    sound_click,       // button click
    sound_custom,      // replaced by sound_play_file
    sound_slot_count
};
extern sound_buffer* sound_slots[sound_slot_count];
extern const char* const sound_slot_files[sound_slot_count];

// The window that receives the music's end notification.
extern plat::window* sound_window;
// Posted to sound_window when a piece of music has played to its end.
constexpr uint32_t music_notify_message = 0x03B9;
constexpr uintptr_t music_notify_successful = 1;

// Start-up step "Initializing Sound": opens the default device and loads the
// standard sounds. A failure is logged and leaves the program silent.
void sound_init(plat::window* owner);
// (Re)loads the nine standard slots ("Failed to load %s" for each failure).
void sound_load_standard();
// Reads a PCM .wav file into a new buffer (*out stays null on failure).
bool sound_load_wav(const char* path, sound_buffer** out);
// Releases a buffer from sound_load_wav and clears the pointer.
void sound_release(sound_buffer** b);

bool sound_play(sound_buffer* b);             // once, from the current position
bool sound_play_from_start(sound_buffer* b);  // stop, rewind, play once
bool sound_play_looping(sound_buffer* b);
bool sound_stop(sound_buffer* b);
// Back to the first sample (playing on from there if it plays).
bool sound_rewind(sound_buffer* b);
bool sound_is_playing(sound_buffer* b);
// Loads a file into the custom slot and plays it at the general volume.
bool sound_play_file(const char* path);
// The general volume on every slot, then the wind and waves volumes.
void sound_set_volumes();
// Closes speech first, then the slots and the device.
void sound_shutdown();

// Per buffer: hundredths of a decibel; Hz (0 = the file's rate, else
// 100..200,000); left-handed 3D position and velocity; the minimum distance
// of the inverse-distance roll-off (default 1).
void sound_set_volume(sound_buffer* b, int32_t hundredths_db);
void sound_set_frequency(sound_buffer* b, uint32_t hz);
void sound_set_position(sound_buffer* b, float x, float y, float z);
void sound_set_velocity(sound_buffer* b, float x, float y, float z);
void sound_set_min_distance(sound_buffer* b, float d);

// The listener stays at the origin. Velocity, front and top are held and
// applied together by sound_commit_listener (the scene does this every
// 100 ms); the commit also hands the voices to the loudest sounds.
void sound_set_listener(float vx, float vy, float vz, float fx, float fy, float fz, float tx, float ty, float tz);
void sound_commit_listener();

// Music: a MIDI file through FluidSynth with the system's General MIDI
// SoundFont. Stops what plays and plays from the start; false when the file,
// the SoundFont or an output is missing.
bool music_play(const char* path);
// Stops the music; 0.
uint32_t music_stop();
bool music_playing();
// Where the SoundFonts are looked for ("default-GM.sf2", else "TimGM6mb.sf2").
extern const char* music_soundfont_folder;
