// The program's standard sounds and the start screen's tune. Noise comes from
// the C-runtime generator with fixed seeds, so every build writes the same
// bytes. The looping sounds cross-fade their end into their start.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <vector>

#include "generators.h"
#include "platform/crand.h"

namespace {

constexpr float tau = 6.2831853f;
using samples = std::vector<float>;

struct noise {
    crt::generator g;
    explicit noise(uint32_t seed) { g.seed(seed); }
    float next() { return static_cast<float>(g.next()) / 16383.5f - 1.0f; }
};

void normalise(samples& s, float peak) {
    float m = 1e-6f;
    for (float v : s)
        m = std::fmax(m, std::fabs(v));
    for (float& v : s)
        v *= peak / m;
}

// Keeps the first n samples; the f samples after them fade into the start,
// so the end runs on into the beginning without a step.
samples seamless(const samples& s, size_t n, size_t f) {
    samples out(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    for (size_t i = 0; i < f && n + i < s.size(); ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(f);
        out[i] = s[i] * w + s[n + i] * (1.0f - w);
    }
    return out;
}

samples low_noise(size_t count, float k, uint32_t seed) {
    samples s(count);
    noise n(seed);
    float y = 0, y2 = 0;
    for (float& v : s) {
        y += k * (n.next() - y);
        y2 += k * (y - y2);
        v = y2;
    }
    return s;
}

void fade_ends(samples& s, size_t in, size_t out) {
    for (size_t i = 0; i < in && i < s.size(); ++i)
        s[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (size_t i = 0; i < out && i < s.size(); ++i)
        s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

bool thunder(const std::string& d) {
    const int rate = 22050;
    samples s = low_noise(static_cast<size_t>(3.5f * rate), 0.04f, 1201);
    noise crack(1202);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // A sharp crack, then rolling rumbles that die away.
        const float rumble = 0.6f + 0.4f * std::sin(tau * 1.3f * t) * std::sin(tau * 0.7f * t);
        s[i] = s[i] * rumble * std::exp(-0.9f * t) + 0.5f * crack.next() * std::exp(-25.0f * t);
    }
    fade_ends(s, 40, 2000);
    normalise(s, 0.95f);
    return write_wav16(d + "/thunder.wav", s, rate);
}

bool rain(const std::string& d) {
    const int rate = 22050;
    const size_t n = 2 * rate, f = rate / 4;
    samples s = low_noise(n + f, 0.7f, 1301);
    noise drops(1302);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] *= 0.35f;
        if (drops.g.next() < 40)  // scattered drops on the water
            for (size_t k = 0; k < 200 && i + k < s.size(); ++k)
                s[i + k] += 0.5f * std::sin(tau * 2500.0f * k / rate) * std::exp(-static_cast<float>(k) / 40.0f);
    }
    samples out = seamless(s, n, f);
    normalise(out, 0.6f);
    return write_wav16(d + "/rain.wav", out, rate);
}

bool bhorn(const std::string& d) {
    const int rate = 22050;
    samples s(static_cast<size_t>(2.0f * rate));
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        s[i] = std::sin(tau * 150 * t) + 0.7f * std::sin(tau * 189 * t) + 0.35f * std::sin(tau * 300 * t) +
               0.2f * std::sin(tau * 450 * t);
    }
    fade_ends(s, 600, 3000);
    normalise(s, 0.85f);
    return write_wav16(d + "/bhorn.wav", s, rate);
}

bool tone(const std::string& path, float seconds, float hz, float decay_per_s) {
    const int rate = 22050;
    samples s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        s[i] = std::sin(tau * hz * t) * std::exp(-decay_per_s * t);
    }
    fade_ends(s, 40, 200);
    normalise(s, 0.7f);
    return write_wav16(path, s, rate);
}

bool tick(const std::string& path, float hz, uint32_t seed) {
    const int rate = 22050;
    samples s(static_cast<size_t>(0.04f * rate));
    noise n(seed);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        s[i] = (0.6f * std::sin(tau * hz * t) + 0.4f * n.next()) * std::exp(-180.0f * t);
    }
    fade_ends(s, 4, 40);
    normalise(s, 0.6f);
    return write_wav16(path, s, rate);
}

