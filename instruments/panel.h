#pragma once
#include <cstdint>

// A 3D cockpit panel: a model carrying up to 64 instruments and controls,
// each with its face model and up to eight moving parts (needles, levers,
// lamps, cards), digital readouts printed on instrument faces and mounted
// screens (a whole map, GPS, radar or echo sounder window on the panel).
// The scene owns one panel that hangs before the camera (the shared panel
// sets power, compass, sails and dive); every boat owns one on its deck.
//
// Files: "panels\<name>\panel.cfg" lists the instruments, and each
// instrument's "instruments\<name>\instrument.cfg" describes its needles or
// its readout. Models: "panels\<name>\panel.x", the instrument's "dial.x"
// and "needle<k>.x".
//
// Main thread only.

class frame;
class visual;
struct gui_window;

// ---------------------------------------------------------------- sources
// The 37 value sources: each slot points at one float, one 32-bit integer or
// one byte that lives elsewhere (a boat's record, or the world for the
// scene's panel). The type of each slot is fixed (panel_slot_type): i32 for
// slot 15 (next waypoint set), u8 for slots 27-34 (auto sail, auto pilot,
// main, jib, spinnaker set, anchored, docked, lights), f32 for the rest.
constexpr int panel_slot_count = 37;
enum class panel_value_type : uint8_t { f32, i32, u8 };
struct panel_value_slot {
    const float* f = nullptr;
    const int32_t* i = nullptr;
    const uint8_t* b = nullptr;
};
struct panel_value_slots {
    panel_value_slot slot[panel_slot_count];
};
// The type of slot s (f32 for a slot outside 0..36).
panel_value_type panel_slot_type(int s);

// ---------------------------------------------------------------- limits
constexpr int32_t panel_max_items = 64;
constexpr int32_t panel_max_needles = 8;
constexpr int32_t panel_max_screens = 64;
constexpr int32_t panel_item_name_size = 64;   // at most 63 characters kept
constexpr int32_t panel_name_size = 120;
constexpr int32_t panel_control_name_size = 13;  // with the terminator

// Instrument kind of a folder name: the first keyword of the ordered table
// found anywhere in the name (so "dgspeed2" is 102, "myballast" 40), else 0.
int32_t panel_kind_from_name(const char* name);

struct panel;

struct panel_needle {
    frame* needle_frame = nullptr;  // owned child of the item frame
    float x = 0, y = 0, z = 0;      // in the item's axes, times the item scale
    float scale = 0;                // needle model scale, times the item scale
    float in_min = 0, in_max = 0, out_min = 0, out_max = 0;
    float value = 0;  // last input shown (after the clamp where there is one)
    float angle = 0;  // last output (a slide keeps its scaled offset)
};

struct panel_item {
    panel_item();

    panel* owner = nullptr;
    frame* item_frame = nullptr;  // owned child of the panel frame
    char name[panel_item_name_size] = {};
    int32_t kind = 0;
    float scale = 0;
    float x = 0, y = 0, z = 0;
    float alfa = 0, beta = 0, gama = 0;  // pitch, yaw, roll (radians)
    // Digital readouts (kinds 101-114), all times the item scale.
    float readout_x = 0, readout_y = 0;
    float reserved = 0;
    float text_size = 0;
    uint32_t colour = 0;  // A8R8G8B8
    uint8_t bold = 1;
    int32_t needle_count = 0;
    panel_needle needles[panel_max_needles];
};

struct panel {
    // All 64 items empty, default placement, every source slot bound to a
    // static zero of its type.
    panel();
    ~panel();
    panel(const panel&) = delete;
    panel& operator=(const panel&) = delete;

    panel_value_slots sources;
    frame* root = nullptr;  // owned child of the parent given to load
    char name[panel_name_size] = {};
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
    float scale = 1.0f;
    int32_t item_count = 0;
    int32_t clicked_kind = 0;
    panel_item items[panel_max_items];
    int32_t screen_count = 0;
    int32_t readout_count = 0;
    int32_t active_screen = 0;  // 1-based, 0 none
    int32_t screen_item[panel_max_screens] = {};
    gui_window* screens[panel_max_screens] = {};

    // ---- files and loading
    // Builds the panel under the parent; a null parent only replaces the
    // root frame by an unattached one and loads nothing.
    void load(frame* parent);
    // panel.cfg, then each item's instrument.cfg; false when the panel
    // file cannot be opened.
    bool read_config();
    // Releases every frame and screen; the panel can be loaded again.
    void release();

    // ---- sources and needles
    // Binds the scene panel's slots to the world (GPS, weather, the
    // camera's light switch) and the rest to static zeros. Null does nothing.
    static void bind_sources(panel* p);
    void update_needles();

    // ---- pointer input
    bool click(int32_t x, int32_t y, uint32_t buttons);
    void hover(int32_t x, int32_t y, uint32_t buttons);
    void reset();
    // The name of a boat part (1-4) or item kind, at most 13 bytes with the
    // terminator; the buffer is left untouched when neither has a name.
    static void control_name(int32_t part, int32_t kind, char* out);

    // ---- readouts and mounted screens: the readout visual's draw hook
    // (argument: the panel).
    static void draw_readouts(intptr_t argument);

    visual* readout_visual = nullptr;  // owned by the root frame
};
