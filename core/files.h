#pragma once

// Deletes every file of the working directory that matches the pattern
// (wildcards * and ?). Returns the number deleted.
int delete_files(const char* pattern);

// The track files of the last cruise, deleted at exit and when the scene is
// saved as the last cruise and reset. Only these: the track files of cruises
// the user saved ("<name>.pt<k>") stay.
constexpr const char* last_cruise_track_files = "# Last Cruise.pt*";
