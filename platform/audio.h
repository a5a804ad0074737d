#pragma once
#include <cstddef>
#include <cstdint>

// The sound device over OpenAL Soft, with the meaning of the classic
// hardware sound-buffer interface the program is written against: volumes in
// hundredths of a decibel, frequencies in Hz, left-handed 3D positions,
// deferred listener updates.
//
// OpenAL has a fixed number of sources (voices), fewer than the program's
// buffers may play at once, so a buffer gets a voice only while it plays,
// and when none is free it takes the quietest playing buffer's voice (or
// stays silent if it is itself the quietest). Callers see the same results
// either way: a buffer without a voice still counts as playing, and
// regains a voice at the next listener commit when it is louder than one
// that has one.
//
// Everything except the streams' queue is called from the main thread.
namespace plat::audio {

struct buffer;  // one sound: its samples and playing state
struct stream;  // a source fed from a worker (music, speech)

constexpr int32_t volume_silent = -10000;  // hundredths of a decibel
constexpr uint32_t frequency_min = 100;
constexpr uint32_t frequency_max = 200000;

// Opens the default output device; false when there is none (logged by
// the caller). loopback opens OpenAL Soft's loopback device instead, whose
// output render() produces (16-bit stereo at loopback_rate).
bool open(bool loopback = false, uint32_t loopback_rate = 44100);
void close();
bool is_open();
// Loopback only: mixes frames into out (interleaved left, right).
bool render(int16_t* out, int frames);
// The number of voices buffers share (tests).
int voice_count();

// samples: whole frames of 8-bit unsigned or 16-bit signed PCM.
buffer* create_buffer(const uint8_t* samples, size_t bytes, uint16_t channels, uint16_t bits, uint32_t rate);
void release(buffer* b);

// Plays from the current position (nothing changes when already playing).
void play(buffer* b, bool looping);
void stop(buffer* b);  // keeps the position
void set_position_frames(buffer* b, uint32_t frame);
bool is_playing(buffer* b);
bool has_voice(buffer* b);  // tests: playing on a real source now
// Tests: what OpenAL's source of a voiced buffer holds (its playing state,
// pitch and gain); false while the buffer has no voice.
struct source_readback {
    bool playing = false;
    float pitch = 0, gain = 0;
};
bool read_source(buffer* b, source_readback* out);

void set_volume(buffer* b, int32_t hundredths_db);  // clamped to -10000..0
int32_t volume(buffer* b);
// Hz, clamped to 100..200000; 0 = the file's own rate.
void set_frequency(buffer* b, uint32_t hz);
uint32_t frequency(buffer* b);
// 3D control: left-handed world coordinates (x right, y up, z ahead).
void set_position(buffer* b, float x, float y, float z);
void set_velocity(buffer* b, float x, float y, float z);
void set_min_distance(buffer* b, float d);  // default 1
void set_max_distance(buffer* b, float d);  // default 1e9

// The listener stays at the origin; its velocity, front and top vectors
// are held until commit_listener, which also rebalances the voices.
void set_listener_velocity(float x, float y, float z);
void set_listener_orientation(float fx, float fy, float fz, float tx, float ty, float tz);
void set_doppler_factor(float f);
void commit_listener();

// A streaming source: a worker queues 16-bit interleaved blocks; they play
// in order. All stream calls are safe from any thread once created.
stream* create_stream(uint32_t rate, uint16_t channels);
void release_stream(stream* s);
// Queues frames; false when the queue is full (try again later).
bool stream_queue(stream* s, const int16_t* samples, int frames);
// Blocks queued and not yet played.
int stream_pending(stream* s);
void stream_stop(stream* s);  // drops everything queued
void stream_set_volume(stream* s, int32_t hundredths_db);

}  // namespace plat::audio
