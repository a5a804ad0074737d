#pragma once
#include <cstddef>
#include <cstdint>

// The seven game records that copies of qx exchange in a session (kinds 10
// to 16). Each travels as a fixed-size little-endian record whose first
// int32 is its kind; the layouts below are encoded and decoded field by
// field at fixed offsets. Everything a peer sends is untrusted: the decoder
// drops a record whose size differs from its kind's, whose counts or
// indices are out of range, whose floats are not finite or whose texts are
// unterminated, and names that become paths must be safe one-word names
// (plat::is_word_name, the check every cruise writer makes).

namespace netplay_kind {
constexpr int32_t chat = 10;
constexpr int32_t scenery = 11;
constexpr int32_t weather = 12;
constexpr int32_t route = 13;
constexpr int32_t boat_list = 14;
constexpr int32_t boat_change = 15;
constexpr int32_t boat_state = 16;
constexpr int32_t first = 10, last = 16;
}  // namespace netplay_kind

constexpr size_t netplay_chat_size = 132;
constexpr size_t netplay_scenery_size = 52;
constexpr size_t netplay_weather_size = 100;
constexpr size_t netplay_route_size = 584;
constexpr size_t netplay_boat_list_size = 1256;
constexpr size_t netplay_boat_change_size = 49;
constexpr size_t netplay_boat_state_size = 108;
constexpr size_t netplay_max_message_size = netplay_boat_list_size;

// Size of a kind's record; 0 outside 10..16.
size_t netplay_message_size(int32_t kind);

constexpr int netplay_name_size = 40;
constexpr int netplay_chat_text_size = 128;
constexpr int netplay_route_points = 64;
constexpr int netplay_max_route_count = 63;
constexpr int netplay_list_boats = 24;
constexpr int netplay_state_words = 21;

// A received chat text holds no control characters: the decoder shows
// each as '?'.
struct netplay_msg_chat {
    char text[netplay_chat_text_size] = {};
};

struct netplay_msg_scenery {
    char name[netplay_name_size] = {};
    int32_t center_column = 0, center_row = 0;
};

// Precipitation bits of the weather record.
namespace netplay_weather_bits {
constexpr int32_t rain = 1, hail = 2, snow = 4, thunder = 8;
}

struct netplay_msg_weather {
    int32_t cloud_eighths = 0;
    int32_t cloud_value = 0;
    int32_t precipitation = 0;
    float time_of_day = 0, visibility = 0, wind_direction = 0, wind_speed = 0, wave_height = 0;
    float current_direction = 0, current_speed = 0, sea_level = 0;
    int32_t target_precipitation = 0;
    float target_cloud_eighths = 0, target_cloud_value = 0, end_time_of_day = 0, target_visibility = 0;
    float target_wind_direction = 0, target_wind_speed = 0, target_wave_height = 0;
    float target_current_direction = 0, target_current_speed = 0, target_sea_level = 0;
    float day = 0;
};

struct netplay_msg_route {
    int32_t count = 0;
    float columns[netplay_route_points] = {};
    float rows[netplay_route_points] = {};
    uint8_t flags[netplay_route_points] = {};
};

struct netplay_msg_boat_list {
    int32_t count = 0;
    char names[netplay_list_boats][netplay_name_size] = {};
    float east[netplay_list_boats] = {};
    float north[netplay_list_boats] = {};
    float heading[netplay_list_boats] = {};
    // Set by the decoder for each listed entry whose name is a safe folder
    // name; the others are skipped like a boat that cannot be added.
    bool usable[netplay_list_boats] = {};
};

struct netplay_msg_boat_change {
    uint8_t add = 0;
    int32_t remove_index = 0;
    char name[netplay_name_size] = {};
};

// The own-boat state: 21 words after the boat number, several integers
// carried as floats.
namespace netplay_state {
enum word : int {
    east, north, heading, depth_rudder, helm, throttle, state_bits, next_waypoint, height,
    main_reef, jib_reef, main_sheet, jib_sheet, station0, station1, station2, station3,
    load, hits, station, tow
};
// State bits.
constexpr int32_t anchored = 1, auto_sail = 2, docked = 4, auto_pilot = 8, capsized = 16, light_on = 32,
                  main_set = 64, jib_set = 128, submerged = 256, spinnaker_set = 512, weapon_fired = 1024,
                  horn = 2048, auto_target = 4096, animation = 8192;
// The one-shot events the sender clears after each send.
constexpr int32_t one_shot_events = weapon_fired | horn | auto_target;
}  // namespace netplay_state

struct netplay_msg_boat_state {
    int32_t boat_number = 0;  // 1-based scene slot of the sender's own boat
    float words[netplay_state_words] = {};
    // The sender's speed along its heading (m/s), at offset 92, the first
    // of the four words behind the state words (the other three stay
    // zero). The record carries no time, and each copy's simulated time
    // runs at its own pace (a slow frame is cut to 100 ms), so a speed
    // taken from the positions is the pace of the positions, not the
    // sender's speed: the receiver takes it only from a sender that leaves
    // this word at zero (an older or another program).
    float speed = 0;
};
constexpr size_t netplay_boat_state_speed_offset = 92;

// Encoders: write the kind's whole record (size as above) into out, which
// holds at least that many bytes; texts are cut to their field and padded
// with zeros. Return the record's size.
size_t netplay_encode(const netplay_msg_chat& m, uint8_t* out);
size_t netplay_encode(const netplay_msg_scenery& m, uint8_t* out);
size_t netplay_encode(const netplay_msg_weather& m, uint8_t* out);
size_t netplay_encode(const netplay_msg_route& m, uint8_t* out);
size_t netplay_encode(const netplay_msg_boat_list& m, uint8_t* out);
size_t netplay_encode(const netplay_msg_boat_change& m, uint8_t* out);
size_t netplay_encode(const netplay_msg_boat_state& m, uint8_t* out);

// One decoded record: kind is 0 when the bytes were dropped, and why names
// the first fault found (for the log).
struct netplay_decoded {
    int32_t kind = 0;
    const char* why = "";
    netplay_msg_chat chat;
    netplay_msg_scenery scenery;
    netplay_msg_weather weather;
    netplay_msg_route route;
    netplay_msg_boat_list boat_list;
    netplay_msg_boat_change boat_change;
    netplay_msg_boat_state boat_state;
};

// Decodes and checks one received record. True when it is usable.
bool netplay_decode(const uint8_t* data, size_t size, netplay_decoded& out);
