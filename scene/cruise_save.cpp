#include "scene/cruise_save.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_set>

#include "core/log.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scene/cruise_file.h"

bool (*cruise_save_stop)(const std::string& step) = nullptr;

namespace {

using plat::path_kind;

constexpr const char* set_heading = "qx cruise set 1";
// A list names at most the cruise and its tracks: a few hundred bytes.
constexpr size_t set_max_bytes = 4096;
// A track file: 1,024 points of two numbers.
constexpr size_t track_max_bytes = 1u << 20;

bool stopped(const std::string& step) { return cruise_save_stop && cruise_save_stop(step); }

std::string staged(std::string_view name) { return std::string(name) + ".new"; }
std::string set_list(std::string_view path) { return std::string(path) + ".set"; }
std::string temporary(std::string_view name) { return std::string(name) + ".tmp"; }

std::string folder_of(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The names in a folder, read once: a save looks up its many possible
// leftovers (a staged and a temporary name for each of 25 tracks) here
// rather than on the disk one by one.
struct folder_names {
    std::string folder;
    std::unordered_set<std::string> names;
    explicit folder_names(std::string_view path) : folder(folder_of(path)) {
        for (const plat::dir_entry& e : plat::list_directory(folder + "*"))
            names.insert(e.name);
    }
    bool has(const std::string& name) const {
        return name.size() > folder.size() && names.count(name.substr(folder.size())) != 0;
    }
};

// The stamp of a regular file (never one read through a link); empty when
// there is none.
std::string stamp_of(const std::string& name, size_t max_bytes) {
    if (plat::kind_of(name) != path_kind::file)
        return {};
    std::string data;
    if (!plat::read_file(name, data, max_bytes))
        return {};
    return cruise_stamp(data);
}

// The n-th name a thing in the way of a save is set aside under:
// "<name>.aside", "<name>.aside2", ...
std::string aside_name(const std::string& name, int n) {
    return name + ".aside" + (n > 1 ? std::to_string(n) : std::string());
}

bool plain_file(path_kind k) { return k == path_kind::file || k == path_kind::link; }

// Moves what stands under a name of the save out of its way. A file (or a
// link) goes to "<name>.aside", over the one an earlier cut-off save left
// there: the newest is kept, and a save of the cruise removes it once the
// cruise is saved whole. A folder is the user's: it goes to the first free
// name of "<name>.aside", "<name>.aside2", ... (there is always one). False
// when it could not be moved (or the step was stopped).
bool set_aside(const std::string& name, std::string_view path) {
    const bool plain = plain_file(plat::kind_of(name));
    const folder_names present(name);
    const std::string p(path);
    // Every name the folder does not hold is free: the search ends.
    for (int n = 1;; ++n) {
        const std::string to = aside_name(name, n);
        const path_kind there = present.has(to) ? plat::kind_of(to) : path_kind::none;
        if (there != path_kind::none && !(plain && plain_file(there)))
            continue;
        if (stopped("rename " + name))
            return false;
        if (!plat::rename_file(name, to))
            break;
        log_printf("%s was in the way of the save of %s; it is kept as %s", name.c_str(), p.c_str(), to.c_str());
        return true;
    }
    log_printf("%s is in the way of the save of %s and cannot be moved", name.c_str(), p.c_str());
    return false;
}

// The files set aside from the save's staged cruise and list: they stood
// for a save of the cruise that never completed, and the cruise has just
// been saved whole. Folders stay (they are the user's).
void remove_set_aside(const std::string& path) {
    const folder_names present(path);
    const std::string folder = folder_of(path);
    for (const std::string& staged_name : {staged(path), set_list(path)}) {
        const std::string prefix = staged_name.substr(folder.size()) + ".aside";
        for (const std::string& entry : present.names) {
            if (!entry.starts_with(prefix) ||
                entry.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
                continue;
            const std::string name = folder + entry;
            if (!plain_file(plat::kind_of(name)))
                continue;
            if (stopped("unlink " + name))
                return;
            if (plat::delete_file(name))
                log_printf("%s is removed: %s is saved whole", name.c_str(), path.c_str());
        }
    }
}

// Removes a file or a link if one is there; anything else under the name
// is set aside. False when the step was stopped or the name stays taken.
bool clear_name(const std::string& name, std::string_view path, const folder_names& present) {
    if (!present.has(name))
        return true;
    const path_kind k = plat::kind_of(name);
    if (k == path_kind::none)
        return true;
    if (k == path_kind::file || k == path_kind::link) {
        if (stopped("unlink " + name))
            return false;
        if (plat::delete_file(name))
            return true;
    }
    return set_aside(name, path);
}

// The staged names of a save of path: the cruise, its list and every track,
// each with the temporary name of its write.
struct save_names {
    std::string path, base;
    std::string cruise() const { return staged(path); }
    std::string list() const { return set_list(path); }
    std::string track(int k) const { return cruise_track_file(base, k); }
};

// Clears the names of a save that never reached its list: the fragments of
// its own writes go, a staged cruise (it may be a whole cruise of an earlier
// version, or a folder) is set aside. False when a step was stopped or a
// name stays taken.
bool clear_staged(const save_names& n, const folder_names& present) {
    bool ok = true;
    for (const std::string& name : {n.cruise(), n.list()})
        if (present.has(name) && plat::kind_of(name) != path_kind::none)
            ok = set_aside(name, n.path) && ok;
    ok = clear_name(temporary(n.cruise()), n.path, present) && ok;
    ok = clear_name(temporary(n.list()), n.path, present) && ok;
    if (!n.base.empty())
        for (int k = 0; k < cruise_max_states; ++k) {
            ok = clear_name(staged(n.track(k)), n.path, present) && ok;
            ok = clear_name(temporary(staged(n.track(k))), n.path, present) && ok;
        }
    return ok;
}

// Where a file of a listed set stands: still staged, already in place, or
// nowhere to be found (the set is broken then).
enum class stage { staged, placed, missing };

stage find_stage(const std::string& final_name, const std::string& want, size_t max_bytes) {
    if (stamp_of(staged(final_name), max_bytes) == want)
        return stage::staged;
    if (stamp_of(final_name, max_bytes) == want)
        return stage::placed;
    return stage::missing;
}

// Puts a staged file in place: whatever else stands under the final name
// and is no file or link (a folder) is set aside first.
bool place(const std::string& final_name, std::string_view path) {
    const path_kind k = plat::kind_of(final_name);
    if (k != path_kind::none && k != path_kind::file && k != path_kind::link && !set_aside(final_name, path))
        return false;
    const std::string from = staged(final_name);
    if (stopped("rename " + from))
        return false;
    if (!plat::rename_file(from, final_name)) {
        log_printf("Cannot rename %s", from.c_str());
        return false;
    }
    return true;
}

// finish_cruise_save with the lock held.
bool finish_locked(std::string_view path) {
    const save_names n{std::string(path), cruise_track_base(path)};
    const folder_names present(path);
    const path_kind list_kind = present.has(n.list()) ? plat::kind_of(n.list()) : path_kind::none;
    if (list_kind == path_kind::none)
        return clear_staged(n, present);
    cruise_set_list want;
    std::string text;
    if (list_kind != path_kind::file || !plat::read_file(n.list(), text, set_max_bytes) || !parse_cruise_set_list(text, want) ||
        (n.base.empty() && !want.tracks.empty())) {
        log_printf("The list of a cut-off save of %s cannot be read; the cruise is kept as it was", n.path.c_str());
        return clear_staged(n, present);
    }
    // Every file the list names must be found, staged or in place, before
    // anything moves: a set that is not whole is never promoted.
    const stage cruise_at = find_stage(n.path, want.cruise, cruise_max_file_bytes);
    std::vector<stage> tracks_at;
    bool whole = cruise_at != stage::missing;
    for (size_t k = 0; k < want.tracks.size(); ++k) {
        tracks_at.push_back(find_stage(n.track(static_cast<int>(k)), want.tracks[k], track_max_bytes));
        whole = whole && tracks_at.back() != stage::missing;
    }
    if (!whole) {
        log_printf("A cut-off save of %s is not whole; the cruise is kept as it was", n.path.c_str());
        return clear_staged(n, present);
    }
    for (size_t k = 0; k < tracks_at.size(); ++k)
        if (tracks_at[k] == stage::staged && !place(n.track(static_cast<int>(k)), n.path))
            return false;
    // The tracks the new cruise no longer has.
    if (!n.base.empty())
        for (int k = static_cast<int>(want.tracks.size()); k < cruise_max_states; ++k)
            if (!clear_name(n.track(k), n.path, present) || !clear_name(staged(n.track(k)), n.path, present))
                return false;
    if (cruise_at == stage::staged && !place(n.path, n.path))
        return false;
    if (!clear_name(n.list(), n.path, present))
        return false;
    // The temporary names of the writes, when a cut left one.
    bool ok = clear_name(temporary(n.cruise()), n.path, present) && clear_name(temporary(n.list()), n.path, present);
    for (int k = 0; ok && !n.base.empty() && k < cruise_max_states; ++k)
        ok = clear_name(temporary(staged(n.track(k))), n.path, present);
    return ok;
}

bool locked(const plat::folder_lock& lock, std::string_view path, const char* what) {
    if (lock.held())
        return true;
    const std::string p(path);
    log_printf("Cannot %s the cruise %s: another copy of the program holds its folder", what, p.c_str());
    return false;
}

// A name under which a file of the save may be put: free, a file or a link
// (the rename replaces a link, never writes through it).
bool free_for_file(const std::string& name) {
    const path_kind k = plat::kind_of(name);
    if (k == path_kind::none || k == path_kind::file || k == path_kind::link)
        return true;
    log_printf("Cannot save over %s: it is not a file", name.c_str());
    return false;
}

// The boats (and so the tracks) a cruise text lists: the own boat when
// written and the others of item 28, within the table.
size_t tracks_of(std::string_view text) {
    const cruise_file c = parse_cruise(text);
    const int64_t n = (c.own_boat_written ? 1 : 0) + c.boats_listed;
    return static_cast<size_t>(std::clamp<int64_t>(n, 0, cruise_max_states));
}

bool any_track(const std::string& base, size_t count, const folder_names& present) {
    for (size_t k = 0; k < count; ++k) {
        const std::string name = cruise_track_file(base, static_cast<int>(k));
        if (present.has(name) && plat::kind_of(name) == path_kind::file)
            return true;
    }
    return false;
}

// Whether a cruise of the folder other than path names its tracks from the
// earlier versions' base (as "trip.def" and "trip.2.def" share "trip").
bool legacy_base_shared(std::string_view path, const std::string& legacy) {
    const std::string folder = folder_of(path);
    const std::string own(path.substr(folder.size()));
    for (const plat::dir_entry& e : plat::list_directory(folder + "*.def"))
        if (!e.is_directory && e.name != own && cruise_legacy_track_base(folder + e.name) == legacy)
            return true;
    return false;
}

}  // namespace

std::string cruise_stamp(std::string_view data) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : data) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%zu %016" PRIx64, data.size(), h);
    return buf;
}

