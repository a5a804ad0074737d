/*
 * Adapts the instrument panel to the boat cockpit interface, every call going to the held deck:
 * place copies a placement into it, click reports the clicked kind only on a hit, and the maker
 * yields null when allocation fails.
 */
#include "instruments/cockpit_panel.h"

#include <cstring>
#include <new>
#include <string_view>

#include "platform/messages.h"
#include "platform/text.h"

void cockpit_panel::place(const cockpit_placement& placement) {
    const char* name = placement.name ? placement.name : "";
    // A null name becomes empty, and at most panel_name_size characters are read.
    plat::copy_bounded(deck.name, std::string_view(name, strnlen(name, panel_name_size)));
    deck.position[0] = placement.position.x;
    deck.position[1] = placement.position.y;
    deck.position[2] = placement.position.z;
    deck.direction[0] = placement.direction.x;
    deck.direction[1] = placement.direction.y;
    deck.direction[2] = placement.direction.z;
    deck.up[0] = placement.up.x;
    deck.up[1] = placement.up.y;
    deck.up[2] = placement.up.z;
    deck.scale = placement.scale;
}

bool cockpit_panel::click(int32_t x, int32_t y, int32_t* kind) {
    const bool hit = deck.click(x, y, plat::mk::lbutton);
    if (hit && kind)
        *kind = deck.clicked_kind;
    return hit;
}

std::unique_ptr<boat_cockpit> make_cockpit_panel() {
    // With nothrow new, a failed allocation gives an empty pointer instead of throwing.
    return std::unique_ptr<boat_cockpit>(new (std::nothrow) cockpit_panel);
}

panel* panel_of_cockpit(boat_cockpit* cockpit) {
    // Any other cockpit type fails the cast and gives null.
    auto* p = dynamic_cast<cockpit_panel*>(cockpit);
    return p ? &p->deck : nullptr;
}
