#include <benchmark/benchmark.h>

#include "gui/gui.h"
#include "tests/gui/test_dialog.h"

// The hover pass of a pointer move over the test dialog (every control kind
// and a child window of every style) with a list of 1,000 items added to
// it: what each mouse move costs the windows.
namespace {

void BM_hover_pass_test_dialog_and_list(benchmark::State& state) {
    gui_test::open_test_dialog();
    gui_window* dialog = gui_root.last_window();
    gui_window* list = dialog ? dialog->add_window() : nullptr;
    if (!list) {
        state.SkipWithError("no dialog");
        return;
    }
    list->create(0.5f, -0.9f, 0.95f, -0.1f, style_list, true);
    for (int i = 0; i < 1000; ++i)
        list->add_list_item("List item");
    list->select_item(500);
    int step = 0;
    for (auto _ : state) {
        // A pointer sweeping across the screen in 64 x 48 steps.
        const float x = -1.0f + 2.0f * static_cast<float>(step % 64) / 63.0f;
        const float y = -1.0f + 2.0f * static_cast<float>((step / 64) % 48) / 47.0f;
        benchmark::DoNotOptimize(gui_root.hover_pass(x, y));
        ++step;
    }
    gui_root.clear();
}
BENCHMARK(BM_hover_pass_test_dialog_and_list)->Unit(benchmark::kMicrosecond);

}  // namespace
