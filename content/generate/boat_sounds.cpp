// The boat and weapon sounds, synthesised: 16-bit mono PCM at 22,050 Hz.
// One function a file; the noise comes from a fixed generator, so every
// build writes the same bytes.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "generators.h"

namespace {

constexpr int rate = 22050;
constexpr float tau = 6.2831853f;

// Linear congruential generator. next keeps the top 24 bits of the state, divides by 2^23 and
// subtracts 1, giving values from -1 up to just under 1. The same seed always gives the same
// sequence.
struct noise {
    uint32_t state;
    explicit noise(uint32_t seed) : state(seed) {}
    // -1 .. 1
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

using samples = std::vector<float>;

// Zero-filled buffer of seconds times the rate, truncated; 1.0 s gives 22,050 samples.
samples make(float seconds) { return samples(static_cast<size_t>(seconds * rate)); }

}  // namespace

// Builds a 44-byte RIFF/WAVE header for 16-bit mono PCM, follows it with the samples and saves the
// result through write_text.
bool write_wav16(const std::string& path, const std::vector<float>& s, int sample_rate) {
    const uint32_t rate = static_cast<uint32_t>(sample_rate);
    const uint32_t data = static_cast<uint32_t>(s.size() * 2);
    std::string b;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b += "RIFF";
    // The RIFF size counts everything after this field: the 36 remaining header bytes plus the
    // sample data.
    put(36 + data, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    // Byte rate and block align follow from mono audio at two bytes a sample.
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    b += "data";
    put(data, 4);
    for (float v : s) {
        // Clamped to -1..1 and scaled by 32,000, not 32,767. The mask keeps the two's-complement
        // low half, so -0.5 becomes -16,000 and is stored as 0xC180.
        const float c = std::fmax(-1.0f, std::fmin(1.0f, v));
        put(static_cast<uint32_t>(static_cast<int32_t>(std::lround(c * 32000.0f))) & 0xFFFF, 2);
    }
    return write_text(path, b);
}

namespace {

bool write_wav(const std::string& path, const samples& s) { return write_wav16(path, s, rate); }

// Low-passed noise: k near 0 is dark, near 1 bright.
samples filtered_noise(float seconds, float k, uint32_t seed) {
    samples s = make(seconds);
    noise n(seed);
    float y = 0;
    for (float& v : s) {
        y += k * (n.next() - y);
        v = y;
    }
    return s;
}

void normalise(samples& s, float peak) {
    // The floor keeps an all-zero buffer from dividing by zero; otherwise the loudest sample ends
    // up at exactly peak.
    float m = 1e-6f;
    for (float v : s)
        m = std::fmax(m, std::fabs(v));
    for (float& v : s)
        v *= peak / m;
}

// Fades the ends over n samples so that a looped sound does not click.
void loop_ends(samples& s, size_t n) {
    for (size_t i = 0; i < n && i < s.size(); ++i) {
        // Linear ramp: with n = 800, the samples 400 in from either end are halved. A buffer
        // shorter than 2n gets both ramps applied to its middle.
        const float k = static_cast<float>(i) / static_cast<float>(n);
        s[i] *= k;
        s[s.size() - 1 - i] *= k;
    }
}

// Exponential envelope; at 9.0 per second, a sample 0.1 s in keeps exp(-0.9), about 41%.
void decay(samples& s, float per_second) {
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= std::exp(-per_second * static_cast<float>(i) / rate);
}

float t_of(size_t i) { return static_cast<float>(i) / rate; }

// ---- the 15 boat sounds

bool engine_wav(const std::string& d) {
    samples s = make(1.0f);
    // Integer frequencies over exactly one second finish whole cycles, so the buffer repeats
    // without a jump.
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = t_of(i);
        s[i] = 0.5f * std::sin(tau * 50 * t) + 0.3f * std::sin(tau * 100 * t) + 0.15f * std::sin(tau * 150 * t) +
               0.1f * std::sin(tau * 25 * t);
    }
    normalise(s, 0.7f);
    return write_wav(d + "/engine.wav", s);
}

bool capsize_wav(const std::string& d) {
    samples s = filtered_noise(1.5f, 0.3f, 31);
    decay(s, 2.5f);
    normalise(s, 0.9f);
    return write_wav(d + "/capsize.wav", s);
}

bool bang_wav(const std::string& d) {
    samples s = filtered_noise(0.6f, 0.15f, 41);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] += 0.8f * std::sin(tau * 70 * t_of(i));
    decay(s, 9.0f);
    normalise(s, 0.95f);
    return write_wav(d + "/bang.wav", s);
}

bool anchor_wav(const std::string& d) {
    samples s = make(2.0f);
    noise n(53);
    for (size_t i = 0; i < s.size(); ++i) {
        // A chain: a click every 60 ms, each a short ringing burst.
        const size_t since = i % static_cast<size_t>(0.06f * rate);
        s[i] = n.next() * std::exp(-static_cast<float>(since) / 120.0f) +
               0.3f * std::sin(tau * 1800 * t_of(i)) * std::exp(-static_cast<float>(since) / 300.0f);
    }
    normalise(s, 0.8f);
    return write_wav(d + "/anchor.wav", s);
}

bool horn_wav(const std::string& d) {
    samples s = make(1.5f);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = t_of(i);
        s[i] = std::sin(tau * 220 * t) + 0.8f * std::sin(tau * 277 * t) + 0.3f * std::sin(tau * 440 * t);
    }
    normalise(s, 0.8f);
    loop_ends(s, 800);
    return write_wav(d + "/horn.wav", s);
}

