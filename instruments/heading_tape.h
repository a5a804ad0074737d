#pragma once
#include <cstdint>

#include "gui/draw2d.h"

// The heading tape: a horizontal compass strip as on a digital compass
// display. A scale of ticks and three-digit headings slides under a fixed
// centre mark so that the mark stands on the heading. A cockpit panel's
// strip readout draws it on an instrument's face (the caller has set the
// face's world transform; the tape lies at z = 0).
//
// Every length is a multiple of s = size / 2: the tape is 0.4 s wide (25
// degrees, 0.016 s per degree), centred on x; its lower edge is y - 0.2 s.
// Labels (every 10 degrees) stand in boxes 0.1 s wide and high on the lower
// edge with a long tick above each; short ticks mark every 5 degrees; the
// centre mark is 0.18 s high.

constexpr int32_t heading_tape_max_lines = 16;
constexpr int32_t heading_tape_max_labels = 4;

struct heading_tape_label {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the label's box
    int32_t value = 0;                     // degrees, 0..350
    char text[8] = {};                     // "%03d"
};

// What one tape draws: its lines (two vertices each, one line-list draw)
// and its labels.
struct heading_tape_shape {
    gui_vertex vertices[2 * heading_tape_max_lines];
    int32_t vertex_count = 0;
    heading_tape_label labels[heading_tape_max_labels];
    int32_t label_count = 0;
};

// The tape's lines and labels for a heading in radians. Headings of any
// size are brought into 0..360 degrees in one step; a heading that is not
// a finite number gives the centre mark alone.
void build_heading_tape(heading_tape_shape* out, float x, float y, uint32_t colour, float size, float heading);

// Draws the tape: the labels in the colour at the given text size (bold:
// font 1, else font 0), then all lines in one draw.
void draw_heading_tape(float x, float y, uint32_t colour, float size, uint8_t bold, float heading);
