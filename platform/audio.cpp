/*
 * Plays sounds through OpenAL with a fixed pool of sources, called voices, that is shared by any
 * number of buffers. A playing buffer either owns a voice, or plays "voiceless": its position is
 * then derived from the tick clock, so it can later get a voice at the right frame. play steals a
 * voice from a quieter sound when none is free. commit_listener sends the pending listener
 * settings and hands the voices to the loudest playing buffers. Streams use their own sources for
 * queued 16-bit blocks. Streams and create_buffer take g.lock, because worker threads call the
 * stream functions; the other buffer and listener calls take no lock. The z axis is negated for
 * every position, velocity and orientation sent to OpenAL.
 */
#include "platform/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/timing.h"

namespace plat::audio {

// One sound clip. Its playing state is kept here, so it stays meaningful whether or not a voice is
// attached.
struct buffer {
    ALuint al = 0;
    uint32_t rate = 0, frames = 0;
    bool mono = true;
    bool playing = false, looping = false;
    int voice = -1;            // index into g.voices, -1 without a voice
    uint32_t position = 0;     // frame where play resumes (or started, while voiceless)
    uint32_t voiceless_since = 0;  // tick when it began to play without a voice
    // Clamped by set_volume to volume_silent..0. gain_of turns it into the source gain.
    int32_t mb = 0;
    // 0 plays at the clip's own rate; any other value is clamped and sets the pitch relative to
    // rate.
    uint32_t hz = 0;
    // Kept in the caller's axes; apply_source negates z when sending them.
    float pos[3] = {}, vel[3] = {};
    float min_distance = 1.0f, max_distance = 1e9f;
};

// A queued-block source whose format is always 16-bit. lock guards its queue after g.lock has been
// taken.
struct stream {
    ALuint source = 0;
    uint32_t rate = 0;
    ALenum format = AL_FORMAT_STEREO16;
    uint16_t channels = 2;
    std::mutex lock;
};

namespace {

// open creates at most this many voice sources, minus stream_reserve.
constexpr int max_voices = 256;
constexpr int stream_reserve = 4;  // sources left for the streams
// stream_queue refuses a new block once this many are queued.
constexpr int max_stream_blocks = 8;

// A voice is free while owner is null; the owner's voice field points back at it.
struct voice {
    ALuint source = 0;
    buffer* owner = nullptr;
};

// Held until commit_listener sends it, so the setters themselves make no OpenAL calls.
struct listener_state {
    float vel[3] = {};
    float front[3] = {0, 0, 1}, top[3] = {0, 1, 0};
    float doppler = 1.0f;
};

// The one global audio state. device is null whenever the audio is closed, and most calls return
// early in that case.
struct state {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    LPALCRENDERSAMPLESSOFT render_samples = nullptr;
    std::vector<voice> voices;
    std::vector<buffer*> buffers;
    listener_state pending;
    std::mutex lock;  // the device's lifetime and the error state, against the workers' stream calls
} g;

// Gain is 10^(mb/2000), so -2000 gives 0.1 and 0 gives 1. volume_silent or lower gives exactly 0.
float gain_of(int32_t mb) {
    if (mb <= volume_silent)
        return 0.0f;
    return std::pow(10.0f, static_cast<float>(std::min(mb, 0)) / 2000.0f);
}

// For example, hz 22050 on a 44100 clip gives a pitch of 0.5.
float pitch_of(const buffer* b) {
    return b->hz == 0 ? 1.0f : static_cast<float>(b->hz) / static_cast<float>(b->rate);
}

// The level the listener hears at the origin, for choosing who gets a voice.
float level_of(const buffer* b) {
    // Mirrors the inverse clamped distance model with rolloff 1 and the listener at the origin. A
    // mono clip at distance 10 with min_distance 1 is heard at a tenth of its gain; stereo clips
    // are not attenuated.
    float g = gain_of(b->mb);
    if (!b->mono)
        return g;
    const float d = std::sqrt(b->pos[0] * b->pos[0] + b->pos[1] * b->pos[1] + b->pos[2] * b->pos[2]);
    const float md = std::max(b->min_distance, 1e-6f);
    // The std::max keeps clamp's upper bound no lower than its lower bound when max_distance is
    // below min_distance.
    const float clamped = std::clamp(d, md, std::max(md, b->max_distance));
    return g * md / clamped;
}

// Where a voiceless buffer would be now.
uint32_t voiceless_frame(const buffer* b) {
    // The tick difference is taken as uint32_t and read as milliseconds, so a wrapped counter
    // still gives the elapsed time.
    const double elapsed = static_cast<uint32_t>(tick_count() - b->voiceless_since) / 1000.0;
    // For example, a clip at position 1000 with 0.5 s elapsed at 44100 Hz and pitch 1 is at frame
    // 1000 + 22050 = 23050.
    const double f = b->position + elapsed * b->rate * pitch_of(b);
    // A looping clip wraps; with 20000 frames, 23050 becomes 3050. A non-looping clip stops at
    // frames, which refresh reads as finished.
    if (b->looping)
        return static_cast<uint32_t>(std::fmod(f, static_cast<double>(b->frames)));
    return f >= b->frames ? b->frames : static_cast<uint32_t>(f);
}

void apply_source(const buffer* b, ALuint s) {
    alSourcef(s, AL_GAIN, gain_of(b->mb));
    alSourcef(s, AL_PITCH, pitch_of(b));
    alSource3f(s, AL_POSITION, b->pos[0], b->pos[1], -b->pos[2]);
    alSource3f(s, AL_VELOCITY, b->vel[0], b->vel[1], -b->vel[2]);
    alSourcef(s, AL_REFERENCE_DISTANCE, b->min_distance);
    alSourcef(s, AL_MAX_DISTANCE, b->max_distance);
}

// Gives b voice v and starts it at b's position.
void start_on(buffer* b, int v) {
    // The voice and buffer are linked both ways before any OpenAL call.
    voice& vc = g.voices[static_cast<size_t>(v)];
    vc.owner = b;
    b->voice = v;
    const ALuint s = vc.source;
    // The source is stopped before its buffer is swapped, because OpenAL does not allow a buffer
    // change on a playing source.
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, static_cast<ALint>(b->al));
    alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcei(s, AL_LOOPING, b->looping ? AL_TRUE : AL_FALSE);
    apply_source(b, s);
    // The start offset is clamped to the last frame, since the position may equal frames.
    alSourcei(s, AL_SAMPLE_OFFSET, static_cast<ALint>(std::min(b->position, b->frames ? b->frames - 1 : 0)));
    alSourcePlay(s);
}

// Takes b's voice away; it keeps playing without one from where it was.
void take_voice(buffer* b) {
    if (b->voice < 0)
        return;
    voice& vc = g.voices[static_cast<size_t>(b->voice)];
    ALint offset = 0;
    // The offset is read before the stop, so the clip keeps the frame it had actually reached.
    alGetSourcei(vc.source, AL_SAMPLE_OFFSET, &offset);
    alSourceStop(vc.source);
    alSourcei(vc.source, AL_BUFFER, 0);
    vc.owner = nullptr;
    b->voice = -1;
    b->position = static_cast<uint32_t>(std::max(offset, 0));
    // The voiceless clock starts from that offset now.
    b->voiceless_since = tick_count();
}

// A buffer whose sound has run out stops, rewound.
void refresh(buffer* b) {
    if (!b->playing)
        return;
    if (b->voice >= 0) {
        // A voiced clip has ended when its source no longer plays. Its voice is then detached and
        // freed for others.
        ALint st = AL_STOPPED;
        alGetSourcei(g.voices[static_cast<size_t>(b->voice)].source, AL_SOURCE_STATE, &st);
        if (st == AL_PLAYING)
            return;
        g.voices[static_cast<size_t>(b->voice)].owner = nullptr;
        alSourcei(g.voices[static_cast<size_t>(b->voice)].source, AL_BUFFER, 0);
        b->voice = -1;
    } else if (b->looping || voiceless_frame(b) < b->frames) {
        return;
    }
    // Rewinds only a clip that has run out, so the next play starts from the beginning.
    b->playing = false;
    b->position = 0;
}

// Returns the first unowned voice. Failing that, it refreshes the owners so voices of clips that
// have ended are freed lazily. Returns -1 when all voices are busy.
int free_voice() {
    for (size_t i = 0; i < g.voices.size(); ++i)
        if (!g.voices[i].owner)
            return static_cast<int>(i);
    for (size_t i = 0; i < g.voices.size(); ++i) {
        buffer* o = g.voices[i].owner;
        refresh(o);
        if (!g.voices[i].owner)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool open(bool loopback, uint32_t loopback_rate) {
    // An already open device is kept as it is; a different loopback choice is not applied.
    if (g.device)
        return true;
    g.loopback = loopback;
    if (loopback) {
        // Loopback mode uses the ALC_SOFT_loopback functions looked up by name; without them,
        // opening fails.
        auto open_loop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        g.render_samples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open_loop || !g.render_samples)
            return false;
        g.device = open_loop(nullptr);
        if (!g.device)
            return false;
        // Fixes the loopback output at interleaved stereo 16-bit at loopback_rate, the format
        // render fills. HRTF is turned off in both modes.
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                ALC_FREQUENCY, static_cast<ALCint>(loopback_rate), ALC_HRTF_SOFT, ALC_FALSE, 0};
        g.context = alcCreateContext(g.device, attrs);
    } else {
        g.device = alcOpenDevice(nullptr);
        if (!g.device)
            return false;
        const ALCint attrs[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
        g.context = alcCreateContext(g.device, attrs);
    }
    // On failure, the context and device are released and reset to null, so a later open can
    // retry.
    if (!g.context || !alcMakeContextCurrent(g.context)) {
        if (g.context)
            alcDestroyContext(g.context);
        alcCloseDevice(g.device);
        g.context = nullptr;
        g.device = nullptr;
        return false;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    alListener3f(AL_POSITION, 0, 0, 0);
    std::vector<ALuint> sources;
    // Creates sources until OpenAL refuses or 256 exist. The error state is cleared before each
    // try, so only that try's error is checked.
    for (int i = 0; i < max_voices; ++i) {
        ALuint s = 0;
        alGetError();
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR)
            break;
        sources.push_back(s);
    }
    // Up to four sources are given back, so create_stream can still get sources when every voice
    // is busy.
    for (int i = 0; i < stream_reserve && !sources.empty(); ++i) {
        alDeleteSources(1, &sources.back());
        sources.pop_back();
    }
    g.voices.clear();
    for (ALuint s : sources)
        g.voices.push_back({s, nullptr});
    // The listener is reset to its defaults and sent at once.
    g.pending = listener_state{};
    commit_listener();
    return true;
}

void close() {
    if (!g.device)
        return;
    // Holding g.lock keeps a worker's stream call from running during teardown.
    std::lock_guard<std::mutex> hold(g.lock);
    for (buffer* b : g.buffers) {
        // Buffers the caller still holds stay valid objects, silent.
        b->voice = -1;
        b->playing = false;
        if (b->al)
            alDeleteBuffers(1, &b->al);
        b->al = 0;
    }
    // Every voice source is deleted, and the buffers that still exist keep al 0 and voice -1.
    // Later calls on them return early because device is null, and release then just frees them.
    // Stream sources are left for release_stream.
    for (voice& v : g.voices) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        alDeleteSources(1, &v.source);
    }
    g.voices.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g.context);
    alcCloseDevice(g.device);
    g.context = nullptr;
    g.device = nullptr;
}

