// The news page's text: markup stripped for the start screen's news view.
#include <cstddef>

#include "gui/gui.h"

size_t strip_news_markup(char* text, int32_t max_paragraphs) {
    if (!text)
        return 0;
    size_t out = 0;
    int32_t paragraphs = 0;
    const char* in = text;
    while (*in) {
        if (*in != '<') {
            text[out++] = *in == '\n' ? ' ' : *in;
            ++in;
            continue;
        }
        // A tag: everything to its ">" (or the end) is dropped.
        const char* end = in + 1;
        while (*end && *end != '>')
            ++end;
        const bool one_character = end == in + 2 && *end == '>';
        in = *end ? end + 1 : end;
        if (!one_character)
            continue;
        // A paragraph-like tag: two line feeds (never longer than the
        // three characters it replaces, so in place is safe).
        text[out++] = '\n';
        text[out++] = '\n';
        if (paragraphs++ > max_paragraphs)
            break;
    }
    text[out] = '\0';
    return out;
}
