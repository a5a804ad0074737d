/*
 * Turns the seven session records into fixed-size little-endian byte images and back. Small put_
 * and get_ helpers move one int32, float or zero-terminated text field at a byte offset. Each
 * netplay_encode overload writes one kind's record at hard-coded offsets. netplay_decode uses
 * netplay_message_size to check the exact length, then reads the same offsets back and checks
 * counts, indices, floats, terminators and names. A decode failure goes through drop, which
 * records the first fault in out.why.
 */
#include "netplay/netplay_wire.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/files.h"

namespace {

// Writes the low byte first regardless of host byte order; for example, -2 becomes FE FF FF FF.
void put_i32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

// Sends the float's raw bit pattern, copied with memcpy rather than converted, through the int32
// writer.
void put_f32(uint8_t* p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put_i32(p, static_cast<int32_t>(u));
}

// Copies a text into a zero-padded field, always leaving a terminator.
void put_text(uint8_t* p, const char* s, size_t field) {
    std::memset(p, 0, field);
    // Copies at most field - 1 bytes, so the last byte of the field stays zero; a 45-character
    // name in a 40-byte field keeps its first 39 characters.
    const size_t n = strnlen(s, field - 1);
    std::memcpy(p, s, n);
}

// Each byte is assembled as uint32_t so that shifting a high byte never reaches a signed sign bit;
// only the finished value is cast back to int32_t.
int32_t get_i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Reads a float; false when it is not finite.
bool get_f32(const uint8_t* p, float& v) {
    // Rebuilds the float from its bits, so a peer can send NaN or infinity; isfinite rejects both.
    const uint32_t u = static_cast<uint32_t>(get_i32(p));
    std::memcpy(&v, &u, 4);
    return std::isfinite(v);
}

// Reads a text field; false when it has no terminator within the field.
bool get_text(const uint8_t* p, size_t field, char* out) {
    // Finds the first zero inside the field only, so a text running to the field's end counts as
    // unterminated.
    const void* z = std::memchr(p, 0, field);
    if (!z)
        return false;
    // out must hold field bytes; everything after the copied text is zeroed, so no earlier
    // contents remain behind the terminator.
    std::memset(out, 0, field);
    std::memcpy(out, p, static_cast<const uint8_t*>(z) - p);
    return true;
}

// Reads n consecutive floats and stops at the first non-finite one, leaving later entries of v
// unwritten.
bool get_floats(const uint8_t* p, float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!get_f32(p + 4 * i, v[i]))
            return false;
    return true;
}

// Returns false so that a failing check can end netplay_decode with a single return statement.
bool drop(netplay_decoded& out, const char* why) {
    out.kind = 0;
    out.why = why;
    return false;
}

}  // namespace

// netplay_decode treats 0 as an unknown kind, so an unknown kind is dropped before its length is
// checked.
size_t netplay_message_size(int32_t kind) {
    switch (kind) {
    case netplay_kind::chat: return netplay_chat_size;
    case netplay_kind::scenery: return netplay_scenery_size;
    case netplay_kind::weather: return netplay_weather_size;
    case netplay_kind::route: return netplay_route_size;
    case netplay_kind::boat_list: return netplay_boat_list_size;
    case netplay_kind::boat_change: return netplay_boat_change_size;
    case netplay_kind::boat_state: return netplay_boat_state_size;
    default: return 0;
    }
}

// Layout: kind, then 128 text bytes, which fill all 132 bytes.
size_t netplay_encode(const netplay_msg_chat& m, uint8_t* out) {
    put_i32(out, netplay_kind::chat);
    put_text(out + 4, m.text, netplay_chat_text_size);
    return netplay_chat_size;
}

// Layout: kind, 40-byte name at offset 4, then column at 44 and row at 48, 52 bytes in all.
size_t netplay_encode(const netplay_msg_scenery& m, uint8_t* out) {
    put_i32(out, netplay_kind::scenery);
    put_text(out + 4, m.name, netplay_name_size);
    put_i32(out + 44, m.center_column);
    put_i32(out + 48, m.center_row);
    return netplay_scenery_size;
}

size_t netplay_encode(const netplay_msg_weather& m, uint8_t* out) {
    // The weather and boat_state records have unused bytes, so the whole record is zeroed first.
    // Here bytes 36..39 are unused and never read back.
    std::memset(out, 0, netplay_weather_size);
    put_i32(out, netplay_kind::weather);
    put_i32(out + 4, m.cloud_eighths);
    put_i32(out + 8, m.cloud_value);
    put_i32(out + 12, m.precipitation);
    put_f32(out + 16, m.time_of_day);
    put_f32(out + 20, m.visibility);
    put_f32(out + 24, m.wind_direction);
    put_f32(out + 28, m.wind_speed);
    put_f32(out + 32, m.wave_height);
    // 36..39 stay zero.
    put_f32(out + 40, m.current_direction);
    put_f32(out + 44, m.current_speed);
    put_f32(out + 48, m.sea_level);
    put_i32(out + 52, m.target_precipitation);
    put_f32(out + 56, m.target_cloud_eighths);
    put_f32(out + 60, m.target_cloud_value);
    put_f32(out + 64, m.end_time_of_day);
    put_f32(out + 68, m.target_visibility);
    put_f32(out + 72, m.target_wind_direction);
    put_f32(out + 76, m.target_wind_speed);
    put_f32(out + 80, m.target_wave_height);
    put_f32(out + 84, m.target_current_direction);
    put_f32(out + 88, m.target_current_speed);
    put_f32(out + 92, m.target_sea_level);
    put_f32(out + 96, m.day);
    return netplay_weather_size;
}

