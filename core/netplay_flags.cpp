/*
 * Defines the one shared session state object the header declares.
 */
#include "core/netplay_flags.h"

netplay_state_flags netplay_flags;
