// The manual's page as the text view shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "core/key_table.h"
#include "platform/messages.h"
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

// The starter manual says what the keys do as the program's key table
// binds them: each key it names for a purpose runs that purpose, and no
// sentence gives the view to the arrow keys, which steer.
TEST(ManualText, TheStarterManualSaysWhatTheKeysDo) {
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/content/help/index.htm");
    ASSERT_TRUE(in) << "the starter manual is missing";
    std::ostringstream page;
    page << in.rdbuf();
    // One line: the sentences as the manual's view shows them, unwrapped.
    std::string text = manual_text_from_html(page.str(), 100000);
    std::replace(text.begin(), text.end(), '\n', ' ');

    namespace vk = plat::vk;
    struct claim {
        const char* words;
        key_handler handler;
        int32_t key;
        key_command command;
    };
    const claim claims[] = {
        {"Left and Right turn the helm", key_handler::boat, vk::left, key_command::helm_left},
        {"Left and Right turn the helm", key_handler::boat, vk::right, key_command::helm_right},
        {"Up and Down pitch", key_handler::boat, vk::up, key_command::pitch_up},
        {"Up and Down pitch", key_handler::boat, vk::down, key_command::pitch_down},
        {"A switches the autopilot on and off", key_handler::boat, vk::key_a, key_command::auto_pilot},
        {"4 and 6 look left and right", key_handler::view, vk::numpad0 + 4, key_command::look_left},
        {"4 and 6 look left and right", key_handler::view, vk::numpad0 + 6, key_command::look_right},
        {"8 and 2 up and down", key_handler::view, vk::numpad0 + 8, key_command::look_up},
        {"8 and 2 up and down", key_handler::view, vk::numpad0 + 2, key_command::look_down},
        {"5 ahead again", key_handler::view, vk::numpad0 + 5, key_command::look_ahead},
        {"1 and 3 move the camera left and right", key_handler::camera, vk::numpad0 + 1, key_command::move_left},
        {"1 and 3 move the camera left and right", key_handler::camera, vk::numpad0 + 3, key_command::move_right},
        {"9 and 7 (or Home and End) forward and back", key_handler::camera, vk::numpad0 + 9,
         key_command::move_forward},
        {"9 and 7 (or Home and End) forward and back", key_handler::camera, vk::numpad0 + 7, key_command::move_back},
        {"9 and 7 (or Home and End) forward and back", key_handler::camera, vk::home, key_command::move_forward},
        {"9 and 7 (or Home and End) forward and back", key_handler::camera, vk::end, key_command::move_back},
        {". and 0 up and down", key_handler::camera, vk::decimal, key_command::move_up},
        {". and 0 up and down", key_handler::camera, vk::numpad0, key_command::move_down},
        {"Z and X zoom", key_handler::camera, vk::key_a + ('Z' - 'A'), key_command::zoom_in},
        {"Z and X zoom", key_handler::camera, vk::key_a + ('X' - 'A'), key_command::zoom_out},
    };
    for (const claim& c : claims) {
        EXPECT_NE(text.find(c.words), std::string::npos) << "the manual does not say \"" << c.words << "\"";
        EXPECT_EQ(find_key_command(c.handler, c.key, false, false), c.command)
            << "\"" << c.words << "\": key " << c.key << " does something else";
    }

    // No sentence that names the arrow keys gives them the view.
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find(". ", begin);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string sentence = text.substr(begin, end - begin);
        if (sentence.find("arrow") != std::string::npos)
            EXPECT_EQ(sentence.find("view"), std::string::npos) << sentence;
        begin = end;
    }
}
