// The manual's page as the text view shows it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "windows/manual_window.h"

namespace {

struct page_case {
    const char* what;
    const char* html;
    size_t columns;
    const char* text;
};

const page_case cases[] = {
    {"head left out, heading underlined, paragraph after a blank line",
     "<html><head><title>qx - Manual</title></head><body><h1>qx</h1>\n<p>A   simulator\nof boats.</p></body></html>",
     64, "qx\n==\n\nA simulator of boats."},
    {"ordered list numbered, marks in a plain list, entities decoded",
     "<h2>Keys</h2><ol><li>Click <b>Help &gt; Keys</b></li><li>Sail &amp; steer</li></ol><ul><li>one</li></ul>", 64,
     "Keys\n----\n\n1. Click Help > Keys\n2. Sail & steer\n\n- one"},
    {"long lines wrapped at the columns, list items indented under their text",
     "<ul><li>alpha beta gamma delta epsilon</li></ul>", 16, "- alpha beta\n  gamma delta\n  epsilon"},
    {"a tag cut off at the end of the page ends the text", "<p>fair winds</p><p>at the <b", 64,
     "fair winds\n\nat the"},
    {"an unknown entity and a lone ampersand stay as they are", "<p>a &bogus; b & c</p>", 64, "a &bogus; b & c"},
};

TEST(ManualText, PagesAsPlainText) {
    for (const page_case& c : cases)
        EXPECT_EQ(manual_text_from_html(c.html, c.columns), c.text) << c.what;
}

// The starter manual: no line is wider than the view's columns and no
// markup is left.
TEST(ManualText, NoLineWiderThanTheColumnsAndNoMarkup) {
    const std::string page =
        "<p>" + std::string(40, 'x') + " <i>and</i> a sentence that runs well past the sixty-four columns of "
        "the view, twice over, to be wrapped</p>";
    const std::string text = manual_text_from_html(page, 64);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_LE(line.size(), 64u) << line;
    EXPECT_EQ(text.find('<'), std::string::npos);
}

}  // namespace