bool is_open() { return g.device != nullptr; }

bool render(int16_t* out, int frames) {
    if (!g.device || !g.loopback || !out || frames <= 0)
        return false;
    // frames counts stereo frames, so out needs 2 * frames samples.
    g.render_samples(g.device, out, frames);
    return true;
}

int voice_count() { return static_cast<int>(g.voices.size()); }

buffer* create_buffer(const uint8_t* samples, size_t bytes, uint16_t channels, uint16_t bits, uint32_t rate) {
    if (!g.device || !samples || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0)
        return nullptr;
    // Any trailing partial frame is dropped. For example, 10 bytes of 16-bit stereo (a block of 4)
    // gives 2 frames, and 8 bytes are uploaded.
    const size_t block = static_cast<size_t>(channels) * bits / 8;
    const size_t frames = bytes / block;
    // This keeps frames * block within ALsizei's range.
    if (frames == 0 || frames > 0x7FFFFFFF / block)
        return nullptr;
    const ALenum format = channels == 1 ? (bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                        : (bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    auto* b = new buffer;
    // The error state is the context's: no worker's stream call may come
    // between the upload and its check.
    std::unique_lock<std::mutex> hold(g.lock);
    // Clears any earlier error, so the check below sees only this upload's error.
    alGetError();
    alGenBuffers(1, &b->al);
    alBufferData(b->al, format, samples, static_cast<ALsizei>(frames * block), static_cast<ALsizei>(rate));
    if (alGetError() != AL_NO_ERROR) {
        if (b->al)
            alDeleteBuffers(1, &b->al);
        delete b;
        return nullptr;
    }
    b->rate = rate;
    b->frames = static_cast<uint32_t>(frames);
    b->mono = channels == 1;
    // Registered buffers take part in commit_listener and are silenced by close; release removes
    // them.
    g.buffers.push_back(b);
    return b;
}

void release(buffer* b) {
    if (!b)
        return;
    // Without a device, only the bookkeeping and deletion happen.
    if (g.device) {
        if (b->voice >= 0) {
            voice& v = g.voices[static_cast<size_t>(b->voice)];
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, 0);
            v.owner = nullptr;
        }
        if (b->al)
            alDeleteBuffers(1, &b->al);
    }
    // b must not be used after this call.
    g.buffers.erase(std::remove(g.buffers.begin(), g.buffers.end(), b), g.buffers.end());
    delete b;
}

void play(buffer* b, bool looping) {
    if (!b || !g.device)
        return;
    // Refreshing first makes a clip that has ended count as stopped, so it starts again rather
    // than only changing its looping flag.
    refresh(b);
    if (b->playing) {
        // Already playing: only the looping flag changes.
        if (b->looping != looping) {
            b->looping = looping;
            if (b->voice >= 0)
                alSourcei(g.voices[static_cast<size_t>(b->voice)].source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
        }
        return;
    }
    b->playing = true;
    b->looping = looping;
    // A clip stopped at its end (voiceless_frame returns frames) starts over. Any other stored
    // position is resumed.
    if (b->position >= b->frames)
        b->position = 0;
    int v = free_voice();
    if (v < 0) {
        // Take the quietest playing buffer's voice, if it is quieter.
        const float mine = level_of(b);
        buffer* quietest = nullptr;
        for (voice& vc : g.voices)
            if (vc.owner && (!quietest || level_of(vc.owner) < level_of(quietest)))
                quietest = vc.owner;
        // The voice is stolen only from a clip strictly quieter than this one. Otherwise this clip
        // plays voiceless, timed from now, until commit_listener finds it a voice.
        if (quietest && level_of(quietest) < mine) {
            v = quietest->voice;
            take_voice(quietest);
        }
    }
    if (v >= 0) {
        start_on(b, v);
    } else {
        b->voiceless_since = tick_count();
    }
}

void stop(buffer* b) {
    if (!b || !g.device)
        return;
    // Refreshing first means a clip that has already ended is not paused at a stale position.
    refresh(b);
    if (!b->playing)
        return;
    // Both branches keep the reached frame in position, so a later play resumes there.
    if (b->voice >= 0) {
        take_voice(b);
    } else {
        b->position = voiceless_frame(b);
    }
    b->playing = false;
}

void set_position_frames(buffer* b, uint32_t frame) {
    if (!b || !g.device)
        return;
    // The frame is clamped to the last frame before use; an empty clip uses 0.
    frame = b->frames ? std::min(frame, b->frames - 1) : 0;
    refresh(b);
    b->position = frame;
    // A voiced clip seeks its source; a voiceless one restarts its clock from the new frame.
    if (b->playing && b->voice >= 0)
        alSourcei(g.voices[static_cast<size_t>(b->voice)].source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
    else if (b->playing)
        b->voiceless_since = tick_count();
}

bool is_playing(buffer* b) {
    if (!b || !g.device)
        return false;
    refresh(b);
    return b->playing;
}

// is_playing refreshes first, so a voice freed because its clip ended reports false.
bool has_voice(buffer* b) { return b && g.device && is_playing(b) && b->voice >= 0; }

// Reports what the OpenAL source itself holds, rather than the buffer's own fields.
bool read_source(buffer* b, source_readback* out) {
    if (!out || !b || !g.device || b->voice < 0 || b->voice >= static_cast<int>(g.voices.size()))
        return false;
    const ALuint s = g.voices[static_cast<size_t>(b->voice)].source;
    ALint st = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &st);
    out->playing = st == AL_PLAYING;
    alGetSourcef(s, AL_PITCH, &out->pitch);
    alGetSourcef(s, AL_GAIN, &out->gain);
    return true;
}

void set_volume(buffer* b, int32_t mb) {
    if (!b)
        return;
    b->mb = std::clamp(mb, volume_silent, 0);
    if (g.device && b->voice >= 0)
        alSourcef(g.voices[static_cast<size_t>(b->voice)].source, AL_GAIN, gain_of(b->mb));
}

int32_t volume(buffer* b) { return b ? b->mb : volume_silent; }

void set_frequency(buffer* b, uint32_t hz) {
    if (!b)
        return;
    // The position reached at the old pitch is stored before the pitch changes; otherwise the
    // whole elapsed time would be recomputed at the new pitch.
    if (b->playing && b->voice < 0) {
        // Keep the voiceless position continuous across the change.
        b->position = voiceless_frame(b);
        b->voiceless_since = tick_count();
    }
    // hz 0 restores the clip's own rate. Any other value is kept within
    // frequency_min..frequency_max.
    b->hz = hz == 0 ? 0 : std::clamp(hz, frequency_min, frequency_max);
    if (g.device && b->voice >= 0)
        alSourcef(g.voices[static_cast<size_t>(b->voice)].source, AL_PITCH, pitch_of(b));
}

// Reports the clip's own rate while no frequency is set.
uint32_t frequency(buffer* b) { return b ? (b->hz ? b->hz : b->rate) : 0; }

void set_position(buffer* b, float x, float y, float z) {
    if (!b)
        return;
    b->pos[0] = x;
    b->pos[1] = y;
    b->pos[2] = z;
    if (g.device && b->voice >= 0)
        alSource3f(g.voices[static_cast<size_t>(b->voice)].source, AL_POSITION, x, y, -z);
}

void set_velocity(buffer* b, float x, float y, float z) {
    if (!b)
        return;
    b->vel[0] = x;
    b->vel[1] = y;
    b->vel[2] = z;
    if (g.device && b->voice >= 0)
        alSource3f(g.voices[static_cast<size_t>(b->voice)].source, AL_VELOCITY, x, y, -z);
}

void set_min_distance(buffer* b, float d) {
    // !(d > 0) also rejects NaN, so only positive distances are stored.
    if (!b || !(d > 0.0f))
        return;
    b->min_distance = d;
    if (g.device && b->voice >= 0)
        alSourcef(g.voices[static_cast<size_t>(b->voice)].source, AL_REFERENCE_DISTANCE, d);
}

void set_max_distance(buffer* b, float d) {
    if (!b || !(d > 0.0f))
        return;
    b->max_distance = d;
    if (g.device && b->voice >= 0)
        alSourcef(g.voices[static_cast<size_t>(b->voice)].source, AL_MAX_DISTANCE, d);
}

// The listener setters only fill g.pending; nothing is heard until commit_listener.
void set_listener_velocity(float x, float y, float z) {
    g.pending.vel[0] = x;
    g.pending.vel[1] = y;
    g.pending.vel[2] = z;
}

void set_listener_orientation(float fx, float fy, float fz, float tx, float ty, float tz) {
    g.pending.front[0] = fx;
    g.pending.front[1] = fy;
    g.pending.front[2] = fz;
    g.pending.top[0] = tx;
    g.pending.top[1] = ty;
    g.pending.top[2] = tz;
}

void set_doppler_factor(float f) { g.pending.doppler = std::clamp(f, 0.0f, 10.0f); }

void commit_listener() {
    if (!g.device)
        return;
    const listener_state& p = g.pending;
    // The same z negation as the sources, applied to velocity and to both orientation vectors.
    alListener3f(AL_VELOCITY, p.vel[0], p.vel[1], -p.vel[2]);
    const ALfloat orientation[6] = {p.front[0], p.front[1], -p.front[2], p.top[0], p.top[1], -p.top[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(p.doppler);

    // The loudest playing buffers hold the voices.
    std::vector<buffer*> playing;
    // Refreshing every buffer first frees the voices of clips that have ended, and keeps those
    // clips out of the ranking.
    for (buffer* b : g.buffers) {
        refresh(b);
        if (b->playing)
            playing.push_back(b);
    }
    const size_t n = g.voices.size();
    // When every playing clip fits, each voiceless one is started at its computed frame on a free
    // voice.
    if (playing.size() <= n) {
        for (buffer* b : playing)
            if (b->voice < 0) {
                b->position = voiceless_frame(b);
                const int v = free_voice();
                if (v >= 0)
                    start_on(b, v);
            }
        return;
    }
    // Sorts loudest first. The stable sort keeps creation order among equal levels, so ties do not
    // swap voices from one commit to the next.
    std::stable_sort(playing.begin(), playing.end(), [](const buffer* a, const buffer* b) { return level_of(a) > level_of(b); });
    // Voices are taken from the clips beyond the first n before the top n are started. For
    // example, with 300 playing and 252 voices, 48 go voiceless and free enough voices for the top
    // 252.
    for (size_t i = n; i < playing.size(); ++i)
        take_voice(playing[i]);
    for (size_t i = 0; i < n; ++i)
        if (playing[i]->voice < 0) {
            playing[i]->position = voiceless_frame(playing[i]);
            const int v = free_voice();
            if (v >= 0)
                start_on(playing[i], v);
        }
}

// ---------------------------------------------------------------- streams

stream* create_stream(uint32_t rate, uint16_t channels) {
    // The lock spans the source creation and its error check, as in create_buffer.
    std::lock_guard<std::mutex> hold(g.lock);
    if (!g.device || rate == 0 || (channels != 1 && channels != 2))
        return nullptr;
    auto* s = new stream;
    alGetError();
    alGenSources(1, &s->source);
    if (alGetError() != AL_NO_ERROR) {
        delete s;
        return nullptr;
    }
    // The source is placed at the listener with rolloff 0, so stream audio is never attenuated by
    // distance.
    alSourcei(s->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s->source, AL_POSITION, 0, 0, 0);
    alSourcef(s->source, AL_ROLLOFF_FACTOR, 0.0f);
    s->rate = rate;
    s->channels = channels;
    s->format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    return s;
}

namespace {
// Frees the blocks already played.
void unqueue_played(stream* s) {
    // The caller holds both locks. Each processed block is detached and deleted.
    ALint done = 0;
    alGetSourcei(s->source, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
        ALuint id = 0;
        alSourceUnqueueBuffers(s->source, 1, &id);
        alDeleteBuffers(1, &id);
    }
}
}  // namespace

void release_stream(stream* s) {
    if (!s)
        return;
    // stream_stop takes the locks itself, so it runs before this function's own lock is taken.
    stream_stop(s);
    {
        std::lock_guard<std::mutex> hold(g.lock);
        // After close, the source is not deleted; only the object is freed.
        if (g.device)
            alDeleteSources(1, &s->source);
    }
    delete s;
}

bool stream_queue(stream* s, const int16_t* samples, int frames) {
    if (!s || !samples || frames <= 0)
        return false;
    // Locks are always taken as g.lock first, then s->lock.
    std::lock_guard<std::mutex> hold(g.lock);
    if (!g.device)
        return false;
    std::lock_guard<std::mutex> own(s->lock);
    unqueue_played(s);
    ALint queued = 0;
    alGetSourcei(s->source, AL_BUFFERS_QUEUED, &queued);
    // A full queue returns false without copying anything, so the caller can offer the block again
    // later.
    if (queued >= max_stream_blocks)
        return false;
    ALuint id = 0;
    alGetError();
    alGenBuffers(1, &id);
    // The byte count is frames * channels * 2, because streams are always 16-bit.
    alBufferData(id, s->format, samples, frames * s->channels * 2, static_cast<ALsizei>(s->rate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &id);
        return false;
    }
    alSourceQueueBuffers(s->source, 1, &id);
    // A source that has run out of blocks stops, so it is restarted whenever new data arrives.
    ALint st = AL_STOPPED;
    alGetSourcei(s->source, AL_SOURCE_STATE, &st);
    if (st != AL_PLAYING)
        alSourcePlay(s->source);
    return true;
}

int stream_pending(stream* s) {
    if (!s)
        return 0;
    // Returns the number of blocks still waiting to play after the played ones are freed.
    std::lock_guard<std::mutex> hold(g.lock);
    if (!g.device)
        return 0;
    std::lock_guard<std::mutex> own(s->lock);
    unqueue_played(s);
    ALint queued = 0;
    alGetSourcei(s->source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

void stream_stop(stream* s) {
    if (!s)
        return;
    std::lock_guard<std::mutex> hold(g.lock);
    if (!g.device)
        return;
    std::lock_guard<std::mutex> own(s->lock);
    // Stopping marks every queued block as processed, so unqueue_played then empties the whole
    // queue.
    alSourceStop(s->source);
    unqueue_played(s);
}

void stream_set_volume(stream* s, int32_t mb) {
    if (!s)
        return;
    std::lock_guard<std::mutex> hold(g.lock);
    // Uses the same clamp and gain mapping as buffer volumes.
    if (g.device)
        alSourcef(s->source, AL_GAIN, gain_of(std::clamp(mb, volume_silent, 0)));
}

}  // namespace plat::audio
