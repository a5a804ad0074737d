#pragma once
#include <cstddef>
#include <cstdint>

struct gui_window;

// The telescope and the sextant: instrument windows that magnify the view
// and draw a horizon view over it (heading and pitch tapes, cross-hair,
// weapon sight; the sextant adds its elevation and GMT readouts and draws
// the sun, moon and stars a second time, lowered by its angle). Under water
// the telescope shows the periscope view instead.
//
// Drawing units are the windows' scaled units: (0, 0) the screen's centre,
// one unit the shorter half-extent of the screen.

constexpr uint32_t sight_red = 0xFFFF0000u;
constexpr uint32_t sight_white = 0xFFFFFFFFu;
constexpr uint32_t sight_shade_start = 0x40000000u;
constexpr float sextant_max_elevation = 135.0f;

// What the views need of the program beyond the camera; installed by the
// program (app/status_world.cpp). Without one the views draw what the
// camera alone gives.
class sight_world {
public:
    virtual ~sight_world() = default;
    // Longitude of the map centre, degrees east.
    virtual float centre_longitude() = 0;
    // The current weapon's name; false without a current boat or weapon.
    virtual bool weapon_name(char* out, size_t capacity) = 0;
    // Turns the weapon to the view and gives its aim mark; false without one.
    virtual bool aim_weapon(float* x, float* y) = 0;
    virtual void beep() = 0;
    // The lowered sky of the sextant, into the current frame.
    virtual void render_sky_view(float elevation) = 0;
    // The periscope's readings.
    struct periscope_values {
        float roll = 0, pitch = 0, heading = 0, tilt = 0, speed_knots = 0, depth = 0, altitude = 0;
        double latitude_chart = 0, longitude = 0;  // chart y (minus the latitude) and longitude, degrees
    };
    virtual void periscope(periscope_values* out) = 0;
};
extern sight_world* sight_link;

// Where drawings go: the program's draws them; tests record them.
class sight_sink {
public:
    virtual ~sight_sink() = default;
    virtual void line(float x1, float y1, float x2, float y2) = 0;
    // Text centred in the box.
    virtual void text(float x1, float y1, float x2, float y2, const char* s) = 0;
    virtual void outline(float x1, float y1, float x2, float y2) = 0;
};

// ---- the pure parts ----
// The zoom knob's law: fov = (1 - 0.9 k) fov0; k back from a fov (0..1).
float telescope_fov(float knob, float fov0);
float telescope_knob(float fov, float fov0);
// "X %3.1f" with fov0 / fov.
void format_zoom(char* out, size_t capacity, float fov, float fov0);
// "E %3.1f~" and "B %d%%" (whole part of value x 100).
void format_elevation_knob(char* out, size_t capacity, float elevation);
void format_shade_knob(char* out, size_t capacity, float value);
// GMT hours from the local time of day and the map centre's longitude.
float gmt_hours(float time_of_day, float centre_longitude);
// Degrees (or hours) as "%d:%02d:%02d" of the absolute value's parts.
void split_degrees(float v, int32_t* d, int32_t* m, int32_t* s);
// The horizon view's tapes, readouts and cross-hair; in sextant mode its
// elevation and GMT readouts too. Non-finite angles draw no tape.
void draw_horizon_parts(sight_sink& sink, float heading, float pitch, bool sextant, float elevation, float gmt);
// The periscope view's texts and cross-hair (time and date as given).
void draw_periscope_parts(sight_sink& sink, const sight_world::periscope_values& v, const char* time_text,
                          const char* date_text);

// ---- the windows ----
int32_t telescope_dialog(gui_window* window, int32_t message);
int32_t sextant_dialog(gui_window* window, int32_t message);
void draw_horizon_view(uint8_t sextant_mode, float elevation);
void draw_periscope_view();
// The sextant's state (kept between openings).
float sextant_elevation();
uint32_t sextant_shade();
// Openers for the menu bar and the keys: T toggles the telescope, Shift+T
// the sextant; a window that ends up visible closes the other.
void toggle_telescope();
void toggle_sextant();
void open_telescope();
void open_sextant();
