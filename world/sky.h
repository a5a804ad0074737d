#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "graphics/light.h"
#include "world/clouds.h"
#include "world/glare.h"
#include "world/hemisphere.h"
#include "world/stars.h"
#include "world/sun.h"

// The frame that carries everything above the horizon: the sun and the
// moon, the star sphere, the sun glare and the underwater shine, the glow
// cap around the sun, the sky dome, the cloud layer and the one directional
// light that lights the world.
//
// Once a frame (update) the time of day, the day of the year and the
// latitude of the map centre turn into the positions of the stars, the sun
// and the moon; three colour tables read at the sun's elevation give the
// light's colours, the daylight and fog colours, the dome and glow colours,
// the brightness of the stars and the glare, and the fog distances for the
// visibility and the camera's height. prepare_render adds what the camera's
// side of the water surface needs and sets the fog render states.
//
// The sun and moon discs take the grey sun_colour and the stars
// star_brightness each update; the cloud layer scrolls with the wind and is
// drawn while the high cloud value is above 0.
class sky : public frame {
public:
    // One row of a colour table: red, green, blue, a fourth value (star
    // visibility, glare strength or glow strength) and the key (the sun's
    // elevation: 0 nadir, 60 horizon, 120 zenith).
    struct table_row {
        int32_t r, g, b, extra, key;
    };
    static constexpr int table_rows = 7;
    using colour_table = table_row[table_rows];
    enum : int { light_table = 0, fog_table = 1, sky_table = 2 };

    sky();
    ~sky() override;

    // Releases the light, itself (its children) and every member.
    void release() override;

    // Builds the members and the light; always true.
    bool init();
    // Reads the three tables from a "color_map.txt" at path. False when the
    // file cannot be read or a row's tag is not its section's; the sections
    // before the failing one keep what was read, it and those after it stay.
    bool load_color_map(const char* path);
    // The per-frame astronomy and colours.
    void update();
    // Before every pass that draws the world: update, then the underwater
    // set-up, the camera's lamp and the fog render states.
    void prepare_render();
    // The scene's per-frame placement: the sky, the sun glare, the glow cap
    // and the cloud layer at the camera's world position.
    void place_at(const vec3& p);

    // One table at key k: the four values of the interval that holds k.
    // False when no key of the table is above k (the values are untouched).
    static bool interpolate(const colour_table& t, int32_t k, int32_t out[4]);

    // ---- Members, in order ----
    class sun sun;           // the sun disc ("sun.bmp")
    class sun moon;          // the shaded moon ("moon.bmp"), moon mode
    class stars stars;       // the star sphere
    glare sun_glare;         // drawn above water
    glare underwater_shine;  // drawn under water
    hemisphere glow_cap;     // a cap around the sun direction, placed at the camera
    hemisphere dome;         // the sky backdrop
    class clouds clouds;     // the high cloud layer (not a child: placed at the camera)
    light* sky_light = nullptr;  // owned; child of the sun by day, of the moon at night
    colour_table light_colours;  // light colour and star visibility
    colour_table fog_colours;    // fog colour and sun-glare strength
    colour_table sky_colours;    // dome colour and glow strength
    float altitude_factor = 0.0f;
    float brightness_mix = 1.0f;
    float underwater_light = 0.0f;
    float camera_light_level = 0.0f;
    float dome_radius = 30000.0f;
    float altitude_base = 500.0f;
    float altitude_span = 500.0f;

    // ---- Results of the last update ----
    float sun_pitch = 0.0f, sun_yaw = 0.0f;
    float moon_pitch = 0.0f, moon_yaw = 0.0f;
    int32_t key = 0;
    int32_t light_values[4] = {};  // the last interpolated rows (kept when a table yields nothing)
    int32_t fog_values[4] = {};
    int32_t sky_values[4] = {};
    float light_intensity = 1.0f;  // 1 by day, the moon's phase by night
    float brightness = 1.0f;       // max(mix x intensity, 0.25)
    float sky_rgb[3] = {};         // sky colour x brightness / 255
    float dome_rgb[3] = {};        // the dome's colour after the altitude's fading
    float glow_rgb[3] = {};        // the glow cap's colour
    float sun_colour = 1.0f;       // the sun and moon discs' grey
    float star_brightness = 0.0f;  // the stars' grey
    float surface_light = 1.0f;    // 1 above water, 0 at the underwater visibility + 10 m

private:
    bool have_values_[3] = {};
    void interpolate_or_keep(const colour_table& t, int which, int32_t out[4]);
    void set_light_parent(frame* body);
};

// The program's sky (set by sky::init, cleared when that sky goes); the
// world-state accessors reach it through this.
extern sky* world_sky;
