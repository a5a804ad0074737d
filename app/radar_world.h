#pragma once

// Connects the radar (instruments/radar.h) to the program's world: the
// boats of the scene, the map grid and the scene's radar top view.
void install_radar_world();
