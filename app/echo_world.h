#pragma once

// Connects the echo sounder (instruments/echo_sounder.h) to the program's
// world: the own boat or the camera, the land's heights and the echo
// targets under the own position.
void install_echo_world();
