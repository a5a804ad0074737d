#include "scenery/object_list.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/log.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scenery/land.h"

int32_t listed_object_count = 0;
char listed_object_names[max_listed_objects][listed_name_capacity];
float listed_object_values[max_listed_objects][listed_value_count];
int32_t listed_object_depth = 0;

void clear_listed_objects() {
    listed_object_count = 0;
    listed_object_depth = 0;
    std::memset(listed_object_names, 0, sizeof listed_object_names);
    std::memset(listed_object_values, 0, sizeof listed_object_values);
}

namespace {

// A list file holds at most 10,240 lines of 256 characters worth reading;
// anything far larger is not an object list.
constexpr size_t max_list_file = 16u << 20;

// The conversion rule of a nested record, chosen by the first of these
// substrings that its name contains.
enum class nested_rule { height_only, array, light, strip, model };

nested_rule rule_for(const char* name) {
    struct entry {
        const char* key;
        nested_rule rule;
    };
    static constexpr entry order[] = {
        {"Sphere", nested_rule::height_only}, {"Blink", nested_rule::model},   {"Beam", nested_rule::height_only},
        {"Array", nested_rule::array},        {"Light", nested_rule::light},   {"Thermal", nested_rule::height_only},
        {"Smoke", nested_rule::height_only},  {"Road", nested_rule::strip},    {"Patch", nested_rule::strip},
    };
    for (const entry& e : order)
        if (std::strstr(name, e.key))
            return e.rule;
    return nested_rule::model;
}

struct list_reader {
    land& l;
    std::string path;

    // One line of the list: a comment, or a record read into slot [count].
    // False when the record is to be skipped (logged).
    bool read_record(std::string_view line, int line_number, float* v) {
        plat::token_reader tokens(line, 1024);
        std::string tok;
        if (!tokens.next(tok))
            return false;
        if (tok.size() >= static_cast<size_t>(listed_name_capacity)) {
            log_printf("%s, line %d: object name longer than %d characters, record skipped\n", path.c_str(), line_number,
                       listed_name_capacity - 1);
            return false;
        }
        plat::copy_bounded(listed_object_names[listed_object_count], tok);
        float raw[7];
        for (float& x : raw) {
            if (!tokens.next(tok) || !plat::parse_f32(tok, x) || !std::isfinite(x)) {
                log_printf("%s, line %d: record \"%s\" needs seven numbers, skipped\n", path.c_str(), line_number,
                           listed_object_names[listed_object_count]);
                return false;
            }
        }
        for (int k = 0; k < 7; ++k)
            v[k] = raw[k];
        v[lv_spare] = 0.0f;
        return true;
    }

    // Converts the raw record in v (east, north, c, s, p5, p6, p7) to grid
    // terms; parent is null at the top level.
    void convert(const char* name, float* v, const float* parent) const {
        const float east = v[0], north = v[1];
        if (!parent) {
            v[lv_column] = (east - l.east_coord) / l.deg_per_column;
            v[lv_row] = (north + l.south_coord) / l.deg_per_row + 1023.0f;
            v[lv_c] = v[lv_c] / l.land_size;
            return;
        }
        const float u = east / l.deg_per_column * parent[lv_p5];
        const float w = north / l.deg_per_row * parent[lv_p7];
        const float a = parent[lv_s];
        const float ca = std::cos(a), sa = std::sin(a);
        v[lv_column] = ca * u - sa * w + parent[lv_column];
        v[lv_row] = sa * u + ca * w + parent[lv_row];
        v[lv_c] = v[lv_c] / l.land_size;
        switch (rule_for(name)) {
        case nested_rule::height_only:
            v[lv_c] = v[lv_c] * parent[lv_p6] + parent[lv_c];
            break;
        case nested_rule::array:
            v[lv_c] = v[lv_c] * parent[lv_p6] + parent[lv_c];
            v[lv_p5] *= parent[lv_p5];
            v[lv_p6] *= parent[lv_p6];
            v[lv_p7] *= parent[lv_p7];
            break;
        case nested_rule::light:
            v[lv_c] = v[lv_c] * parent[lv_p6] + parent[lv_c];
            v[lv_s] *= parent[lv_p5];
            break;
        case nested_rule::strip:
            v[lv_p5] += a;
            v[lv_c] *= parent[lv_p5];
            v[lv_s] *= parent[lv_p6];
            v[lv_p7] *= parent[lv_p7];
            break;
        case nested_rule::model:
            v[lv_c] = v[lv_c] * parent[lv_p6] + parent[lv_c];
            v[lv_s] -= a;
            v[lv_p5] *= parent[lv_p5];
            v[lv_p6] *= parent[lv_p6];
            v[lv_p7] *= parent[lv_p7];
            break;
        }
    }

