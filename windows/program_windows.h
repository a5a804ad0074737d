#pragma once

// Enters the program's windows where the toolkit reaches them
// (root_screens, gui/gui.h: the menu bar screen, the start screen and its
// news hand-over) and the joystick windows in their request rows. The
// program calls it at start-up; either root screen calls it again as it is
// built, so that a root given one of them directly has the other as well.
void install_program_windows();
