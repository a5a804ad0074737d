#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Spoken messages through espeak-ng. The voices are espeak-ng's (at most
// 24, those of the user's language first). Text is synthesised on a worker
// and played through a streaming source of the sound device.

// Index of the chosen voice in the installed voice list.
extern int32_t speech_voice;

constexpr int speech_max_voices = 24;
// 1 once the speech engine runs.
extern uint8_t speech_available;
extern int32_t speech_voice_count;
// espeak-ng's data folder; null for its built-in default.
extern const char* speech_data_path;

// Start-up step "Initializing Speech". A failure leaves speech silent.
void speech_init();
// "<name> (<language>)" of voice n into out (at most size bytes with the
// terminator); nothing when voice n does not exist.
void speech_voice_description(int32_t n, char* out, int32_t size);
// Speaks text (Windows-1252) with voice 0..count-1, cutting off what is
// being spoken; anything else says nothing.
void speech_say(const char* text, int32_t voice);
// Cuts off what is being spoken.
void speech_stop();
// Ends the worker and forgets the voices (the engine itself stays loaded
// for the run); called by sound_shutdown.
void speech_shutdown();
// Synthesises text with a voice into 16-bit mono samples (at
// speech_sample_rate), waiting for the worker; false when nothing is spoken.
bool speech_render(const char* text, int32_t voice, std::vector<int16_t>& out);
int speech_sample_rate();
