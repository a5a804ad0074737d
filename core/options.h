#pragma once
#include <cstdint>

// The user's option switches (one byte each, 0 or 1) and the few other
// values the settings file keeps for subsystems that read them.
struct option_set {
    uint8_t play_music = 0;               // "Play music when required"
    uint8_t play_speech = 1;              // "Play speech when required"
    uint8_t underwater_caustic = 1;       // "Underwater": off = "Simple"
    uint8_t underwater_caustic_light = 1; // with the above: off = "Caustic", on = "Caustic Lighting"
    uint8_t smooth_textures = 1;          // "Smooth textures"
    uint8_t use_terrain_mesh = 0;         // "Use terrain mesh"
    uint8_t check_object_collision = 1;   // "Check object collision"
    uint8_t mip_mapping = 1;              // "Mip Mapping"
    uint8_t use_boat_lod = 1;             // "Use boat LOD"
    uint8_t specular_lighting = 1;        // "Specular lighting"
    uint8_t see_sand = 1;                 // "See sand"
    uint8_t atmospheric_glow = 1;         // "Atmospheric glow"
    uint8_t round_waypoints = 0;          // "Round waypoints"
    uint8_t loop_waypoints = 0;           // "Loop waypoints"
    uint8_t autopilot_by_default = 0;     // "Autopilot by default"
    uint8_t realistic_boat_speed = 1;     // "Realistic boat speed"
    uint8_t realistic_pilot_view = 1;     // "Realistic pilot view"
    uint8_t load_internal_scenery = 0;    // "Load internal scenery"
    uint8_t avoid_land_collision = 1;     // "Avoid land collision"
    uint8_t avoid_sailing_into_wind = 1;  // "Avoid sailing into wind"
    uint8_t sink_when_collided = 0;       // "Sink when collided"
    uint8_t capsize_when_tilted = 0;      // "Capsize when tilted"
    uint8_t collision_course_horn = 1;    // "Collision course horn"
    uint8_t lights_always_on = 0;         // "Lights always ON"
    uint8_t hide_water_in_cabin = 1;      // "Hide water in cabin"
    uint8_t clip_reflected_land = 1;      // "Clip reflected land"
    uint8_t clip_captive_dialogs = 1;     // "Clip captive dialogs"
    uint8_t show_boat_names = 1;          // "Show boat names"
    uint8_t show_tool_tips = 1;           // "Show tool tips"
    uint8_t see_sun_rays = 1;             // "See sun rays"
    uint8_t use_weather_forecast = 1;     // "Use weather forecast"
    uint8_t realistic_boat_scale = 1;     // "Realistic boat scale"
    uint8_t exponential_fog = 1;          // "Exponential fog"
    uint8_t run_when_minimized = 1;       // "Run when minimized"
    uint8_t sync_reflections = 1;         // "Sync reflections"
    uint8_t see_objects_in_fog = 0;       // "See objects in fog"
    uint8_t show_reflections = 1;         // "Show reflections"
    uint8_t show_particles = 1;           // "Show particles"
    uint8_t joystick_enabled = 0;         // "Joystick Enabled"
    uint8_t show_the_news = 1;            // "Show The News"
    uint8_t maximal_sea = 1;              // "Maximal Sea"
};

extern option_set options;

// Status corner display: 0 nothing, 1 frames per second, 2 simulated time.
extern int32_t status_corner_mode;
// "Active Land Area" of the land.
extern int32_t land_active_area;
// Sea mesh detail ("Sea Mesh Nodes" in the water settings).
extern float sea_mesh_detail;

// World scale factor: 1.0, or 1 / 3.28084 while "Realistic boat scale" is
// on. Positions in boat folder files are unscaled and multiplied by it on
// reading; the weather window shows heights in feet as metres / world scale.
// It follows the option from the start (its first value is the default
// option's) and wherever the option is set: the settings read, the boat
// settings window, the scene's start (apply_world_scale_option). Loaders
// that read a model at its own size set both aside for the load.
extern float world_scale;
// The world scale the option asks for.
constexpr float world_scale_for(uint8_t realistic_boat_scale) {
    return realistic_boat_scale ? 1.0f / 3.28084f : 1.0f;
}
// world_scale := world_scale_for(options.realistic_boat_scale).
void apply_world_scale_option();