    // Counts the record in slot [count] and marks its cell; a cell holding
    // 255 or more records stays at 255.
    void keep(const float* v) {
        const float column = v[lv_column], row = v[lv_row];
        if (column >= 0.0f && column < static_cast<float>(land_grid_size) && row >= 0.0f &&
            row < static_cast<float>(land_grid_size)) {
            const size_t cell = static_cast<size_t>(row) * land_grid_size + static_cast<size_t>(column);
            uint8_t& mark = l.mark_grid[cell];
            if (mark < 255)
                ++mark;
        }
        ++listed_object_count;
    }
};

void read_list(land& l, const std::string& path, const float* parent);

void read_text(land& l, const std::string& path, std::string_view text, const float* parent) {
    list_reader r{l, path};
    size_t pos = 0;
    int line_number = 0;
    while (pos < text.size() && listed_object_count < max_listed_objects) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        if (line.size() > static_cast<size_t>(max_list_line))
            line = line.substr(0, max_list_line);  // the rest of the line is not read
        size_t first = line.find_first_not_of(" \t\r\v\f");
        if (first == std::string_view::npos)
            continue;
        // Digits, punctuation, "//" and other characters below 'A' start a
        // comment line.
        if (static_cast<unsigned char>(line[first]) < 'A')
            continue;
        float* v = listed_object_values[listed_object_count];
        if (!r.read_record(line, line_number, v)) {
            std::memset(listed_object_names[listed_object_count], 0, listed_name_capacity);
            std::memset(v, 0, sizeof(float) * listed_value_count);
            continue;
        }
        const char* name = listed_object_names[listed_object_count];
        r.convert(name, v, parent);
        if (!std::strstr(name, ".txt")) {
            r.keep(v);
            continue;
        }
        if (listed_object_depth >= max_list_depth) {
            // Nested too deep: the record itself is kept.
            r.keep(v);
            continue;
        }
        // The nested list's records reuse this slot: the parent's values are
        // copied before the first child overwrites them.
        float parent_copy[listed_value_count];
        std::memcpy(parent_copy, v, sizeof parent_copy);
        char list_name[listed_name_capacity];
        plat::copy_bounded(list_name, name);
        std::memset(listed_object_names[listed_object_count], 0, listed_name_capacity);
        std::memset(v, 0, sizeof(float) * listed_value_count);
        if (!plat::is_safe_name(list_name)) {
            log_printf("%s, line %d: list name \"%s\" is not a plain file name, skipped\n", path.c_str(), line_number,
                       list_name);
            continue;
        }
        ++listed_object_depth;
        read_list(l, std::string("scenery\\") + current_scenery + '\\' + list_name, parent_copy);
        --listed_object_depth;
    }
}

void read_list(land& l, const std::string& path, const float* parent) {
    std::string text;
    if (!plat::read_file(path, text, max_list_file)) {
        if (parent)
            log_printf("Object list %s not found\n", path.c_str());
        return;
    }
    read_text(l, path, text, parent);
}

}  // namespace

void land::load_objects_list(const char* name) {
    if (!name) {
        clear_listed_objects();
        if (current_scenery[0] == '\0')
            return;
        read_list(*this, std::string("scenery\\") + current_scenery + "\\objects.txt", nullptr);
        return;
    }
    // A nested list of the record in slot [count] (the one just read).
    if (listed_object_count >= max_listed_objects || !plat::is_safe_name(name))
        return;
    float parent[listed_value_count];
    std::memcpy(parent, listed_object_values[listed_object_count], sizeof parent);
    if (listed_object_depth >= max_list_depth)
        return;
    ++listed_object_depth;
    read_list(*this, std::string("scenery\\") + current_scenery + '\\' + name, parent);
    --listed_object_depth;
}
