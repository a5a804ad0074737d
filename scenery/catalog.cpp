#include "scenery/catalog.h"

// The catalogues are filled from the "scenery\" and "boats\" folders once
// the land and boat loaders exist; until then they stay empty.
void prepare_sceneries() {}
void list_sceneries() {}
void list_boats() {}
