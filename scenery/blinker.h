#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/frame.h"
#include "platform/result.h"

class mesh;

// A beacon file "<name>.def" as the beacon editor writes it: the blink
// pattern (step end times, cumulative from the start of the cycle, and on
// flags), the coloured sectors by bearing, and an optional mount model.
// Tokens are separated by blanks, tabs, line ends (CR LF or LF) or commas.
struct beacon_def {
    static constexpr int32_t max_steps = 31;
    static constexpr int32_t max_sectors = 30;
    // 0 when the file's count is not positive: the blinker keeps its pattern.
    int32_t step_count = 0;
    float end_times[max_steps] = {};
    int32_t on_flags[max_steps] = {};
    int32_t sector_count = 0;
    // Bearing (radians, clockwise from north), red, green, blue (0..255).
    float sectors[max_sectors][4] = {};
    bool has_mount = false;
    char mount_name[64] = {};
    // Position 1, turn 1, position 2, turn 2 (x, y, z each).
    float mount[12] = {};
};

// Parses the text of a beacon file. Counts above the capacities read only the
// first entries and skip the rest so the following fields stay in place. A
// mount whose name is not a plain file name or whose numbers are missing is
// dropped with a log line. False (logged, with the reason in error) when a
// count or a number of the pattern or the sectors is missing or malformed.
bool parse_beacon_def(std::string_view text, beacon_def& out, std::string& error);

// A navigation light: its light mesh (a child) shows the colour of the sector
// in which the viewer stands and is switched on and off by the blink pattern.
class blinker : public frame {
public:
    static constexpr int32_t capacity = 32;

    blinker();
    ~blinker() override = default;

    // Makes a blinker, owned, attached to parent when one is given; plat::ok
    // or plat::e_fail.
    static plat::result create(frame* parent, blinker** out);

    // Stores the light mesh and reads "<name>.def" (found by find_model_file)
    // when it resolves; otherwise the pattern and colours stay as they are.
    // kx, ky, kz scale the mount's positions and turns component-wise.
    void load_def(const char* name, mesh* light, float kx, float ky, float kz);
    // The same from the parsed file.
    void apply_def(const beacon_def& def, mesh* light, float kx, float ky, float kz);

    // Advances the blink timer by the smoothed frame step.
    void animate() override;
    // Colours the light by the viewer's bearing, hides it in an off step,
    // and draws the children.
    void render() override;

    // The colour row for a bearing in 0..2 pi, or -1 when no row holds it.
    int32_t row_for_bearing(float bearing) const;

    int32_t step_count = 2;
    int32_t current_step = 0;
    float timer = 0;
    float end_times[capacity] = {1.0f, 4.0f};
    int32_t on_flags[capacity] = {1, 0};
    int32_t row_count = 0;
    float bearings[capacity] = {};
    float red[capacity] = {};
    float green[capacity] = {};
    float blue[capacity] = {};
    float current_bearing = 0;
    mesh* light = nullptr;
};
