#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/sound.h"
#include "platform/audio.h"

// The sound layer on OpenAL Soft's loopback device: the test renders the
// mix itself (16-bit stereo at 44,100 Hz) and measures it.
namespace audio_test {

constexpr int rate = 44100;

struct levels {
    double left = 0, right = 0;  // RMS, full scale = 1
    double both() const { return std::sqrt((left * left + right * right) / 2); }
};

inline std::vector<int16_t> render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    plat::audio::render(out.data(), frames);
    return out;
}

inline levels measure(const std::vector<int16_t>& s) {
    levels l;
    const size_t n = s.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        l.left += (s[2 * i] / 32768.0) * (s[2 * i] / 32768.0);
        l.right += (s[2 * i + 1] / 32768.0) * (s[2 * i + 1] / 32768.0);
    }
    if (n) {
        l.left = std::sqrt(l.left / n);
        l.right = std::sqrt(l.right / n);
    }
    return l;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// A 16-bit mono PCM .wav image: a sine of hz for tone_s seconds, then
// silence_s seconds of silence.
inline std::string tone_wav(double hz, double tone_s, double silence_s = 0, uint32_t wav_rate = 22050, double amplitude = 0.5) {
    std::vector<int16_t> v;
    for (int i = 0; i < static_cast<int>(tone_s * wav_rate); ++i)
        v.push_back(static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(6.283185307 * hz * i / wav_rate))));
    v.resize(v.size() + static_cast<size_t>(silence_s * wav_rate), 0);
    std::string b = "RIFF";
    auto put = [&](uint32_t x, int n) {
        for (int i = 0; i < n; ++i)
            b += static_cast<char>((x >> (8 * i)) & 0xFF);
    };
    const uint32_t data = static_cast<uint32_t>(v.size() * 2);
    put(36 + data, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(wav_rate, 4);
    put(wav_rate * 2, 4);
    put(2, 2);
    put(16, 2);
    b += "data";
    put(data, 4);
    for (int16_t s : v)
        put(static_cast<uint16_t>(s), 2);
    return b;
}

}  // namespace audio_test
