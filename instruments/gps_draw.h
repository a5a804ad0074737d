#pragma once
// Drawing helpers shared by the GPS unit's pages (inside the window's custom
// drawing, window units, y up).
#include <cstddef>
#include <cstdint>

#include "gui/draw2d.h"

namespace gfx {
class texture;
}

constexpr uint32_t gps_black = 0xFF000000u;
constexpr uint32_t gps_white = 0xFFFFFFFFu;
constexpr uint32_t gps_blue = 0xFF0064D7u;   // title strip and waypoint boxes
constexpr uint32_t gps_grey = 0xFF7F7F7Fu;   // the highlighted list row
constexpr uint32_t gps_red = 0xFFFF0000u;
constexpr uint32_t gps_route_blue = 0xFF0000BFu;

// The scenery's chart picture ("scenery\<name>\simple.bmp"), or null.
extern gfx::texture* gps_chart_picture;

// Lines gathered into the 2D scratch array and drawn as one line list; a
// full array is drawn and the batch goes on, so nothing is ever written past
// its end.
class gps_lines {
public:
    void add(float x1, float y1, float x2, float y2, uint32_t colour);
    void flush();
    ~gps_lines() { flush(); }
    int32_t count() const { return n_; }

private:
    int32_t n_ = 0;
};

// Text on font n (0..5), black unless told, in a box; flags as the fonts'.
void gps_text(float x1, float y1, float x2, float y2, const char* text, uint32_t colour, int32_t font_number,
              uint32_t flags);
// A readout: font 3, black, centred in (x1, base, x2, base + 0.08).
void gps_readout(float x1, float base, float x2, const char* text);
// The blue title strip over the page area with its title.
void gps_title_strip(const char* title);
// Truncated toward zero, limited to the int range (0 for NaN).
int32_t gps_truncate(float v);

// Readout texts of the GPS state.
void gps_latitude_text(char* out, size_t capacity);
void gps_longitude_text(char* out, size_t capacity);
void gps_bearing_text(char* out, size_t capacity);
void gps_distance_text(char* out, size_t capacity);
void gps_heading_text(char* out, size_t capacity);
void gps_speed_text(char* out, size_t capacity);
void gps_trip_text(char* out, size_t capacity);
// The simulated date and time in the user's locale.
void gps_date_text(char* out, size_t capacity);
void gps_time_text(char* out, size_t capacity);
// The Time page's three clocks ("TTG   ...", "ETE   ...", "ELAPSE   ...").
void gps_time_to_go_text(char* out, size_t capacity);
void gps_arrival_text(char* out, size_t capacity);
void gps_elapsed_text(char* out, size_t capacity);
