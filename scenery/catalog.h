#pragma once

// The start-up catalogues of sceneries and boats.

// Imports the elevation data of scenery folders that have no scenery
// configuration yet ("Importing Sceneries").
void prepare_sceneries();
// Builds the list of scenery folders ("Indexing Sceneries").
void list_sceneries();
// Builds the list of boat folders ("Indexing Boats").
void list_boats();