size_t netplay_encode(const netplay_msg_route& m, uint8_t* out) {
    put_i32(out, netplay_kind::route);
    put_i32(out + 4, m.count);
    // All 64 points are written whatever count says: columns at offset 8, rows at 8 + 64*4 = 264,
    // and one flag byte each at 264 + 256 = 520, ending at 584.
    for (int i = 0; i < netplay_route_points; ++i) {
        put_f32(out + 8 + 4 * i, m.columns[i]);
        put_f32(out + 264 + 4 * i, m.rows[i]);
        out[520 + i] = m.flags[i];
    }
    return netplay_route_size;
}

size_t netplay_encode(const netplay_msg_boat_list& m, uint8_t* out) {
    put_i32(out, netplay_kind::boat_list);
    put_i32(out + 4, m.count);
    // The 24 names take 24*40 bytes from offset 8, ending at 968. The three float arrays follow at
    // 968, 1064 and 1160, each 96 bytes, ending at 1256.
    for (int i = 0; i < netplay_list_boats; ++i) {
        put_text(out + 8 + netplay_name_size * i, m.names[i], netplay_name_size);
        put_f32(out + 968 + 4 * i, m.east[i]);
        put_f32(out + 1064 + 4 * i, m.north[i]);
        put_f32(out + 1160 + 4 * i, m.heading[i]);
    }
    return netplay_boat_list_size;
}

size_t netplay_encode(const netplay_msg_boat_change& m, uint8_t* out) {
    // The flag is a single byte at 4, so remove_index sits unaligned at 5..8 and the name at
    // 9..48, 49 bytes in all.
    put_i32(out, netplay_kind::boat_change);
    out[4] = m.add;
    put_i32(out + 5, m.remove_index);
    put_text(out + 9, m.name, netplay_name_size);
    return netplay_boat_change_size;
}

size_t netplay_encode(const netplay_msg_boat_state& m, uint8_t* out) {
    // The 21 state words fill bytes 8..91, speed is at 92, and bytes 96..107 stay zero.
    std::memset(out, 0, netplay_boat_state_size);
    put_i32(out, netplay_kind::boat_state);
    put_i32(out + 4, m.boat_number);
    for (int i = 0; i < netplay_state_words; ++i)
        put_f32(out + 8 + 4 * i, m.words[i]);
    put_f32(out + netplay_boat_state_speed_offset, m.speed);
    return netplay_boat_state_size;
}

