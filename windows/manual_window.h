#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct gui_window;

// The manual ("help/index.htm" beside the program), shown in the program's
// own text view: it needs no desktop viewer.

// The manual's page (relative to the program's folder).
constexpr const char* manual_page = "help/index.htm";

// "Manual": a text view of the manual's page as plain text. A page that
// cannot be read leaves the window unopened and says so in a message box
// and in the message log.
int32_t manual_dialog(gui_window* window, int32_t message);
// Opens the manual on the root (the start screen's and the Help menu's
// "Manual"); false (and the message box) when the page cannot be read.
bool open_manual(gui_window* root);

// An HTML page as the text view shows it: the head left out, headings,
// paragraphs and list items on lines of their own (list items marked "- ",
// or numbered in an ordered list), a blank line after each heading and
// paragraph, runs of blanks and line ends as one blank, the common
// character entities decoded, and lines wrapped at wrap_columns.
std::string manual_text_from_html(std::string_view html, size_t wrap_columns);
