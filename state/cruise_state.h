#pragma once
#include <cstddef>
#include <cstdint>

// The cruise to start: the start screen and the cruise windows choose it, the
// program's first sailing frame serves the request (serve_cruise_load).

// The cruise the start screen starts: "# Last Cruise.def" once the start
// screen is built, empty when the user sets up a boat of his own. The boat
// and scenery of the start selection are the scene's (world/scene.h).
constexpr size_t cruise_name_capacity = 260;
extern char cruise_name[cruise_name_capacity];
// The tick count at which the running cruise was started.
extern uint32_t simulation_start_ms;
// The last cruise: the running scene kept at exit for the start screen.
constexpr const char* last_cruise_name = "# Last Cruise.def";
constexpr const char* last_cruise_description = "This cruise was saved by the program.";

// Asks for the cruise file name (scene::load_cruise) to be loaded at the
// start of the next sailing frame; an empty name sails the start selection.
void request_cruise_load(const char* name);
// The request waiting to be served: the name (empty: the start selection)
// and whether one was made; the program clears the flag when it serves it.
extern char requested_cruise[cruise_name_capacity];
extern bool cruise_load_requested;
