#pragma once
#include <string>

#include "tools/landforge/project.h"

// Isle's harbour objects, described once: the scenery editor's starter
// project (scenery/Isle/points.txt) holds them as object points with their
// records, and the simulator's object list (scenery/Isle/objects.txt) is the
// text the editor exports from that project, so that a first export of the
// starter project gives back the shipped list.

// The starter project: one object point per harbour object, linked to its
// own record (name and the five values c s p5 p6 p7).
landforge::project_tables isle_harbour_project();

// The editor's export of the project in Isle's frame (100 m cells, column 0
// at 5 degrees east, row 1023 at 43.5 degrees north) on the 1024 x 1024 map
// picture: the header, the objects, and the empty polygon and road parts.
std::string isle_harbour_objects_text();
