#pragma once
// Export of a project as the simulator's scenery object list ("objects.txt"):
// one line per placed object, a staggered grid of objects over every area,
// and every road cut into straight pieces and, unless simple roads are
// asked for, circular arcs at its corners.
#include <string>
#include <vector>

#include "tools/landforge/fill.h"
#include "tools/landforge/project.h"

namespace landforge {

struct export_result {
    std::string text;  // the whole file, CR LF lines
    // Point rows whose line carries a word the simulator cannot read back as
    // a name (empty, holding a blank, over 31 characters, or starting with a
    // character below 'A', which makes the line a comment).
    std::vector<int> unreadable_rows;
};

// The export of the tables in the frame `f` of a picture of pic_width x
// pic_height map units. False (nothing made) when the frame spans no
// latitude, so that map units have no length in metres. `fill` is the grid
// the area export rasterises into; it keeps the last area.
bool export_objects_text(const project_tables& t, const geo_frame& f, float pic_width, float pic_height,
                         bool simple_roads, fill_grid& fill, export_result& out);

// Whether the simulator's object list reads `word` back as a name.
bool readable_object_word(const std::string& word);

}  // namespace landforge
