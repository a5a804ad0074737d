#pragma once
#include <cstdint>

struct gui_window;
namespace gfx {
class texture;
}

// The echo sounder: an on-screen window ("ECHO SOUND 70") with a scrolling
// strip chart of the water under the own position. Each column of the
// chart is one sounding: the water white from the water line (row 0, top)
// down to the sea bed, the bed a band of warm colours that fades with a
// random length, echoes of animals, objects and other boats as dark dots.
// A depth scale with metre marks runs down the chart's right side and the
// depth stands as large text at the top left.
//
// The chart is a 128 x 128 R5G6B5 texture written from a copy in memory
// that starts as open water (white, so that the black depth text reads
// before the soundings fill the chart): each update scrolls that copy one pixel to the left, writes the new
// column at the right and uploads the copy. update_echo_chart runs once a
// frame in the scene update; it writes a column only when the window was
// drawn since the last one (and LOCK is not latched), at most every 20 ms.

// ---- What the sounder needs of the world ----
// The program installs its own (app/echo_world.h); tests install theirs.
// Without one the window shows depth 0 and the chart stays still.
class echo_world {
public:
    virtual ~echo_world() = default;
    // World position of the own boat (its body), else of the camera;
    // y is the height in metres.
    virtual void own_position(float* x, float* y, float* z) = 0;
    // Ground or sea-bed height (world y, metres) at world x, z; false (out
    // untouched) when there is no land.
    virtual bool elevation(float x, float z, float* height) = 0;
    // World heights of the echo targets under the own position (animals
    // near it, the scenery object and the other boats straight below).
    // Writes at most capacity heights; returns the number written.
    virtual int32_t surface_heights(float* heights, int32_t capacity) = 0;
};
extern echo_world* echo_link;

// ---- The chart ----
constexpr int32_t echo_chart_size = 128;     // pixels across and down
constexpr int32_t echo_ramp_size = 64;       // sea-bed colour entries
constexpr int32_t echo_max_targets = 128;    // echo heights read per update
constexpr uint32_t echo_update_interval_ms = 20;
constexpr uint16_t echo_water_colour = 0xFFFF;  // white
constexpr uint16_t echo_dark_grey = 0x39E7;     // ramp entry 0: the bed's first row, every dot

// The shared state of the window and the chart update (one instrument in
// the program). The depth scale and the bottom height persist between
// openings of the window.
struct echo_sounder_state {
    gfx::texture* chart = nullptr;  // null until the first update after an opening
    uint8_t update_request = 0;     // set by each draw while LOCK is not latched
    uint32_t last_update_ms = 0;    // tick of the last column
    float bottom_height = 0.0f;     // sea bed under the own position; 0 before the first reading
    float depth_scale = 0.01f;      // 1 / the chart's depth range (m); 128 rows span the range
    // The chart in memory, row by row from the top (row 0 = water line).
    uint16_t pixels[echo_chart_size * echo_chart_size] = {};
};
extern echo_sounder_state echo_state;

// ---- The pure parts (tests use them directly) ----
// The sea-bed colours: entry 0 dark grey, entries j = 1..63 red (257 - 2j)
// / 8, green 64 - j, blue 0 (yellow fading to dark red).
void echo_build_ramp(uint16_t ramp[echo_ramp_size]);
// The depth scale for a depth d (m): 1 / max(1.25 d, 1). A depth that is
// not a number fits the 1 m range.
float echo_fit_depth_scale(float depth);
// The depth mark step (m) for a depth scale: the largest of 5000, 2000,
// 1000, 500, 200, 100, 50, 20, 10, 5 shorter than a fifth of the range,
// else 2 when that is, else 1.
int32_t echo_mark_step(float depth_scale);
// The number of mark spacings down the chart for a step: ceil(range /
// step); marks 1 .. count - 1 are drawn (a mark that would stand on the
// chart's bottom edge is not). 0 for a step or scale that is no size.
int32_t echo_mark_count(float depth_scale, int32_t step);
// One sounding on a chart in memory: every row moves one pixel to the left,
// then the right-hand column (127) is written: rows r with bed_row > r are
// water; from the first row that is not, the ramp, its index starting at 0
// and growing by random() & 7 after each row (at most 63). Each dot row p
// (rows from the water line, fractional) with 0 < p < 128 then becomes
// ramp entry 0 at row (whole part of p). random is the generator: the
// program passes crt::rand.
void echo_write_column(uint16_t* pixels, const uint16_t ramp[echo_ramp_size], float bed_row,
                       const float* dot_rows, int32_t dot_count, int (*random)());

// ---- The window ----
// The window's handler (build, click, draw, closed, slider moved). A
// cockpit panel may build it on a window of its own (a mounted screen).
int32_t echo_sounder_dialog(gui_window* window, int32_t message);
// Shows or hides the window under the window root (the E key, the strip).
void toggle_echo_sounder_window();
// The chart column of the frame (the scene update, once a frame).
void update_echo_chart();
// Releases the chart texture (closing the window does it too). A mounted
// screen never receives the closed message: the panel calls this when it
// releases its screens, and the program at shut-down.
void release_echo_chart();
