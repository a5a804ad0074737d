#pragma once

// Connects the navigation map (instruments/nav_map.h) to the program's
// world: the camera, the map grid and chart, the route, the boats, the
// wind, the top view and the land.
void install_map_world();
