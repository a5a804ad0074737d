#pragma once
#include <string>
#include <string_view>
#include <vector>

// A cruise is one file and a track file per boat ("<base>.pt<k>"). They
// change together: the new texts are first written whole under staged names
// ("<name>.new"), the tracks before the cruise; the staged cruise is the
// mark that the set is complete. Then the staged tracks are renamed into
// place, the tracks the new cruise no longer has are removed and the staged
// cruise is renamed last. A stop at any moment leaves either the old cruise
// with its tracks or a staged set that finish_cruise_save completes, so
// whoever reads a cruise first finishes (or drops) a save that was cut off.

// Writes the cruise text and its tracks (track k is "<base>.pt<k>"; none
// when the cruise name has no base). False when a file could not be
// written: the old cruise and its tracks are then left as they were.
bool save_cruise_files(std::string_view path, std::string_view text, const std::vector<std::string>& tracks);

// Completes a save of path that was cut off after its staged cruise was
// written, or removes the staged files of one cut off before. False only
// when a step was stopped (see cruise_save_stop).
bool finish_cruise_save(std::string_view path);

// Asked before each write, rename and removal of a save with a line that
// names the step; when it answers true the save stops there, as if the
// program had been killed (tests).
extern bool (*cruise_save_stop)(const std::string& step);
