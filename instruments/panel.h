#pragma once
#include <cstdint>
#include <string_view>

#include "state/panel_values.h"

// A 3D cockpit panel: a model carrying up to 64 instruments and controls,
// each with its face model and up to eight moving parts (needles, levers,
// lamps, cards), digital readouts printed on instrument faces and mounted
// screens (a whole map, GPS, radar or echo sounder window on the panel).
// The scene owns one panel that hangs before the camera (the shared panel
// sets power, compass, sails and dive); every boat owns one on its deck
// (its cockpit, instruments/cockpit_panel.h).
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
// The 37 value sources and their types: state/panel_values.h.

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
struct panel_item;
struct vec3;

// ---------------------------------------------------------------- files
// How a read of panel.cfg or instrument.cfg went, for the reader's log line.
struct panel_file_report {
    int32_t announced = 0;     // the count the file gives (before the clamp)
    int32_t read = 0;          // items named, or needles / values fully read
    bool ended_early = false;  // a number that could not be read ended the file
    bool count_read = false;   // panel.cfg: the first word was a number
};
// Reads the text of a panel.cfg into items[0..count-1] (fresh items first):
// the announced count clamped to 0..64, then value/key pairs. Returns the
// item count. Names are cut at 63 characters; nothing is checked here.
int32_t panel_parse_config(std::string_view text, panel_item* items, int32_t capacity,
                           panel_file_report* report = nullptr);

struct panel_needle {
    // Reads one needle's eight numbers (each followed by a label word) from
    // the words of an instrument.cfg; false when a number could not be read
    // (the numbers not read stay as they were).
    bool read_numbers(std::string_view text, size_t* pos);
    // Builds the needle frame under the item frame with its model
    // "<folder>\needle<index>.x" and places it.
    void load(frame* item_frame, const char* folder, int32_t index);

    frame* needle_frame = nullptr;  // owned child of the item frame
    float x = 0, y = 0, z = 0;      // in the item's axes, times the item scale
    float scale = 0;                // needle model scale, times the item scale
    float in_min = 0, in_max = 0, out_min = 0, out_max = 0;
    float value = 0;  // last input shown (after the clamp where there is one)
    float angle = 0;  // last output (a slide keeps its scaled offset)
};

struct panel_item {
    panel_item();

    // The kind from the name, then the instrument's instrument.cfg (none
    // for the mounted screens); false when that file cannot be read.
    bool read_config();
    // The instrument.cfg text for this item's kind: needles for dials and
    // controls, the readout values for digital kinds. Numbers are taken as
    // written (no scaling); false when a number could not be read.
    bool parse_instrument(std::string_view text, panel_file_report* report = nullptr);
    // Builds the item frame under the panel frame with its face and needle
    // models.
    void load(frame* panel_frame, panel* p);
    // Moves this item's needles from the owner's sources.
    void animate();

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

    // The value of a source slot as a number (a byte or integer slot as its
    // number; an unbound slot reads 0).
    float source(int32_t s) const;

private:
    // The root frame goes: every item and needle frame pointer is cleared
    // with it, as is the readout visual.
    void drop_frames();
    // Deletes the mounted screens and clears their slots and the counts.
    void release_screens();
    // The pick ray through pixel (x, y), of unit length; false without one.
    static bool pick(int32_t x, int32_t y, vec3* direction, vec3* origin);
};
