/*
 * The single table of boat window handlers, all null at start.
 */
#include "state/boat_windows.h"

boat_window_entries boat_windows;
