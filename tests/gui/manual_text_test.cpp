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

// A page of a megabyte of '&' and of entities that never end: each '&' is
// looked at within an entity's longest name, and every one that starts no
// entity stays as it is.
TEST(ManualText, AMegabyteOfAmpersandsKeepsThemAll) {
    constexpr size_t mib = 1u << 20;
    const std::string bare = manual_text_from_html("<p>" + std::string(mib, '&') + "&gt;</p>", 64);
    EXPECT_EQ(bare, std::string(mib, '&') + ">");

    // Words of an entity cut short, a whole one, and one whose ';' comes a
    // letter too late, over a megabyte.
    std::string page = "<p>";
    size_t words = 0;
    while (page.size() < mib) {
        page += "&amp &lt;b &nbspx; ";
        ++words;
    }
    const std::string text = manual_text_from_html(page, 64);
    size_t cut = 0, whole = 0, late = 0;
    for (size_t at = text.find("&amp"); at != std::string::npos; at = text.find("&amp", at + 1))
        ++cut;
    for (size_t at = text.find("<b"); at != std::string::npos; at = text.find("<b", at + 1))
        ++whole;
    for (size_t at = text.find("&nbspx;"); at != std::string::npos; at = text.find("&nbspx;", at + 1))
        ++late;
    EXPECT_EQ(cut, words);
    EXPECT_EQ(whole, words);
    EXPECT_EQ(late, words);
    EXPECT_EQ(text.find("&lt;"), std::string::npos);
}

}  // namespace
