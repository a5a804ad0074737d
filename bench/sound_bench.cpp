// The sound layer's per-frame costs: the listener commit that hands the
// voices to the loudest of 400 playing sounds (the scene does it every
// 100 ms), and reading a standard sound file.
#include <benchmark/benchmark.h>
#include <cstdlib>

#include <string>
#include <vector>

#include "devices/sound.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/wave.h"

namespace {

void BM_ListenerCommitWith400Sounds(benchmark::State& state) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (!plat::audio::open(true, 44100)) {
        state.SkipWithError("no loopback device");
        return;
    }
    std::vector<int16_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
    std::vector<plat::audio::buffer*> sounds;
    for (int i = 0; i < 400; ++i) {
        auto* b = plat::audio::create_buffer(reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2, 1, 16, 22050);
        plat::audio::set_position(b, static_cast<float>(i % 20) * 15, 0, static_cast<float>(i / 20) * 15);
        plat::audio::play(b, true);
        sounds.push_back(b);
    }
    int frame = 0;
    for (auto _ : state) {
        // The boats move: a few change places in the order each time.
        ++frame;
        for (int i = 0; i < 400; i += 40)
            plat::audio::set_position(sounds[static_cast<size_t>(i)], static_cast<float>((frame * 7 + i) % 300), 0, 10);
        plat::audio::set_listener_orientation(0, 0, 1, 0, 1, 0);
        plat::audio::commit_listener();
    }
    for (auto* b : sounds)
        plat::audio::release(b);
    plat::audio::close();
}
BENCHMARK(BM_ListenerCommitWith400Sounds)->Unit(benchmark::kMicrosecond);

void BM_ReadStandardSound(benchmark::State& state) {
    std::string bytes;
    if (!plat::read_file(QX_RUNTIME_DIR "/sounds/thunder.wav", bytes)) {
        state.SkipWithError("no thunder.wav");
        return;
    }
    for (auto _ : state) {
        plat::wave_sound w;
        std::string err;
        benchmark::DoNotOptimize(plat::read_wave(bytes, w, err));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadStandardSound)->Unit(benchmark::kMicrosecond);

}  // namespace
