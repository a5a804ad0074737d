// Radio triggers: places where a sound, music or a message comes up when the
// viewer passes with a heading and speed inside the record's windows.
#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/sound.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scenery/land.h"
#include "scenery/land_access.h"
#include "state/program_state.h"
#include "state/world_link.h"

namespace {
constexpr size_t max_radio_file = 8u << 20;
}  // namespace

void land::parse_radio(std::string_view text) {
    if (parse_radio_file(text, radio) > 0)
        log_printf("radio.txt: records past %d are ignored", max_radio_records);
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
        // A degree of longitude counts as much as a degree of latitude (no
        // cosine): the zones of the radio.txt files written so far are
        // measured so. On the ground a zone therefore reaches its radius
        // north and south, and radius x cos(latitude) east and west.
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
            // The status line shows the message for 5 s, logs and speaks it.
            plat::copy_bounded(message_text, r.text);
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
