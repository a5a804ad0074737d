/*
 * Reads and writes settings files of values by position, and keeps a marker file that shows
 * whether the last run ended without saving. read_settings_file checks the tag and parses every
 * value into a scratch buffer. It stores them only when all of them parsed, so a damaged file
 * leaves every global as it was. settings_mark_running writes the "<name>.run" marker, and
 * write_settings_file removes it after a successful write. A later read that still finds the
 * marker sets settings_previous_run_unclean.
 */
#include "core/settings.h"

#include <climits>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "platform/files.h"
#include "platform/text.h"

bool settings_previous_run_unclean = false;

namespace {

// Holds one parsed value until the whole file is known good; the member matching the slot's kind
// is the one written and later stored.
union parsed_value {
    uint32_t u32;
    int32_t i32;
    uint8_t b;
    uint16_t u16;
    float f;
};

bool parse_value(setting_kind kind, const std::string& tok, parsed_value& v) {
    int64_t i;
    switch (kind) {
    case setting_kind::u32:
        // Negative values down to INT32_MIN are accepted and kept as their unsigned bit pattern:
        // "-1" becomes 4294967295.
        if (!plat::parse_i64(tok, i) || i < INT32_MIN || i > UINT32_MAX) return false;
        v.u32 = static_cast<uint32_t>(i);
        return true;
    case setting_kind::i32:
        if (!plat::parse_i64(tok, i) || i < INT32_MIN || i > INT32_MAX) return false;
        v.i32 = static_cast<int32_t>(i);
        return true;
    case setting_kind::boolean:
        if (!plat::parse_i64(tok, i)) return false;
        // Any integer is accepted: above zero is 1, zero or negative is 0, so "5" reads as on and
        // "-1" as off.
        v.b = i > 0 ? 1 : 0;
        return true;
    case setting_kind::u16:
        if (!plat::parse_i64(tok, i) || i < 0 || i > 65535) return false;
        v.u16 = static_cast<uint16_t>(i);
        return true;
    case setting_kind::f32: return plat::parse_f32(tok, v.f);
    }
    return false;
}

void store_value(const setting_slot& s, const parsed_value& v) {
    switch (s.kind) {
    case setting_kind::u32: std::memcpy(s.target, &v.u32, 4); break;
    case setting_kind::i32: std::memcpy(s.target, &v.i32, 4); break;
    case setting_kind::boolean: *static_cast<uint8_t*>(s.target) = v.b; break;
    case setting_kind::u16: *static_cast<uint16_t*>(s.target) = v.u16; break;
    case setting_kind::f32: *static_cast<float*>(s.target) = v.f; break;
    }
}

}  // namespace

std::string settings_run_marker(const char* name) { return std::string(name) + ".run"; }

bool read_settings_file(const char* name, const char* tag, std::span<const setting_slot> slots) {
    // Cleared first, so every failed read leaves the flag false, whatever marker exists.
    settings_previous_run_unclean = false;
    std::string text;
    if (!plat::read_file(name, text, 1u << 20))
        return false;
    // An empty file (or one of zero bytes: a write the disk never finished)
    // is treated as missing and kept: it is not another version's file.
    if (text.find('\0') != std::string::npos ||
        text.find_first_not_of(" \t\r\n") == std::string::npos) {
        log_printf("Settings file %s is empty or unreadable: defaults are used", name);
        return false;
    }
    plat::token_reader rd(text, 119);
    std::string tok;
    if (!rd.next(tok) || tok != tag) {
        plat::delete_file(name);
        log_printf("Settings file %s is of another version", name);
        return false;
    }
    // Nothing reaches the globals until all slots have parsed; tokens after the last slot are not
    // read, so extra lines at the end are ignored.
    std::vector<parsed_value> values(slots.size());
    for (size_t k = 0; k < slots.size(); ++k) {
        if (!rd.next(tok) || !parse_value(slots[k].kind, tok, values[k])) {
            // k + 1 counts from one: the first value after the tag is value 1.
            log_printf("Settings file %s is damaged at value %d: defaults are used", name, static_cast<int>(k + 1));
            return false;
        }
    }
    for (size_t k = 0; k < slots.size(); ++k)
        store_value(slots[k], values[k]);
    // Reached only on a full read, so an unclean run is reported only when the values read are the
    // ones start-up will use.
    settings_previous_run_unclean = plat::file_exists(settings_run_marker(name));
    return true;
}

std::string settings_file_text(const char* tag, std::span<const setting_slot> slots) {
    std::string out = std::string(tag) + "\n";
    for (const auto& s : slots) {
        switch (s.kind) {
        case setting_kind::u32: out += std::to_string(*static_cast<uint32_t*>(s.target)); break;
        case setting_kind::i32: out += std::to_string(*static_cast<int32_t*>(s.target)); break;
        // Written as "1" for any nonzero byte, so the file always holds 0 or 1.
        case setting_kind::boolean: out += *static_cast<uint8_t*>(s.target) ? "1" : "0"; break;
        case setting_kind::u16: out += std::to_string(*static_cast<uint16_t*>(s.target)); break;
        case setting_kind::f32: out += plat::format_g(*static_cast<float*>(s.target), 6); break;
        }
        out += "\n";
    }
    return out;
}

bool write_settings_file(const char* name, const std::string& text) {
    if (!plat::write_file_atomic(name, text)) {
        log_printf("Failed to write %s", name);
        return false;
    }
    // Removed only after the write succeeded; a failed write leaves the marker, and the next start
    // still sees an unclean run.
    plat::delete_file(settings_run_marker(name));
    return true;
}

void settings_mark_running(const char* name) {
    // Its result is not checked: when the marker cannot be written, the next start sees this run
    // as having ended cleanly.
    plat::write_file_atomic(settings_run_marker(name), "running\n");
}
