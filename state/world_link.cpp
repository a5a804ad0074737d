/*
 * Defines the installed link pointer and the free accessors that hand each call to it. Every
 * accessor checks world_links first. With none installed, void calls do nothing, bool ones answer
 * false and float ones 0, so callers may run before the program installs its link.
 */
#include "state/world_link.h"

world_link* world_links = nullptr;

// The && short-circuits, so without a link the call is never made and the answer is false.
bool register_weapon_hit(frame* shell, int32_t shooter, float blast, int32_t kind) {
    return world_links && world_links->register_weapon_hit(shell, shooter, blast, kind);
}
void set_scenery(const char* name) {
    if (world_links)
        world_links->set_scenery(name);
}
bool save_cruise(const char* name, const char* description) {
    return world_links && world_links->save_cruise(name, description);
}

void add_boat(const char* name, bool place) {
    if (world_links)
        world_links->add_boat(name, place);
}
void remove_boat(int32_t i) {
    if (world_links)
        world_links->remove_boat(i);
}
void change_boat(const char* name, int32_t i) {
    if (world_links)
        world_links->change_boat(name, i);
}
bool board_boat(int32_t i) { return world_links && world_links->board_boat(i); }
void write_onboard_status(int32_t i) {
    if (world_links)
        world_links->write_onboard_status(i);
}
void shift_boats(float dx, float dy, float dz) {
    if (world_links)
        world_links->shift_boats(dx, dy, dz);
}
void add_animal(const char* name) {
    if (world_links)
        world_links->add_animal(name);
}
void remove_animal(const char* name) {
    if (world_links)
        world_links->remove_animal(name);
}
void delete_animals() {
    if (world_links)
        world_links->delete_animals();
}

// Without a link both answers are 0, the same as the camera's speed.
float get_view_heading() { return world_links ? world_links->get_view_heading() : 0.0f; }
float get_own_speed_or_camera() { return world_links ? world_links->get_own_speed_or_camera() : 0.0f; }
void refuel_own_boat() {
    if (world_links)
        world_links->refuel_own_boat();
}
void toggle_own_light() {
    if (world_links)
        world_links->toggle_own_light();
}

void select_view(int32_t v) {
    if (world_links)
        world_links->select_view(v);
}
void select_panel(int32_t n) {
    if (world_links)
        world_links->select_panel(n);
}
// Like the other void accessors, this does nothing without a link, so the scene is neither kept
// nor emptied.
void save_last_cruise_and_reset() {
    if (world_links)
        world_links->save_last_cruise_and_reset();
}
