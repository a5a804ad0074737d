#pragma once
#include <memory>

#include "boats/boat_cockpit.h"
#include "instruments/panel.h"

// A boat's own cockpit panel: the boat's cockpit (boats/boat_cockpit.h)
// as an instrument panel hung under the boat's model frame.
class cockpit_panel final : public boat_cockpit {
public:
    panel_value_slots& sources() override { return deck.sources; }
    void place(const cockpit_placement& placement) override;
    void load(frame* parent) override { deck.load(parent); }
    void release() override { deck.release(); }
    void update_needles() override { deck.update_needles(); }
    bool click(int32_t x, int32_t y, int32_t* kind) override;
    void hover(int32_t x, int32_t y, uint32_t flags) override { deck.hover(x, y, flags); }
    void reset() override { deck.reset(); }

    class panel deck;
};

// The maker the program installs as make_boat_cockpit: a fresh panel, or
// null when it cannot be made (the boat then has none).
std::unique_ptr<boat_cockpit> make_cockpit_panel();

// The panel of a boat's cockpit made by make_cockpit_panel; null for none
// or another kind of cockpit.
panel* panel_of_cockpit(boat_cockpit* cockpit);
