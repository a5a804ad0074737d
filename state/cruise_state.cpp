/*
 * Holds the cruise globals and records a load request; a null name is taken as empty.
 */
#include "state/cruise_state.h"

#include "platform/text.h"

char cruise_name[cruise_name_capacity] = "";
uint32_t simulation_start_ms = 0;
char requested_cruise[cruise_name_capacity] = "";
bool cruise_load_requested = false;

void request_cruise_load(const char* name) {
    plat::copy_bounded(requested_cruise, name ? name : "");
    cruise_load_requested = true;
}
