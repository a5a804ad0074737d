#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "graphics/shierarchy.h"
#include "platform/xfile/xfile.h"

namespace {

// An animated model of 100 Frames (ten limbs of ten joints each), every
// Frame driven by an animation of 8 rotation and 8 position keys.
std::string hundred_node_model() {
    std::string s = "xof 0303txt 0032\n";
    std::string anims = "AnimationSet Move {\n";
    for (int limb = 0; limb < 10; ++limb) {
        std::string close;
        for (int j = 0; j < 10; ++j) {
            const std::string name = "J" + std::to_string(limb) + "_" + std::to_string(j);
            s += "Frame " + name + " {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,1,0,1;; }\n";
            close += "}\n";
            anims += " Animation { { " + name + " }\n  AnimationKey { 0; 8;\n";
            for (int k = 0; k < 8; ++k) {
                const float a = 0.1f * static_cast<float>(k + j);
                anims += "   " + std::to_string(k * 30) + ";4;" + std::to_string(std::cos(a)) + ",0," +
                         std::to_string(std::sin(a)) + ",0;;" + (k < 7 ? "," : ";") + "\n";
            }
            anims += "  }\n  AnimationKey { 2; 8;\n";
            for (int k = 0; k < 8; ++k)
                anims += "   " + std::to_string(k * 30) + ";3;0," + std::to_string(1.0f + 0.1f * k) + ",0;;" +
                         (k < 7 ? "," : ";") + "\n";
            anims += "  }\n }\n";
        }
        s += close;
    }
    return s + anims + "}\n";
}

void BM_shierarchy_set_time(benchmark::State& state) {
    plat::xfile::document doc;
    std::string error;
    if (!plat::xfile::read_document(hundred_node_model(), doc, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SHierarchy h;
    if (h.load_document(doc, "bench.x") != plat::ok) {
        state.SkipWithError("the model did not load");
        return;
    }
    float t = 0;
    for (auto _ : state) {
        // Every call is more than half a tick from the last: keys and
        // combined matrices are evaluated each time.
        t += 1.7f;
        if (t > h.period)
            t -= h.period;
        h.set_time(t);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_shierarchy_set_time);

}  // namespace