// Wind: played at wind level x 1000 Hz, so 8 m/s of wind plays it as made.
bool wind(const std::string& d) {
    const int rate = 8000;
    const size_t n = 4 * rate, f = rate / 2;
    samples s = low_noise(n + f, 0.12f, 1401);
    for (size_t i = 0; i < s.size(); ++i)  // gusts, two in the loop
        s[i] *= 0.7f + 0.3f * std::sin(tau * 0.5f * static_cast<float>(i) / rate);
    samples out = seamless(s, n, f);
    normalise(out, 0.6f);
    return write_wav16(d + "/wind.wav", out, rate);
}

// Waves: played at water speed x 1000 Hz, so 2 m/s plays it as made.
bool wave(const std::string& d) {
    const int rate = 2000;
    const size_t n = 6 * rate, f = rate;
    samples s = low_noise(n + f, 0.25f, 1501);
    for (size_t i = 0; i < s.size(); ++i)  // a swell every three seconds
        s[i] *= 0.5f + 0.5f * std::pow(std::sin(tau * static_cast<float>(i) / rate / 6.0f), 2.0f);
    samples out = seamless(s, n, f);
    normalise(out, 0.6f);
    return write_wav16(d + "/wave.wav", out, rate);
}

// ---- "start.mid": a Standard MIDI File, one track, four bars in C.

struct midi_track {
    std::string bytes;
    void delta(uint32_t ticks) {
        char buf[5];
        int n = 0;
        buf[n++] = static_cast<char>(ticks & 0x7F);
        while (ticks >>= 7)
            buf[n++] = static_cast<char>(0x80 | (ticks & 0x7F));
        while (n--)
            bytes += buf[n];
    }
    void event(uint32_t ticks, std::initializer_list<uint8_t> data) {
        delta(ticks);
        for (uint8_t b : data)
            bytes += static_cast<char>(b);
    }
};

void put32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool start_mid(const std::string& root) {
    constexpr uint32_t q = 480;  // ticks a quarter note
    // Melody (channel 0) and one chord a bar (channel 1), by quarter notes.
    const uint8_t melody[][2] = {{64, 1}, {67, 1}, {69, 1}, {67, 1}, {64, 1}, {62, 1}, {60, 2},
                                 {64, 1}, {67, 1}, {69, 1}, {72, 1}, {71, 1}, {67, 1}, {72, 2}};
    const uint8_t chords[4][3] = {{48, 52, 55}, {43, 47, 50}, {41, 45, 48}, {48, 52, 55}};
    struct note_event {
        uint32_t at;
        uint8_t status, key, velocity;
    };
    std::vector<note_event> ev;
    uint32_t at = 0;
    for (const auto& m : melody) {
        ev.push_back({at, 0x90, m[0], 96});
        at += m[1] * q;
        ev.push_back({at - q / 8, 0x80, m[0], 0});
    }
    for (int bar = 0; bar < 4; ++bar)
        for (uint8_t key : chords[bar]) {
            ev.push_back({bar * 4 * q, 0x91, key, 64});
            ev.push_back({(bar + 1) * 4 * q - q / 8, 0x81, key, 0});
        }
    std::stable_sort(ev.begin(), ev.end(), [](const note_event& a, const note_event& b) { return a.at < b.at; });

    midi_track t;
    t.event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 120 beats a minute
    t.event(0, {0xC0, 0x00});                          // piano
    t.event(0, {0xC1, 0x30});                          // strings
    uint32_t now = 0;
    for (const note_event& e : ev) {
        t.event(e.at - now, {e.status, e.key, e.velocity});
        now = e.at;
    }
    t.event(q / 2, {0xFF, 0x2F, 0x00});

    std::string f = "MThd";
    put32(f, 6);
    f += std::string("\0\0\0\1", 4);  // format 0, one track
    f += static_cast<char>(q >> 8);
    f += static_cast<char>(q & 0xFF);
    f += "MTrk";
    put32(f, static_cast<uint32_t>(t.bytes.size()));
    f += t.bytes;
    return write_text(root + "/start.mid", f);
}

}  // namespace

bool generate_standard_sounds(const std::string& root) {
    const std::string d = root + "/sounds";
    return thunder(d) && rain(d) && bhorn(d) && tone(d + "/beep.wav", 0.25f, 1000.0f, 0.0f) && wind(d) && wave(d) &&
           tick(d + "/check.wav", 2200.0f, 1601) && tick(d + "/click.wav", 1400.0f, 1602) && start_mid(root);
}
