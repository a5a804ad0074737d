// Radio triggers: places where a sound, music or a message comes up when the
// viewer passes with a heading and speed inside the record's windows.
#include <charconv>
#include <cmath>
#include <cstring>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/sound.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scenery/land.h"

namespace {

constexpr size_t radio_line_capacity = 260;  // characters of a number line that are read, with its end
constexpr size_t max_radio_file = 8u << 20;

// A cursor over the file's bytes.
struct radio_reader {
    std::string_view d;
    size_t at = 0;
    bool ended() const { return at >= d.size(); }
    // The number line: up to and including the first '\n'; the first 259
    // characters are kept, the rest of a longer line is skipped. Only a
    // line-end character is dropped (a last line without one keeps its
    // last character).
    std::string_view number_line() {
        size_t start = at;
        size_t end = d.find('\n', at);
        size_t stop = end == std::string_view::npos ? d.size() : end;
        at = end == std::string_view::npos ? d.size() : end + 1;
        return d.substr(start, std::min(stop - start, radio_line_capacity - 1));
    }
    // The text line: up to the first character below 32 (dropped); when
    // that was not '\n', the rest of the line up to and including the
    // next '\n' is skipped.
    std::string_view text_line() {
        size_t start = at;
        while (at < d.size() && static_cast<unsigned char>(d[at]) >= 32)
            ++at;
        std::string_view text = d.substr(start, at - start);
        if (at < d.size()) {
            char c = d[at++];
            if (c != '\n') {
                size_t end = d.find('\n', at);
                at = end == std::string_view::npos ? d.size() : end + 1;
            }
        }
        return text;
    }
};

// Scans up to n floats as "%f %f ..." would in the "C" locale: stops at the
// first value that does not scan, leaving the rest as they were.
void scan_floats(std::string_view line, float* out, int n) {
    const char* p = line.data();
    const char* end = p + line.size();
    for (int k = 0; k < n; ++k) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f'))
            ++p;
        bool plus = p < end && *p == '+';
        if (plus)
            ++p;
        float v = 0.0f;
        auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc() || (plus && p < end && *p == '-'))
            return;
        out[k] = v;
        p = r.ptr;
    }
}

}  // namespace

void land::parse_radio(std::string_view text) {
    radio.clear();
    radio_reader in{text};
    bool told = false;
    while (!in.ended()) {
        std::string_view numbers = in.number_line();
        std::string_view words = in.text_line();
        if (radio_count() >= max_radio_records) {
            if (!told)
                log_printf("radio.txt: records past %d are ignored", max_radio_records);
            told = true;
            continue;
        }
        radio_record& r = radio.emplace_back();
        scan_floats(numbers, r.values, radio_value_count);
        plat::copy_bounded(r.text, words);
    }
    while (!radio.empty() && radio.back().text[0] == '\0')
        radio.pop_back();
}

void land::load_radio() {
    radio.clear();
    if (current_scenery[0] == '\0')
        return;
    std::string path = "scenery\\";
    path += current_scenery;
    path += "\\radio.txt";
    std::string data;
    if (!plat::read_file(path, data, max_radio_file))
        return;
    parse_radio(data);
}

int32_t land::run_radio(const radio_viewer& v, std::vector<int32_t>* fired) {
    float smallest = 1000000.0f;
    int32_t n = 0;
    for (int32_t k = 0; k < radio_count(); ++k) {
        radio_record& r = radio[static_cast<size_t>(k)];
        const float* p = r.values;
        const float a = v.chart_y + p[rv_north], b = p[rv_east] - v.longitude;
        const float distance = std::sqrt(a * a + b * b) * metres_per_degree;
        if (!(p[rv_radius] > distance))
            continue;
        if (!(p[rv_heading_low] < v.heading && v.heading < p[rv_heading_high]))
            continue;
        if (!(p[rv_speed_low] < v.speed && v.speed < p[rv_speed_high]))
            continue;
        if (!(smallest > p[rv_radius]))
            continue;
        smallest = p[rv_radius];
        if (!(v.tick > r.next_time))
            continue;

        char file[radio_text_capacity + 64];
        if (std::strstr(r.text, ".wav")) {
            // Without sound the record still waits its repeat time.
            plat::copy_bounded(file, r.text);
            if (!v.sound)
                ;
            else if (!plat::is_content_path(file))
                log_printf("radio.txt: refused sound file name \"%s\"", r.text);
            else if (find_sound_file(file))
                sound_play_file(file);
        } else if (std::strstr(r.text, ".mid")) {
            plat::copy_bounded(file, r.text);
            if (!v.music)
                ;
            else if (!plat::is_content_path(file))
                log_printf("radio.txt: refused music file name \"%s\"", r.text);
            else if (find_sound_file(file))
                music_play(file);
        } else {
            // The status line shows the message (the message log and speech
            // take it from the shared message text once it exists).
            plat::copy_bounded(status_text, r.text);
            log_printf("%s", r.text);
        }
        const double repeat = std::trunc(static_cast<double>(p[rv_repeat]) * 1000.0);
        const double next = static_cast<double>(v.tick) + (repeat > 0.0 ? std::min(repeat, 4.0e9) : std::max(repeat, -4.0e9));
        r.next_time = next <= 0.0 ? 0u : next >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(next);
        if (fired)
            fired->push_back(k);
        ++n;
    }
    return n;
}

void land::run_radio() {
    radio_viewer v;
    v.longitude = get_camera_chart_x();
    v.chart_y = get_camera_chart_y();
    v.speed = get_own_speed_or_camera() * 1.945f;
    v.heading = get_view_heading() * 57.29578f;
    if (v.heading < 0.0f)
        v.heading += 360.0f;
    v.tick = tick_ms;
    v.sound = sound_ready != 0;
    v.music = v.sound && options.play_music;
    run_radio(v);
}
