#pragma once

// Connects the status line (instruments/status_line.h) to the program: the
// status text, the camera's and the own boat's readings, the chat send and
// speech; and enters the status overlay and the status line as what the
// windows draw over while sailing (gui_sailing_underlay).
void install_status_world();
