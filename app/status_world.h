#pragma once

// Connects the status line (instruments/status_line.h) to the program: the
// status text, the camera's and the own boat's readings, the chat send and
// speech.
void install_status_world();
