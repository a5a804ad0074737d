#pragma once
#include <cstdint>

// The small decisions of the boat drawing, kept apart so that they can be
// checked on their own.

// Camera distance x field of view beyond which a boat of this size is drawn
// as its far model: 25 x hull_size^0.65.
float boat_lod_threshold(float hull_size);
// Whether the far model is drawn in place of the body.
bool boat_takes_lod(bool use_lod, bool has_far_model, float view_distance, float threshold);
// An angle wrapped once into -pi..pi (one turn added or taken away).
float wrap_angle_once(float a);
// A navigation light of arc direction an and half-width da shows at the
// relative bearing rel when da > |wrap(rel - an)|.
bool light_arc_visible(float rel, float an, float da);
// The strobe step of a light with timer t (ms) at tick now: hidden while
// t > now + 500; a timer in the past restarts at now + 2000 and shows. So a
// strobe shows for the last 500 ms of every 2,000 ms.
bool strobe_step(uint32_t* t, uint32_t now);
