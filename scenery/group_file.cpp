// The reader of object group files (scenery/group_file.h).
#include "scenery/group_file.h"

#include <cmath>

#include "platform/text.h"

namespace {

// Splits text into tokens. Any byte at or below a space separates them, control characters
// included; at is the offset of the next unread byte.
struct token_reader {
    std::string_view d;
    size_t at = 0;
    // The next token, cut to group_word_capacity - 1 characters; false at
    // the end of the text.
    bool word(std::string_view& out) {
        while (at < d.size() && static_cast<unsigned char>(d[at]) <= ' ')
            ++at;
        if (at >= d.size())
            return false;
        const size_t start = at;
        while (at < d.size() && static_cast<unsigned char>(d[at]) > ' ')
            ++at;
        // at has already passed the whole token, so the characters beyond the capacity are dropped
        // rather than read as the next token.
        out = d.substr(start, std::min(at - start, group_word_capacity - 1));
        return true;
    }
    bool number(float& out) {
        std::string_view t;
        // Only text that plat::parse_f32 accepts and whose value is finite counts; "inf" or "nan"
        // make the record incomplete.
        return word(t) && plat::parse_f32(t, out) && std::isfinite(out);
    }
    // 1: a count read; 0: the end of the text; -1: not a count.
    int count(int64_t& out) {
        std::string_view t;
        if (!word(t))
            return 0;
        int64_t v = 0;
        // Counts outside 0..max_group_count (2^20) and text that plat::parse_i64 refuses both give
        // -1, which callers report as a bad count.
        if (!plat::parse_i64(t, v) || v < 0 || v > max_group_count)
            return -1;
        out = v;
        return 1;
    }
};

// Reads the object records (into out when given).
bool read_objects(token_reader& in, std::vector<group_object>* out, std::string& error) {
    // The count comes first; exactly n records follow it, and any text after them is left for the
    // event reader.
    int64_t n = 0;
    if (in.count(n) != 1) {
        error = "no valid object count";
        return false;
    }
    for (int64_t k = 0; k < n; ++k) {
        group_object o;
        std::string_view name;
        // Each step of the ok chain runs only while the earlier ones succeeded, so reading stops
        // at the first missing or bad token of record k + 1.
        bool ok = in.word(name);
        for (float& v : o.values)
            ok = ok && in.number(v);
        if (!ok) {
            error = "object record " + std::to_string(k + 1) + " is incomplete";
            return false;
        }
        // With out null the records are only checked and then dropped; parse_group_events uses
        // this to pass over the objects.
        if (out) {
            plat::copy_bounded(o.name, name);
            out->push_back(o);
        }
    }
    return true;
}

}  // namespace

// Matching is by substring. "Fuel" and "RMusic" are tested first, so "RMusicOn" takes no word even
// though it contains "Music", while "PlayMusic" takes one.
bool group_event_takes_word(std::string_view k) {
    auto has = [&](std::string_view w) { return k.find(w) != std::string_view::npos; };
    if (has("Fuel") || has("RMusic"))
        return false;
    return has("Music") || has("Sound") || has("AddAnimal") || has("DelAnimal");
}

bool parse_group_objects(std::string_view text, std::vector<group_object>& out, std::string& error) {
    // out is cleared first, so on failure it holds only the records of this text read before the
    // bad one.
    out.clear();
    token_reader in{text};
    return read_objects(in, &out, error);
}

bool parse_group_events(std::string_view text, std::vector<group_event>& out, std::string& error) {
    out.clear();
    token_reader in{text};
    // The object records must be complete before any event is read, even though they are not kept.
    if (!read_objects(in, nullptr, error))
        return false;
    int64_t e = 0;
    const int c = in.count(e);
    // A count of 0 here means the text ended right after the objects, which is valid and gives no
    // events.
    if (c == 0)
        return true;
    if (c < 0) {
        error = "no valid event count";
        return false;
    }
    for (int64_t k = 0; k < e; ++k) {
        group_event ev;
        std::string_view keyword, word;
        if (!in.word(keyword)) {
            error = "event record " + std::to_string(k + 1) + " is missing";
            return false;
        }
        // For keywords without a word, word stays empty and copy_bounded stores an empty string.
        if (group_event_takes_word(keyword) && !in.word(word)) {
            error = "event \"" + std::string(keyword) + "\" has no word";
            return false;
        }
        plat::copy_bounded(ev.keyword, keyword);
        plat::copy_bounded(ev.word, word);
        out.push_back(ev);
    }
    return true;
}