std::string format_cruise_set_list(const cruise_set_list& list) {
    std::string out = std::string(set_heading) + "\ncruise " + list.cruise + "\ntracks " +
                      std::to_string(list.tracks.size()) + "\n";
    for (const std::string& t : list.tracks)
        out += t + "\n";
    return out;
}

bool parse_cruise_set_list(std::string_view text, cruise_set_list& list) {
    list = cruise_set_list{};
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < 4 + static_cast<size_t>(cruise_max_states)) {
        const size_t eol = text.find('\n');
        if (eol == std::string_view::npos)
            return false;  // every line ends in "\n"
        lines.push_back(text.substr(0, eol));
        text.remove_prefix(eol + 1);
    }
    if (!text.empty() || lines.size() < 3 || lines[0] != set_heading || !lines[1].starts_with("cruise ") ||
        !lines[2].starts_with("tracks "))
        return false;
    int64_t count = -1;
    if (!plat::parse_i64(lines[2].substr(7), count) || count < 0 || count > cruise_max_states ||
        lines.size() != static_cast<size_t>(3 + count))
        return false;
    // A stamp: a size and 16 hex digits.
    auto stamp_ok = [](std::string_view s) {
        const size_t blank = s.find(' ');
        int64_t size = -1;
        if (blank == std::string_view::npos || !plat::parse_i64(s.substr(0, blank), size) || size < 0)
            return false;
        const std::string_view hex = s.substr(blank + 1);
        return hex.size() == 16 && hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    if (!stamp_ok(lines[1].substr(7)))
        return false;
    list.cruise = std::string(lines[1].substr(7));
    for (int64_t k = 0; k < count; ++k) {
        const std::string_view t = lines[static_cast<size_t>(3 + k)];
        if (!stamp_ok(t))
            return false;
        list.tracks.emplace_back(t);
    }
    return true;
}

