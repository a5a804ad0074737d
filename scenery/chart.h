#pragma once
#include <cstdint>
#include <cstdio>

class font;
class land;

// The nautical chart of the scenery: its tables (beacons, ports, blink files,
// detail maps), the depth samples and contours of the rectangle a window
// shows, and the light symbols. The map window and the GPS build it with
// chart_setup and draw it with chart_draw_overlay.

constexpr int chart_max_beacons = 256;
constexpr int chart_max_ports = 1024;
constexpr int chart_max_blink_files = 256;
constexpr int chart_max_maps = 256;
constexpr int chart_samples = 64;       // N
constexpr int chart_max_samples = 80;
constexpr int chart_buffer_size = 16384;
constexpr int chart_buffer_stop = 16378;  // nothing is added at or beyond this count
constexpr int chart_level_count = 5;

struct chart_beacon {
    int32_t group = 0;
    float size = 0;
    float a = 0, b = 0;
    uint32_t colour = 0;
};
struct chart_port {
    float column = 0, row = 0;
    char name[40] = {};
};
struct chart_blink_file {
    char name[40] = {};
    uint32_t colour = 0;
};
struct chart_map {
    char name[40] = {};
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct chart_vertex {  // XYZ | DIFFUSE, 16 bytes
    float x, y, z;
    uint32_t colour;
};

struct chart_data {
    chart_beacon beacons[chart_max_beacons];
    int32_t beacon_count = 0;
    chart_port ports[chart_max_ports];
    int32_t port_count = 0;
    chart_blink_file blink_files[chart_max_blink_files];
    int32_t blink_file_count = 0;
    chart_map maps[chart_max_maps];
    int32_t map_count = 0;

    // The view of the last chart_setup.
    int32_t owner = 0;
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    float gx0 = 0, gz0 = 0, gx1 = 0, gz1 = 0;
    float zoom = 1, scale_x = 0, scale_z = 0;
    int32_t n = chart_samples;
    float depth[chart_max_samples][chart_max_samples] = {};
    float tick_x[chart_max_samples] = {}, tick_z[chart_max_samples] = {};
    float levels[chart_level_count] = {};
    int32_t levels_drawn = chart_level_count;

    chart_vertex triangles[chart_buffer_size];
    int32_t triangle_count = 0;
    chart_vertex lines[chart_buffer_size];
    int32_t line_count = 0;
};

// The program's chart.
extern chart_data chart;

// Water depth at a grid position (columns and rows, 0..1023): the land height
// at row - 0.5, column - 0.5 when below 0, else 0. 0 without a land.
float chart_map_depth(const land* l, float column, float row);

// One field of a token file: skips separators, then takes characters up to a
// separator (below 33 when number is given, below 32 for text) or the end.
// At most size - 1 characters are kept (the buffer is always terminated);
// the rest of a longer field is skipped. With number, the text as a float.
// False at the end of the file before any character.
bool read_field(std::FILE* f, char* buffer, int size, float* number);

// The colour of the first sector of a beacon file whose red, green or blue
// is not 0, with alpha 0xC0. False (logged) when the file cannot be read or
// has no such sector.
bool chart_beacon_color(const char* path, uint32_t* colour);

// The five contour levels for the smallest depth m (metres, negative).
void chart_levels_for(float m, float levels[chart_level_count]);

// Smallest and largest water depth over the grid rectangle, sampled on at
// most 64 x 64 points.
void chart_depth_range(const land* l, float gx0, float gz0, float gx1, float gz1, float* minimum, float* maximum);

// A light symbol: a disc of 8 triangles in the colour and 8 black rim
// segments.
void chart_add_light_symbol(float x, float y, float radius, uint32_t colour);

// The depth contours of the sample grid into the line buffer.
void chart_build_contours();

// Gathers the current scenery's chart tables: the blink files, the beacons
// of the object groups, the ports (ports.txt, written from the "Beam"
// beacons when missing) and the detail maps (maps.txt). Empty tables without
// a scenery.
void chart_load(const land* l);

// Samples depths over the grid rectangle shown in the screen rectangle and
// builds the contours and (zoom above 3) the beacons' light symbols.
void chart_setup(const land* l, float x0, float z0, float x1, float z1, float gx0, float gz0, float gx1, float gz1,
                 float zoom, int32_t owner);

// The light symbols of the last chart_setup's rectangle (zoom above 3):
// the beacons of the object groups of the cells shown, then the scenery's
// listed objects of the symbol kinds.
void chart_draw_lights(const land* l, float zoom);
// A rectangle of the overlay's drawing units that its texts keep clear of:
// a mark or a text the owner draws over the chart.
struct chart_clear_area {
    float x1, y1, x2, y2;
};
// Draws the overlay of the last chart_setup when owner is the one given
// there: depth soundings, symbols and contours, port names. The caller sets
// the window's transforms and passes the chart font (the gui's font 5) and
// the text scale that draws it at its size (the GUI's text scale of those
// transforms); without a font no text is written. A sounding or port name
// that would meet one of the `clear` areas is left out.
void chart_draw_overlay(int32_t owner, font* text_font, float text_scale_x = 1.0f, float text_scale_y = 1.0f,
                        const chart_clear_area* clear = nullptr, int32_t clear_count = 0);
