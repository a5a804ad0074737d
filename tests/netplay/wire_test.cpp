/*
 * Tests the netplay wire codec: the fixed size of each message kind, the byte offsets of encoded
 * fields, round trips, and the rejection of malformed records. The helpers read and write
 * little-endian 32-bit values at byte offsets, so a test can check or corrupt one field of an
 * encoded buffer. encode fills a buffer of the largest message size with 0xCD and trims it to the
 * length the encoder returns. Any byte the encoder leaves unwritten therefore shows up as 0xCD
 * rather than as zero. On rejection, netplay_decoded is left with kind 0 and a non-empty why.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "netplay/netplay_wire.h"

namespace {

int32_t i32_at(const std::vector<uint8_t>& b, size_t o) {
    // The top byte is cast to uint32_t before the shift by 24, so a byte of 0x80 or more does not
    // shift into int's sign bit. Bytes FE FF FF FF read as -2.
    return static_cast<int32_t>(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24);
}
float f32_at(const std::vector<uint8_t>& b, size_t o) {
    // memcpy reinterprets the bits without breaking aliasing rules.
    const uint32_t u = static_cast<uint32_t>(i32_at(b, o));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
void put_f32(std::vector<uint8_t>& b, size_t o, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i)
        b[o + i] = static_cast<uint8_t>(u >> (8 * i));
}
void put_i32(std::vector<uint8_t>& b, size_t o, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[o + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

template <class M>
std::vector<uint8_t> encode(const M& m) {
    std::vector<uint8_t> b(netplay_max_message_size, 0xCD);
    b.resize(netplay_encode(m, b.data()));
    return b;
}

TEST(NetplayWire, SizesOfTheSevenKinds) {
    // Indexed by kind minus 10. Kinds 9 and 17, just outside the range, report size 0.
    const size_t sizes[] = {132, 52, 100, 584, 1256, 49, 108};
    for (int k = 10; k <= 16; ++k)
        EXPECT_EQ(netplay_message_size(k), sizes[k - 10]) << k;
    EXPECT_EQ(netplay_message_size(9), 0u);
    EXPECT_EQ(netplay_message_size(17), 0u);
}

TEST(NetplayWire, GoldenBytesOfChatSceneryAndBoatChange) {
    netplay_msg_chat c;
    std::strcpy(c.text, "Hi");
    auto b = encode(c);
    ASSERT_EQ(b.size(), 132u);
    // The kind goes first as four little-endian bytes, then the text. The zero check on the rest
    // shows the encoder zero-fills the unused text.
    const std::vector<uint8_t> head = {10, 0, 0, 0, 'H', 'i', 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));
    for (size_t i = 7; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;

    netplay_msg_scenery s;
    std::strcpy(s.name, "Isle");
    // Stored low byte first, so b[44] is 4 and b[47] is 1. With the column at 44, the name field
    // runs from byte 4 up to byte 43.
    s.center_column = 0x01020304;
    s.center_row = -2;
    b = encode(s);
    ASSERT_EQ(b.size(), 52u);
    EXPECT_EQ(i32_at(b, 0), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[4])), "Isle");
    EXPECT_EQ(b[44], 4);
    EXPECT_EQ(b[47], 1);
    EXPECT_EQ(i32_at(b, 48), -2);

    netplay_msg_boat_change ch;
    ch.add = 1;
    ch.remove_index = 0x0A0B0C0D;
    std::strcpy(ch.name, "Demo");
    b = encode(ch);
    // The add flag is one byte at 4, so remove_index sits unaligned at bytes 5 to 8 and the name
    // starts at 9.
    const std::vector<uint8_t> golden = {15, 0, 0, 0, 1, 0x0D, 0x0C, 0x0B, 0x0A, 'D', 'e', 'm', 'o'};
    ASSERT_EQ(b.size(), 49u);
    EXPECT_TRUE(std::equal(golden.begin(), golden.end(), b.begin()));
    for (size_t i = golden.size(); i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;
}

TEST(NetplayWire, GoldenOffsetsOfWeatherRouteListAndState) {
    netplay_msg_weather w;
    w.cloud_eighths = 5;
    w.cloud_value = 7;
    w.precipitation = 9;
    w.time_of_day = 13.5f;
    w.wave_height = 1.25f;
    w.current_direction = 0.5f;
    w.sea_level = -0.75f;
    w.target_precipitation = 2;
    w.target_cloud_eighths = 3;
    w.end_time_of_day = 18;
    w.target_sea_level = 0.25f;
    w.day = 42;
    // The fields set as whole numbers at offsets 56, 64 and 96 are checked as floats (3.0f, 18.0f,
    // 42.0f), so the encoder writes them as floats. Offset 36 holds a field left unset here, which
    // reads 0.
    auto b = encode(w);
    ASSERT_EQ(b.size(), 100u);
    EXPECT_EQ(i32_at(b, 0), 12);
    EXPECT_EQ(i32_at(b, 4), 5);
    EXPECT_EQ(i32_at(b, 8), 7);
    EXPECT_EQ(i32_at(b, 12), 9);
    EXPECT_EQ(f32_at(b, 16), 13.5f);
    EXPECT_EQ(f32_at(b, 32), 1.25f);
    EXPECT_EQ(i32_at(b, 36), 0);
    EXPECT_EQ(f32_at(b, 40), 0.5f);
    EXPECT_EQ(f32_at(b, 48), -0.75f);
    EXPECT_EQ(i32_at(b, 52), 2);
    EXPECT_EQ(f32_at(b, 56), 3.0f);
    EXPECT_EQ(f32_at(b, 64), 18.0f);
    EXPECT_EQ(f32_at(b, 92), 0.25f);
    EXPECT_EQ(f32_at(b, 96), 42.0f);

    netplay_msg_route r;
    r.count = 3;
    r.columns[0] = 1.5f;
    r.rows[63] = 2.5f;
    r.flags[63] = 7;
    // The columns are 64 floats from byte 8, so the rows start at 8 + 256 = 264. The flags are
    // single bytes from 520, which puts flags[63] at the last byte, 583.
    b = encode(r);
    ASSERT_EQ(b.size(), 584u);
    EXPECT_EQ(i32_at(b, 4), 3);
    EXPECT_EQ(f32_at(b, 8), 1.5f);
    EXPECT_EQ(f32_at(b, 264 + 63 * 4), 2.5f);
    EXPECT_EQ(b[583], 7);

    netplay_msg_boat_list l;
    l.count = 2;
    std::strcpy(l.names[1], "Demo");
    l.east[1] = 10;
    l.north[1] = -20;
    l.heading[23] = 3;
    // The names are 40 bytes each from byte 8, so names[1] is at 48. The 24 names end at 968,
    // where east starts, so east[1] is at 972. North starts at 1064, so north[1] is at 1068.
    // Heading starts at 1160, so heading[23] is at 1252.
    b = encode(l);
    ASSERT_EQ(b.size(), 1256u);
    EXPECT_EQ(i32_at(b, 4), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[48])), "Demo");
    EXPECT_EQ(f32_at(b, 972), 10.0f);
    EXPECT_EQ(f32_at(b, 1068), -20.0f);
    EXPECT_EQ(f32_at(b, 1252), 3.0f);

    netplay_msg_boat_state st;
    st.boat_number = 2;
    st.words[netplay_state::east] = 100;
    st.words[netplay_state::state_bits] = 2048;
    st.words[netplay_state::tow] = 1;
    // The state words are floats from byte 8: east at 8, state_bits at 32 and tow at 88. Bytes 92
    // to 107 stay zero while speed is unset.
    b = encode(st);
    ASSERT_EQ(b.size(), 108u);
    EXPECT_EQ(i32_at(b, 0), 16);
    EXPECT_EQ(i32_at(b, 4), 2);
    EXPECT_EQ(f32_at(b, 8), 100.0f);
    EXPECT_EQ(f32_at(b, 32), 2048.0f);
    EXPECT_EQ(f32_at(b, 88), 1.0f);
    for (size_t i = 92; i < 108; ++i)
        EXPECT_EQ(b[i], 0);
    // The sender's speed in the first word behind the state words.
    st.speed = 5.25f;
    b = encode(st);
    EXPECT_EQ(f32_at(b, 92), 5.25f);
    for (size_t i = 96; i < 108; ++i)
        EXPECT_EQ(b[i], 0);
    netplay_decoded d;
    ASSERT_TRUE(netplay_decode(b.data(), b.size(), d));
    EXPECT_EQ(d.boat_state.speed, 5.25f);
    const float nan = std::nanf("");
    // The same record with a NaN speed is refused.
    std::memcpy(&b[92], &nan, 4);
    EXPECT_FALSE(netplay_decode(b.data(), b.size(), d));
}

TEST(NetplayWire, RoundTripKeepsEveryField) {
    netplay_msg_boat_list l;
    l.count = 24;
    for (int i = 0; i < 24; ++i) {
        std::snprintf(l.names[i], sizeof l.names[i], "Boat%d", i);
        l.east[i] = i * 1.5f;
        l.north[i] = -i * 2.0f;
        l.heading[i] = i * 0.1f;
    }
    auto b = encode(l);
    netplay_decoded d;
    ASSERT_TRUE(netplay_decode(b.data(), b.size(), d));
    ASSERT_EQ(d.kind, 14);
    EXPECT_EQ(d.boat_list.count, 24);
    for (int i = 0; i < 24; ++i) {
        EXPECT_STREQ(d.boat_list.names[i], l.names[i]);
        EXPECT_TRUE(d.boat_list.usable[i]);
        EXPECT_EQ(d.boat_list.north[i], l.north[i]);
    }
    netplay_msg_chat c;
    // 127 characters plus the terminator fill the 128-byte text field. Filling all 128 bytes is
    // the unterminated case below.
    std::memset(c.text, 'x', 127);
    b = encode(c);
    ASSERT_TRUE(netplay_decode(b.data(), b.size(), d));
    EXPECT_EQ(std::strlen(d.chat.text), 127u);
}

// Every malformed record is dropped.
TEST(NetplayWire, MalformedRecordsAreDropped) {
    netplay_msg_chat chat;
    std::strcpy(chat.text, "hello");
    const auto good_chat = encode(chat);
    netplay_msg_scenery sc;
    std::strcpy(sc.name, "Isle");
    const auto good_scenery = encode(sc);
    netplay_msg_boat_list list;
    list.count = 1;
    std::strcpy(list.names[0], "Demo");
    const auto good_list = encode(list);
    netplay_msg_route route;
    const auto good_route = encode(route);
    netplay_msg_weather weather;
    const auto good_weather = encode(weather);
    netplay_msg_boat_state state;
    state.boat_number = 1;
    const auto good_state = encode(state);
    netplay_msg_boat_change change;
    change.add = 1;
    std::strcpy(change.name, "Demo");
    const auto good_change = encode(change);

    struct bad_case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<bad_case> cases;
    // Each case below is a good record with one field broken, labelled for the failure message.
    cases.push_back({"empty", {}});
    cases.push_back({"three bytes", {10, 0, 0}});
    {
        auto b = good_chat;
        b.pop_back();
        cases.push_back({"short", b});
        b = good_chat;
        b.push_back(0);
        cases.push_back({"long", b});
        b = good_chat;
        put_i32(b, 0, 9);
        cases.push_back({"kind 9", b});
        b = good_chat;
        put_i32(b, 0, 17);
        cases.push_back({"kind 17", b});
        b = good_chat;
        // Overwrites all 128 text bytes, from 4 to 131, so the text has no terminator.
        std::memset(&b[4], 'a', 128);
        cases.push_back({"unterminated chat", b});
    }
    {
        auto b = good_list;
        put_i32(b, 4, 99);
        cases.push_back({"boat count 99", b});
        b = good_list;
        put_i32(b, 4, -1);
        cases.push_back({"boat count -1", b});
        b = good_list;
        // Offset 968 is east[0] and offset 8 is names[0], from the layout worked out above.
        put_f32(b, 968, std::numeric_limits<float>::quiet_NaN());
        cases.push_back({"NaN east", b});
        b = good_list;
        std::memset(&b[8], 'a', 40);
        cases.push_back({"unterminated boat name", b});
    }
    {
        auto b = good_route;
        // 64 is rejected even though the route has 64 slots. Offset 264 is rows[0].
        put_i32(b, 4, 64);
        cases.push_back({"route 64", b});
        b = good_route;
        put_f32(b, 264, std::numeric_limits<float>::infinity());
        cases.push_back({"infinite row", b});
    }
    {
        auto b = good_weather;
        put_f32(b, 28, std::numeric_limits<float>::quiet_NaN());
        cases.push_back({"NaN wind", b});
        b = good_weather;
        put_i32(b, 4, 9);
        cases.push_back({"nine eighths", b});
    }
    {
        auto b = good_scenery;
        // The copies include the terminator, so "../x" takes 5 bytes and "my isle" takes 8.
        std::memcpy(&b[4], "../x", 5);
        cases.push_back({"scenery ../x", b});
        // A name a cruise cannot hold as one word is no name for a peer
        // either: the decoder and the cruise writer make one check.
        b = good_scenery;
        std::memcpy(&b[4], "my isle", 8);
        cases.push_back({"scenery my isle", b});
        b = good_change;
        std::memcpy(&b[9], "My Boat", 8);
        cases.push_back({"boat My Boat", b});
        b = good_scenery;
        b[4] = 0;
        cases.push_back({"empty scenery", b});
        b = good_change;
        std::memcpy(&b[9], "a/b", 4);
        cases.push_back({"boat a/b", b});
        b = good_change;
        // An add byte of 0 asks for a removal, and index 24 is rejected. An add byte of 2 is
        // rejected too.
        b[4] = 0;
        put_i32(b, 5, 24);
        cases.push_back({"remove index 24", b});
        b = good_change;
        b[4] = 2;
        cases.push_back({"add flag 2", b});
        b = good_state;
        put_i32(b, 4, 0);
        cases.push_back({"boat number 0", b});
        b = good_state;
        put_f32(b, 40, std::numeric_limits<float>::quiet_NaN());
        cases.push_back({"NaN height", b});
    }
    // Every bad case must fail, leave kind at 0 and give a reason in why.
    for (const auto& c : cases) {
        netplay_decoded d;
        EXPECT_FALSE(netplay_decode(c.bytes.data(), c.bytes.size(), d)) << c.what;
        EXPECT_EQ(d.kind, 0) << c.what;
        EXPECT_STRNE(d.why, "") << c.what;
    }
    // The unbroken originals still decode, so each failure above comes from the one changed field.
    for (const auto* good : {&good_chat, &good_scenery, &good_list, &good_route, &good_weather, &good_state,
                             &good_change}) {
        netplay_decoded d;
        EXPECT_TRUE(netplay_decode(good->data(), good->size(), d));
    }
}

TEST(NetplayWire, AnUnsafeBoatListEntryIsOnlySkipped) {
    netplay_msg_boat_list l;
    l.count = 2;
    // A bad name only marks that entry unusable and the list still decodes. Slot 2, beyond the
    // count, is unusable too.
    std::strcpy(l.names[0], "../etc");
    std::strcpy(l.names[1], "Demo");
    auto b = encode(l);
    netplay_decoded d;
    ASSERT_TRUE(netplay_decode(b.data(), b.size(), d));
    EXPECT_FALSE(d.boat_list.usable[0]);
    EXPECT_TRUE(d.boat_list.usable[1]);
    EXPECT_FALSE(d.boat_list.usable[2]);
}

}  // namespace