bool finish_cruise_save(std::string_view path) {
    const plat::folder_lock lock(folder_of(path), cruise_lock_wait_ms);
    return locked(lock, path, "finish a save of") && finish_locked(path);
}

bool save_cruise_files(std::string_view path, std::string_view text, const std::vector<std::string>& tracks) {
    const plat::folder_lock lock(folder_of(path), cruise_lock_wait_ms);
    if (!locked(lock, path, "save") || !finish_locked(path))
        return false;
    const save_names n{std::string(path), cruise_track_base(path)};
    const size_t count = n.base.empty() ? 0 : std::min(tracks.size(), static_cast<size_t>(cruise_max_states));
    // The final names must be able to take the files (a folder there is the
    // user's: the save fails and leaves it).
    bool ok = free_for_file(n.path);
    for (size_t k = 0; ok && k < count; ++k)
        ok = free_for_file(n.track(static_cast<int>(k)));
    if (!ok)
        return false;
    cruise_set_list list;
    list.cruise = cruise_stamp(text);
    std::vector<std::string> written;
    bool cut = false;  // stopped as by a kill: nothing more happens
    auto write = [&](const std::string& name, std::string_view data) {
        if (stopped("write " + name)) {
            cut = true;
            return false;
        }
        if (!plat::write_file_atomic(name, data)) {
            log_printf("Failed to write %s", name.c_str());
            return false;
        }
        written.push_back(name);
        return true;
    };
    for (size_t k = 0; ok && k < count; ++k) {
        ok = write(staged(n.track(static_cast<int>(k))), tracks[k]);
        list.tracks.push_back(cruise_stamp(tracks[k]));
    }
    // The list last: with it the set is complete.
    ok = ok && write(n.cruise(), text) && write(n.list(), format_cruise_set_list(list));
    if (!ok) {
        // A write that failed (a full disk): the staged files go again,
        // the old cruise stays.
        if (!cut)
            for (const std::string& name : written)
                plat::delete_file(name);
        return false;
    }
    if (!finish_locked(path))
        return false;
    remove_set_aside(n.path);
    return true;
}

