#pragma once
#include <cstdint>
#include <memory>

#include "platform/math3d.h"
#include "state/panel_values.h"

class frame;

// Where a boat's own cockpit panel sits on its deck: the panel keys of
// boat.cfg (the panel's folder name under "panels\", its position,
// direction and up vector in the model frame's axes, and its scale).
struct cockpit_placement {
    const char* name = "";
    vec3 position;
    vec3 direction{0, 0, 1};
    vec3 up{0, 1, 0};
    float scale = 1.0f;
};

// The boat's own cockpit panel as the boat drives it: made with the boat,
// its value sources pointed at the boat's fields, loaded under the boat's
// model frame with the boat, moved every frame, pressed and released with
// the mouse, released with the boat. The instrument panels make it
// (make_boat_cockpit); a boat made while no maker is installed has none,
// and then every step that would touch it does nothing.
class boat_cockpit {
public:
    virtual ~boat_cockpit() = default;

    // The panel's value sources, which the boat binds to its fields.
    virtual panel_value_slots& sources() = 0;
    // Takes the placement (the name is copied, bounded).
    virtual void place(const cockpit_placement& placement) = 0;
    // Builds the panel under the parent from the placed name.
    virtual void load(frame* parent) = 0;
    // Releases every frame and screen; the panel can be loaded again.
    virtual void release() = 0;
    // Moves the needles from the sources.
    virtual void update_needles() = 0;
    // A left-button press at pixel (x, y): true when it hit an item of the
    // panel, whose kind then goes to *kind (when given).
    virtual bool click(int32_t x, int32_t y, int32_t* kind) = 0;
    // A move at pixel (x, y) with the mouse buttons' flags: a drag on a
    // mounted screen moves that screen's controls.
    virtual void hover(int32_t x, int32_t y, uint32_t flags) = 0;
    // Ends a press: a pressed button of a mounted screen acts.
    virtual void reset() = 0;
};

// Makes a boat's cockpit panel; null (the maker, or what it answers): the
// boat has none. The program installs it at start-up.
extern std::unique_ptr<boat_cockpit> (*make_boat_cockpit)();
