#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A cruise is one file and a track file per boat ("<base>.pt<k>"). They
// change together: the new texts are first written whole under staged names
// ("<name>.new"), the tracks before the cruise, and then a list of the set
// ("<cruise>.set": the size and a hash of the cruise and of each track),
// which is the mark that the set is complete. Then the staged tracks are
// renamed into place, the tracks the new cruise no longer has are removed,
// the staged cruise is renamed and the list removed last. A stop at any
// moment leaves either the old cruise with its tracks or a listed set that
// finish_cruise_save completes; a staged file that no list names (a save
// cut off before its list, a file of an earlier version, a folder or a link
// under one of the save's names) is never promoted: it is removed when it
// is a fragment of the save's own, else set aside ("<name>.aside") with a
// line in the log. A file set aside replaces the one an earlier cut-off
// save left there, and goes once the cruise is saved whole; a folder is set
// aside under the first free "<name>.aside<n>" and stays.
//
// Everything that writes, reads or deletes a cruise holds the folder's lock
// (plat::folder_lock), so that copies of the program in one folder (network
// play on one machine) never mix their saves.

// Writes the cruise text and its tracks (track k is "<base>.pt<k>"; none
// when the cruise name has no base). False when a file could not be
// written: the old cruise and its tracks are then left as they were.
bool save_cruise_files(std::string_view path, std::string_view text, const std::vector<std::string>& tracks);

// Completes a save of path that was cut off after its list was written, or
// clears away what a save cut off before left. False only when a step was
// stopped (see cruise_save_stop) or the folder's lock could not be had.
bool finish_cruise_save(std::string_view path);

// A cruise as a load reads it, all under the folder's lock: its text and
// the text of each track it lists (in writing order; empty where a track
// file is missing). The tracks of a cruise stored by an earlier version
// (named from the cruise name cut at its first ".") are read when the
// cruise has none of its own.
struct cruise_read {
    std::string text;
    std::vector<std::optional<std::string>> tracks;
    bool legacy_tracks = false;
};
bool read_cruise_files(std::string_view path, cruise_read& out);

// Deletes a cruise: its file, every track file of its name and the staged
// files of a save of it. The tracks of an earlier version's naming go too
// when it has none of its own and no other cruise of the folder shares
// them. False when the cruise file is there and could not be removed.
bool delete_cruise(std::string_view path);

// The list of a staged set ("<cruise>.set"): the stamp of the cruise and of
// each of its tracks in writing order. A stamp is a text's size and a
// 64-bit FNV-1a hash of it.
struct cruise_set_list {
    std::string cruise;
    std::vector<std::string> tracks;  // at most cruise_max_states
};
std::string cruise_stamp(std::string_view data);
std::string format_cruise_set_list(const cruise_set_list& list);
// False for any text format_cruise_set_list does not write.
bool parse_cruise_set_list(std::string_view text, cruise_set_list& list);

// How long a save, a load or a deletion waits for another copy's (ms).
constexpr unsigned cruise_lock_wait_ms = 10000;

// Asked before each write, rename and removal of a save with a line that
// names the step; when it answers true the save stops there, as if the
// program had been killed (tests).
extern bool (*cruise_save_stop)(const std::string& step);
