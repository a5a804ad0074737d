#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An object group's definition file "p%03d.def": blank-separated tokens,
//   N, then N object records "name a b c s p5 p6 p7",
//   E, then E event records: a keyword, and one word after "Music" (not
//   "RMusic"), "Sound", "AddAnimal" and "DelAnimal" (keywords by substring,
//   in that order, as the land runs them).
// Words are kept to 63 characters; counts are whole numbers 0..2^20; numbers
// must be finite. A file may end after its objects (no events).
constexpr size_t group_word_capacity = 64;
constexpr int64_t max_group_count = 1 << 20;

struct group_object {
    char name[group_word_capacity] = {};
    float values[7] = {};  // a, b, c, s, p5, p6, p7
};
struct group_event {
    char keyword[group_word_capacity] = {};
    char word[group_word_capacity] = {};  // empty for keywords without one
};

// The object records. False (error says why) at a bad count or the first
// incomplete record; the records before it are in out.
bool parse_group_objects(std::string_view text, std::vector<group_object>& out, std::string& error);
// The event records after the objects. False (error says why) when the
// objects or an event record are incomplete or the count is bad; the
// records before it are in out. A file that ends after its objects is true
// with no events.
bool parse_group_events(std::string_view text, std::vector<group_event>& out, std::string& error);
// Whether the event keyword reads a word after it.
bool group_event_takes_word(std::string_view keyword);