bool netplay_decode(const uint8_t* p, size_t size, netplay_decoded& out) {
    // Resetting first means a failure can never leave kind set from an earlier decode into the
    // same out. The other kinds' members keep whatever they held.
    out.kind = 0;
    out.why = "";
    if (!p || size < 4)
        return drop(out, "too short");
    const int32_t kind = get_i32(p);
    // The length must match exactly. Shorter or longer data for a known kind is dropped before any
    // field is read.
    const size_t want = netplay_message_size(kind);
    if (want == 0)
        return drop(out, "unknown kind");
    if (size != want)
        return drop(out, "wrong size");
    switch (kind) {
    case netplay_kind::chat:
        // After get_text, every byte behind the terminator is zero, so the following loop changes
        // only the text. The unsigned cast keeps bytes of 128 and above, such as UTF-8, from
        // counting as controls.
        if (!get_text(p + 4, netplay_chat_text_size, out.chat.text))
            return drop(out, "unterminated text");
        // A line break would forge a log line, an escape drive the
        // terminal: control characters are shown as '?' wherever the text
        // goes (the log, the message log, the screen).
        for (char& c : out.chat.text)
            if (c != 0 && (static_cast<unsigned char>(c) < 32 || c == 127))
                c = '?';
        break;
    case netplay_kind::scenery: {
        auto& m = out.scenery;
        if (!get_text(p + 4, netplay_name_size, m.name))
            return drop(out, "unterminated text");
        // The name may be up to 39 characters, the field minus its terminator. The centre column
        // and row that follow are taken as sent.
        if (!plat::is_word_name(m.name, netplay_name_size - 1))
            return drop(out, "unsafe name");
        m.center_column = get_i32(p + 44);
        m.center_row = get_i32(p + 48);
        break;
    }
    case netplay_kind::weather: {
        auto& m = out.weather;
        // The four integers are read first. Of these, only cloud_eighths is range-checked, to
        // 0..8.
        m.cloud_eighths = get_i32(p + 4);
        m.cloud_value = get_i32(p + 8);
        m.precipitation = get_i32(p + 12);
        m.target_precipitation = get_i32(p + 52);
        if (m.cloud_eighths < 0 || m.cloud_eighths > 8)
            return drop(out, "cloud cover out of range");
        // The three float groups match the encoder's offsets: 16..35, then 40..51, then 56..99.
        // Bytes 36..39 and the int32 at 52 lie between them.
        float* current[] = {&m.time_of_day, &m.visibility, &m.wind_direction, &m.wind_speed, &m.wave_height};
        for (int i = 0; i < 5; ++i)
            if (!get_f32(p + 16 + 4 * i, *current[i]))
                return drop(out, "not a finite number");
        float* rest[] = {&m.current_direction, &m.current_speed, &m.sea_level};
        for (int i = 0; i < 3; ++i)
            if (!get_f32(p + 40 + 4 * i, *rest[i]))
                return drop(out, "not a finite number");
        float* target[] = {&m.target_cloud_eighths, &m.target_cloud_value, &m.end_time_of_day,
                           &m.target_visibility, &m.target_wind_direction, &m.target_wind_speed,
                           &m.target_wave_height, &m.target_current_direction, &m.target_current_speed,
                           &m.target_sea_level, &m.day};
        for (int i = 0; i < 11; ++i)
            if (!get_f32(p + 56 + 4 * i, *target[i]))
                return drop(out, "not a finite number");
        break;
    }
    case netplay_kind::route: {
        auto& m = out.route;
        m.count = get_i32(p + 4);
        // At most 63 points may be in use, even though 64 slots travel.
        if (m.count < 0 || m.count > netplay_max_route_count)
            return drop(out, "route count out of range");
        // All 64 columns and rows must be finite, including the slots beyond count.
        if (!get_floats(p + 8, m.columns, netplay_route_points) || !get_floats(p + 264, m.rows, netplay_route_points))
            return drop(out, "not a finite number");
        // Flag bytes are copied as sent.
        std::memcpy(m.flags, p + 520, netplay_route_points);
        break;
    }
    case netplay_kind::boat_list: {
        auto& m = out.boat_list;
        m.count = get_i32(p + 4);
        if (m.count < 0 || m.count > netplay_list_boats)
            return drop(out, "boat count out of range");
        // Every one of the 24 slots is read. Only listed slots must be terminated; an unlisted
        // slot that is not terminated is blanked instead of failing the record.
        for (int i = 0; i < netplay_list_boats; ++i) {
            const bool listed = i < m.count;
            const bool terminated = get_text(p + 8 + netplay_name_size * i, netplay_name_size, m.names[i]);
            if (listed && !terminated)
                return drop(out, "unterminated text");
            if (!terminated)
                m.names[i][0] = 0;
            // A listed name that fails the word-name check does not drop the record; it only marks
            // the slot unusable.
            m.usable[i] = listed && plat::is_word_name(m.names[i], netplay_name_size - 1);
        }
        // Positions and headings must be finite in all 24 slots, listed or not.
        if (!get_floats(p + 968, m.east, netplay_list_boats) || !get_floats(p + 1064, m.north, netplay_list_boats) ||
            !get_floats(p + 1160, m.heading, netplay_list_boats))
            return drop(out, "not a finite number");
        break;
    }
    case netplay_kind::boat_change: {
        auto& m = out.boat_change;
        m.add = p[4];
        m.remove_index = get_i32(p + 5);
        // The flag must be 0 or 1. The name must be terminated in both cases, but it is checked as
        // a word name only when adding.
        if (m.add > 1)
            return drop(out, "bad add flag");
        if (!get_text(p + 9, netplay_name_size, m.name))
            return drop(out, "unterminated text");
        if (m.add && !plat::is_word_name(m.name, netplay_name_size - 1))
            return drop(out, "unsafe name");
        // remove_index is checked only for a removal, against the 0-based range 0..23.
        if (!m.add && (m.remove_index < 0 || m.remove_index >= netplay_list_boats))
            return drop(out, "boat index out of range");
        break;
    }
    case netplay_kind::boat_state: {
        auto& m = out.boat_state;
        m.boat_number = get_i32(p + 4);
        // Boat numbers are 1-based, so 1..24 is accepted. For example, 0 and 25 are dropped.
        if (m.boat_number < 1 || m.boat_number > netplay_list_boats)
            return drop(out, "boat number out of range");
        // The 21 words and the speed at offset 92 must be finite. Bytes 96..107 are not read.
        if (!get_floats(p + 8, m.words, netplay_state_words) ||
            !get_f32(p + netplay_boat_state_speed_offset, m.speed))
            return drop(out, "not a finite number");
        break;
    }
    }
    // kind is set only after every check has passed, so a nonzero kind always means a complete
    // record.
    out.kind = kind;
    return true;
}
