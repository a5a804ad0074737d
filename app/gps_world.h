#pragma once

// Connects the GPS unit (instruments/gps.h) to the program's world: the own
// boat or the camera, the map grid, the route, the beep and the scene's
// GPS chart pictures.
void install_gps_world();