bool bwave_wav(const std::string& d) {
    samples s = filtered_noise(2.0f, 0.35f, 67);
    normalise(s, 0.5f);
    loop_ends(s, 2000);
    return write_wav(d + "/bwave.wav", s);
}

bool flutter_wav(const std::string& d) {
    samples s = filtered_noise(1.0f, 0.5f, 71);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= std::fabs(std::sin(tau * 6 * t_of(i)));
    normalise(s, 0.6f);
    return write_wav(d + "/flutter.wav", s);
}

bool chuter_wav(const std::string& d) {
    samples s = filtered_noise(1.0f, 0.4f, 73);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= std::fabs(std::sin(tau * 3 * t_of(i)));
    normalise(s, 0.6f);
    return write_wav(d + "/chuter.wav", s);
}

bool dive_wav(const std::string& d) {
    samples s = make(2.0f);
    noise n(79);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = t_of(i);
        // Air rushing out: falling bubbles over a hiss.
        s[i] = 0.3f * n.next() + 0.5f * std::sin(tau * (600 - 200 * t) * t) * std::fabs(std::sin(tau * 9 * t));
    }
    decay(s, 0.8f);
    normalise(s, 0.7f);
    return write_wav(d + "/dive.wav", s);
}

bool change_wav(const std::string& d) {
    samples s = make(0.15f);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = std::sin(tau * 900 * t_of(i));
    decay(s, 30.0f);
    normalise(s, 0.6f);
    return write_wav(d + "/change.wav", s);
}

bool thruster_wav(const std::string& d) {
    samples s = make(1.0f);
    noise n(89);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.6f * std::sin(tau * 320 * t_of(i)) + 0.2f * n.next();
    normalise(s, 0.6f);
    return write_wav(d + "/thruster.wav", s);
}

bool drag_wav(const std::string& d) {
    samples s = filtered_noise(1.5f, 0.6f, 97);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= 0.6f + 0.4f * std::sin(tau * 2 * t_of(i));
    normalise(s, 0.7f);
    loop_ends(s, 1000);
    return write_wav(d + "/drag.wav", s);
}

bool winch_wav(const std::string& d) {
    samples s = make(1.0f);
    for (size_t i = 0; i < s.size(); ++i) {
        // A tick every 0.045 s, about 992 samples, each a 2,400 Hz ping fading over about 90
        // samples.
        const size_t since = i % static_cast<size_t>(0.045f * rate);
        s[i] = std::sin(tau * 2400 * t_of(i)) * std::exp(-static_cast<float>(since) / 90.0f);
    }
    normalise(s, 0.6f);
    return write_wav(d + "/winch.wav", s);
}

// ---- the weapon sounds

bool fire_wav(const std::string& path, float pitch, uint32_t seed) {
    // A burst: mid-bright noise plus a tone at pitch, cut away quickly by a decay of 12 per
    // second.
    samples s = filtered_noise(0.5f, 0.5f, seed);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] += 0.6f * std::sin(tau * pitch * t_of(i));
    decay(s, 12.0f);
    normalise(s, 0.95f);
    return write_wav(path, s);
}

bool flight_wav(const std::string& path, float pitch, uint32_t seed) {
    samples s = filtered_noise(1.0f, 0.25f, seed);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5f * s[i] + 0.4f * std::sin(tau * pitch * t_of(i));
    normalise(s, 0.5f);
    // 600 samples is about 27 ms of fade at each end.
    loop_ends(s, 600);
    return write_wav(path, s);
}

bool explode_wav(const std::string& path, uint32_t seed) {
    // The darkest noise here, k = 0.06, with a slow decay of 2 per second, makes the long rumble.
    samples s = filtered_noise(2.0f, 0.06f, seed);
    decay(s, 2.0f);
    normalise(s, 0.98f);
    return write_wav(path, s);
}

}  // namespace

bool generate_boat_sounds(const std::string& root) {
    const std::string d = root + "/sounds";
    // The && chain stops at the first failed write; files written before it stay on disk.
    return engine_wav(d) && capsize_wav(d) && bang_wav(d) && anchor_wav(d) &&
           horn_wav(d) && bwave_wav(d) && flutter_wav(d) && chuter_wav(d) && dive_wav(d) && change_wav(d) &&
           thruster_wav(d) && drag_wav(d) && winch_wav(d);
}

bool generate_weapon_sounds(const std::string& root) {
    struct w {
        const char* name;
        float fire_pitch, flight_pitch;
        uint32_t seed;
    };
    // Each weapon writes fire, flight and explode with seeds seed, seed + 1 and seed + 2.
    const w weapons[] = {{"Gun", 90, 1200, 101}, {"Torpedo", 40, 180, 103}, {"Flamer", 200, 90, 107}};
    for (const w& x : weapons) {
        const std::string d = root + "/weapons/" + x.name;
        // A failure returns at once, leaving earlier weapons' files in place.
        if (!fire_wav(d + "/fire.wav", x.fire_pitch, x.seed) || !flight_wav(d + "/flight.wav", x.flight_pitch, x.seed + 1) ||
            !explode_wav(d + "/explode.wav", x.seed + 2))
            return false;
    }
    return true;
}
