#pragma once
#include <cstdint>

// The weather and the sky as the scene, the weather model, the windows and
// the network code share them. The values are stored here; a setter that
// also changes something drawn (cloud cover, precipitation) hands that part
// to the program's world link (state/world_link.h).

class frame;

// ---- Weather ----
extern float wind_speed;               // m/s
extern float wind_direction;           // radians, heading convention: where the wind blows to
extern float wind_direction_opposite;  // wind_direction - pi
extern float wind_x, wind_z;           // the wind vector, m/s
extern int32_t cloud_value;
extern int32_t cloud_level;            // 0..256, 32 per eighth
extern uint8_t thunder;
extern uint8_t precipitation_active;
// Intensities last given to the rain, hail and snow layers (dialog value x 0.002).
extern float rain_intensity, hail_intensity, snow_intensity;

// ---- Sky ----
// The "Visible Stars" setting (512 at first); the sky's star field draws
// at most this many of its stars.
extern int32_t visible_stars;
extern float sky_light_level;      // set by the sky
// The sky's sun-disc and moon frames (set by the sky when it builds them).
extern frame* sun_disc_frame;
extern frame* moon_frame;

// ---- Weather and sky accessors ----
void set_wind(float speed, float direction);
// The cloud texture value and the cover in eighths; the scene's cloud
// sprites and the sky's cloud texture follow.
void set_cloud_cover(int32_t value, int32_t eighths);
int32_t get_cloud_cover();
int32_t get_cloud_value();
// rain 0..512, hail and snow 0..255 (the weather dialog's values).
// The scene's layers take the intensities (rain::set_intensity).
void set_precipitation(int32_t rain, int32_t hail, int32_t snow, bool thunder_on);
bool get_thunder();
// Whether the scene's rain, hail and snow layers draw any streak vertices.
bool is_raining();
bool is_hailing();
bool is_snowing();
int32_t get_visible_stars();
// The direction from the camera to the sun, to the moon: the body frame's
// world z axis. False (out untouched) when the sky has no such frame.
bool get_sun_direction(float out[3]);
bool get_moon_direction(float out[3]);
