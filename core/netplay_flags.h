#pragma once
#include <cstdint>

// Network session state the rest of the simulator reads (the clock among
// them: the forecast weather holds during a session). The session itself
// lives in netplay/.
struct netplay_state_flags {
    uint8_t session_active = 0;  // while set: no forecast weather blend, hit boats do not fire back
    uint8_t reset_scene = 0;
    uint8_t received[17] = {};   // per message kind (11..16 used)
    uint8_t send_request[17] = {};  // per message kind (11..15 used)
    int32_t request_destination = 0;
    int32_t last_state_sender = 0;
    // How many states of that sender's boat the pending state stands for:
    // 1, and one more for each earlier one it replaced before the scene
    // took it in.
    uint8_t pending_states = 0;
};
extern netplay_state_flags netplay_flags;
