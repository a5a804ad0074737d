#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "scenery/elevation.h"

// The start-up catalogues of sceneries and boats, the import of elevation
// grids into scenery folders, and the overview picture of a scenery.

class land;

constexpr int catalogue_capacity = 1024;
constexpr size_t catalogue_name_capacity = 40;

// One scenery folder with its geographic extent. "Latitudes" here are chart
// y values (positive to the south), as the land keeps them.
struct scenery_entry {
    char name[catalogue_name_capacity] = {};
    float deg_per_column = 0.0f;
    float deg_per_row = 0.0f;
    float east_coord = 0.0f;
    float south_coord = 0.0f;
    int32_t first_column = 0;
    int32_t first_row = 0;
    int32_t end_column = 1024;
    int32_t end_row = 1024;
    float west_bound = 0.0f;
    float east_bound = 0.0f;
    float upper_bound = 0.0f;
    float lower_bound = 0.0f;

    // Computes the four bounds from the geometry and the extent.
    void compute_bounds();
    // Strictly inside: west < longitude < east and lower < -latitude < upper.
    bool contains(float longitude, float latitude) const;
};

// The cosine of a scenery's mid latitude (degrees) that widens its columns
// in degrees: at least 0.1, so that a scenery near a pole keeps columns of
// at most ten rows' width in degrees. The catalogue, the land's geometry
// and the radio distances use this one rule.
float column_cosine(float mid_latitude_degrees);

extern scenery_entry scenery_catalogue[catalogue_capacity];
extern int32_t scenery_catalogue_count;

// The index of the first entry of that name (case-sensitive), or -1.
int32_t find_scenery_entry(std::string_view name);

enum boat_kind_flag : int32_t {
    boat_has_sails = 1,
    boat_has_engine = 2,
    boat_has_elevator = 4,
    boat_can_fly = 8,
};

struct boat_entry {
    char name[catalogue_name_capacity] = {};
    int32_t kind_flags = 0;
    float length = 0.0f;
    float mass = 0.0f;
    float motor_power = 0.0f;
};

extern boat_entry boat_catalogue[catalogue_capacity];
extern int32_t boat_catalogue_count;

// Pairs of a boat.cfg the catalogue reads at most.
constexpr int boat_summary_pairs = 150;
// Reads the summary of a boat.cfg text into entry (name untouched).
void summarise_boat_config(std::string_view text, boat_entry& entry);

// Imports the elevation data of scenery folders that have no scenery
// configuration yet ("Importing Sceneries").
void prepare_sceneries();
// The same with a given land as the work area.
void prepare_sceneries(land& work);
// Builds the list of scenery folders ("Indexing Sceneries").
void list_sceneries();
// Builds the list of boat folders ("Indexing Boats").
void list_boats();

// Reads an elevation header (.hdr) and its int16 grid (.bin) into the land:
// geometry and resampled heights. False, logged, and the land untouched when
// the header or the grid cannot be read or does not fit.
bool read_elevation_header(const char* bin_path, const char* hdr_path, land& l);
// Writes map.bmp and then scenery.cfg from the land's heights and geometry.
// When map.bmp cannot be written neither file is.
bool write_elevation_config(const char* map_path, const char* config_path, const land& l);

// Size of a 1024 x 1024 8-bit BMP with a full palette.
constexpr uint32_t map_bmp_pixel_offset = 1078;
constexpr uint32_t map_bmp_file_size = 1049654;
// The generated map.bmp and simple.bmp of a land's heights, as file bytes.
std::string encode_map_bmp(const land& l);
std::string encode_simple_bmp(const land& l);
// Writes "scenery\<current scenery>\simple.bmp" when a scenery is loaded.
bool write_simple_map(const land& l);
