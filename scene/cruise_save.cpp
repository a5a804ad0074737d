#include "scene/cruise_save.h"

#include "core/log.h"
#include "platform/files.h"
#include "scene/cruise_file.h"

bool (*cruise_save_stop)(const std::string& step) = nullptr;

namespace {

constexpr const char* staged_suffix = ".new";

bool stopped(const std::string& step) { return cruise_save_stop && cruise_save_stop(step); }

std::string staged(std::string_view name) { return std::string(name) + staged_suffix; }

// Removes a file if it is there; false when the step was stopped.
bool remove_step(const std::string& name) {
    if (!plat::file_exists(name))
        return true;
    if (stopped("unlink " + name))
        return false;
    plat::delete_file(name);
    return true;
}

// Removes the staged files of a save that never reached its mark (and
// the temporary files of a write that was cut off).
bool drop_staged(std::string_view path, const std::string& base) {
    if (!remove_step(staged(path) + ".tmp"))
        return false;
    if (base.empty())
        return true;
    for (int k = 0; k < cruise_max_states; ++k) {
        const std::string track = staged(cruise_track_file(base, k));
        if (!remove_step(track) || !remove_step(track + ".tmp"))
            return false;
    }
    return true;
}

// The boats (and so the tracks) a cruise text lists: the own boat when
// written and the others of item 28, within the table.
int tracks_of(std::string_view text) {
    const cruise_file c = parse_cruise(text);
    const int64_t n = (c.own_boat_written ? 1 : 0) + c.boats_listed;
    return static_cast<int>(n < 0 ? 0 : (n > cruise_max_states ? cruise_max_states : n));
}

}  // namespace

bool finish_cruise_save(std::string_view path) {
    const std::string base = cruise_track_base(path);
    const std::string mark = staged(path);
    if (!plat::file_exists(mark))
        return drop_staged(path, base);
    std::string text;
    if (!plat::read_file(mark, text, cruise_max_file_bytes)) {
        // A mark that cannot be read is no complete save.
        log_printf("Cannot read the saved cruise %s; the old one is kept", mark.c_str());
        return remove_step(mark) && drop_staged(path, base);
    }
    if (!base.empty()) {
        const int count = tracks_of(text);
        for (int k = 0; k < cruise_max_states; ++k) {
            const std::string track = cruise_track_file(base, k);
            const std::string from = staged(track);
            if (k < count && plat::file_exists(from)) {
                if (stopped("rename " + from))
                    return false;
                if (!plat::rename_file(from, track))
                    log_printf("Cannot rename %s", from.c_str());
            } else if (k >= count) {
                if (!remove_step(track) || !remove_step(from))
                    return false;
            }
        }
    }
    if (stopped("rename " + mark))
        return false;
    if (!plat::rename_file(mark, path)) {
        log_printf("Cannot rename %s", mark.c_str());
        return false;
    }
    return true;
}

bool save_cruise_files(std::string_view path, std::string_view text, const std::vector<std::string>& tracks) {
    // A save cut off before is finished (or dropped) first.
    if (!finish_cruise_save(path))
        return false;
    const std::string base = cruise_track_base(path);
    bool ok = true;
    if (!base.empty())
        for (size_t k = 0; ok && k < tracks.size() && k < static_cast<size_t>(cruise_max_states); ++k) {
            const std::string name = staged(cruise_track_file(base, static_cast<int>(k)));
            if (stopped("write " + name))
                return false;
            ok = plat::write_file_atomic(name, tracks[k]);
            if (!ok)
                log_printf("Failed to write %s", name.c_str());
        }
    // The staged cruise last: with it the set is complete.
    if (ok) {
        if (stopped("write " + staged(path)))
            return false;
        ok = plat::write_file_atomic(staged(path), text);
    }
    if (!ok) {
        drop_staged(path, base);
        return false;
    }
    return finish_cruise_save(path);
}
