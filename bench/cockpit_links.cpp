// The benchmarks' boats carry their own cockpit panels, as the program's
// boats do (the program installs the maker at start-up).
#include "boats/boat_cockpit.h"
#include "instruments/cockpit_panel.h"

namespace {

const bool installed = [] {
    make_boat_cockpit = make_cockpit_panel;
    return true;
}();

}  // namespace
