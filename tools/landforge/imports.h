#pragma once
// Outside lists brought into the scenery work: a GPS waypoint list saved as
// tab-separated text (one object point per waypoint) and a list of ports
// (four radio trigger records per port, in the layout of the simulator's
// scenery radio file).
#include <string>
#include <string_view>
#include <vector>

namespace landforge {

struct waypoint {
    double latitude = 0;   // degrees, south negative
    double longitude = 0;  // degrees, west negative
};

// Reads the waypoints of a waypoint list: five header lines, then one
// waypoint per line whose fifth tab-separated field is the position
// ("N32.80000 E035.00000") followed by a tab. A line with no blank after
// its fourth tab is skipped. Reading stops at the first line whose position
// is not followed by a tab: false, with `error` naming the line, and the
// waypoints before it in `out`.
bool read_waypoints(std::string_view text, std::vector<waypoint>& out, std::string& error);

// Converts a ports list (per port: longitude, latitude, name) into the radio
// records of "radio_out.txt". A record that cannot be read stops the
// conversion: false, with `error` naming the line, and the records of the
// ports before it in `out`.
bool convert_ports(std::string_view text, std::string& out, std::string& error);

}  // namespace landforge