bool read_cruise_files(std::string_view path, cruise_read& out) {
    out = cruise_read{};
    const plat::folder_lock lock(folder_of(path), cruise_lock_wait_ms);
    // Without the lock (another copy holds it past the wait) the files are
    // read as they stand: the staged files are then left to their owner.
    if (lock.held())
        finish_locked(path);
    if (plat::kind_of(path) != path_kind::file && plat::kind_of(path) != path_kind::link)
        return false;
    if (!plat::read_file(path, out.text, cruise_max_file_bytes))
        return false;
    const size_t count = tracks_of(out.text);
    std::string base = cruise_track_base(path);
    const std::string legacy = cruise_legacy_track_base(path);
    const folder_names present(path);
    if (!base.empty() && !any_track(base, count, present) && legacy != base && any_track(legacy, count, present)) {
        const std::string p(path);
        log_printf("Cruise %s: its tracks are read from %s.pt<n>, as earlier versions named them", p.c_str(),
                   legacy.c_str());
        base = legacy;
        out.legacy_tracks = true;
    }
    out.tracks.resize(base.empty() ? 0 : count);
    for (size_t k = 0; k < out.tracks.size(); ++k) {
        const std::string name = cruise_track_file(base, static_cast<int>(k));
        std::string t;
        if (present.has(name) && plat::kind_of(name) == path_kind::file && plat::read_file(name, t, track_max_bytes))
            out.tracks[k] = std::move(t);
    }
    return true;
}

bool delete_cruise(std::string_view path) {
    const plat::folder_lock lock(folder_of(path), cruise_lock_wait_ms);
    if (!locked(lock, path, "delete"))
        return false;
    // A save cut off in the middle is finished first, so that its tracks
    // are the cruise's own and go with it.
    finish_locked(path);
    const save_names n{std::string(path), cruise_track_base(path)};
    std::string text;
    size_t count = static_cast<size_t>(cruise_max_states);
    if (plat::kind_of(path) == path_kind::file && plat::read_file(path, text, cruise_max_file_bytes))
        count = tracks_of(text);
    const std::string legacy = cruise_legacy_track_base(path);
    const folder_names present(path);
    const bool legacy_own = !n.base.empty() && legacy != n.base && !any_track(n.base, count, present) &&
                            !legacy_base_shared(path, legacy);
    bool ok = true;
    if (plat::kind_of(path) != path_kind::none && !plat::delete_file(path)) {
        log_printf("Cannot delete the cruise %s", n.path.c_str());
        ok = false;
    }
    if (!n.base.empty())
        for (int k = 0; k < cruise_max_states; ++k) {
            const path_kind kind = present.has(n.track(k)) ? plat::kind_of(n.track(k)) : path_kind::none;
            if (kind == path_kind::file || kind == path_kind::link)
                plat::delete_file(n.track(k));
            const std::string old_track = cruise_track_file(legacy, k);
            if (legacy_own && static_cast<size_t>(k) < count && present.has(old_track) &&
                plat::kind_of(old_track) == path_kind::file)
                plat::delete_file(old_track);
        }
    clear_staged(n, present);
    return ok;
}
