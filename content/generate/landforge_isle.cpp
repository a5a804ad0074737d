// The scenery editor's starter project for "Isle": scenery/Isle/points.txt
// in the editor's points file layout, holding the harbour's objects (the
// buoy, the lighthouse, two markers, a light on the hillside and the pier)
// as object points with their records. The same description makes the
// simulator's object list (isle_harbour.cpp), so that exporting this
// project gives back the shipped objects.txt.
#include <string>

#include "generators.h"
#include "isle_harbour.h"

bool generate_landforge_isle(const std::string& root) {
    return write_text(root + "/scenery/Isle/points.txt", landforge::format_points_file(isle_harbour_project()));
}
