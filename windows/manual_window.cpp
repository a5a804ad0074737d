#include "windows/manual_window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "platform/files.h"

namespace {

// The text view holds this much (its text area's buffer).
constexpr size_t manual_text_max = gui_text_area - 2;
// The page is read up to this size: a manual is text, not a download.
constexpr size_t manual_page_max = 1u << 20;
// Columns of the fixed-pitch text at most (a comfortable line).
constexpr size_t manual_columns = 64;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The name of a tag ("p", "/li", "h2") from the text between < and >.
std::string tag_name(std::string_view inside) {
    size_t n = 0;
    while (n < inside.size() && !std::isspace(static_cast<unsigned char>(inside[n])) && inside[n] != '>')
        ++n;
    std::string name = lower(inside.substr(0, n));
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

struct entity {
    const char* name;
    const char* text;
};
constexpr entity entities[] = {{"amp", "&"}, {"lt", "<"},   {"gt", ">"},   {"quot", "\""},
                               {"apos", "'"}, {"#39", "'"}, {"nbsp", " "}, {"copy", "(c)"}};
// The longest name above: an entity's ';' is looked for no further.
constexpr size_t entity_name_max = [] {
    size_t n = 0;
    for (const entity& e : entities)
        n = std::max(n, std::char_traits<char>::length(e.name));
    return n;
}();

// The entity whose name follows the '&' at text[0] and ends with a ';'
// within the longest name; null when there is none (a plain '&').
const entity* entity_at(std::string_view text, size_t& length) {
    const size_t semi = text.substr(0, entity_name_max + 2).find(';', 1);
    if (semi == std::string_view::npos)
        return nullptr;
    const std::string name = lower(text.substr(1, semi - 1));
    for (const entity& e : entities)
        if (name == e.name) {
            length = semi + 1;
            return &e;
        }
    return nullptr;
}

// The page's text as words and breaks: a break is a line end (1) or a
// blank line (2) before the next word.
struct flow {
    std::string out;
    std::string line;
    int pending_break = 0;
    bool space = false;
    size_t wrap = 64;
    std::string indent;

    void end_line() {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
        out += '\n';
        line.clear();
    }
    void brk(int kind) { pending_break = std::max(pending_break, kind); }
    void word(const std::string& w) {
        if (pending_break > 0) {
            if (!line.empty() || !out.empty())
                end_line();
            if (pending_break > 1 && !out.empty() && out.size() >= 2 && out[out.size() - 2] != '\n')
                out += '\n';
            pending_break = 0;
            space = false;
        }
        if (!line.empty() && space)
            line += ' ';
        if (!line.empty() && line.size() + w.size() > wrap) {
            end_line();
            line = indent;
        }
        line += w;
        space = false;
    }
    void text(std::string_view t) {
        std::string w;
        for (char c : t) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                if (!w.empty())
                    word(w);
                w.clear();
                space = true;
            } else {
                w += c;
            }
        }
        if (!w.empty())
            word(w);
    }
};

}  // namespace

std::string manual_text_from_html(std::string_view html, size_t wrap_columns) {
    flow f;
    f.wrap = std::max<size_t>(wrap_columns, 16);
    // Per open list: its next number, 0 for a list of marks.
    std::vector<int> lists;
    std::string heading_line;
    bool in_head = false, in_heading = false;
    size_t heading_start = 0;
    std::string decoded;
    for (size_t at = 0; at < html.size();) {
        const char c = html[at];
        if (c == '<') {
            const size_t end = html.find('>', at);
            if (end == std::string_view::npos)
                break;  // a tag cut off at the end of the page
            const std::string name = tag_name(html.substr(at + 1, end - at - 1));
            at = end + 1;
            if (name == "head" || name == "script" || name == "style") {
                in_head = true;
            } else if (name == "/head" || name == "/script" || name == "/style") {
                in_head = false;
            } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
                f.brk(2);
                in_heading = true;
                heading_start = f.out.size();
            } else if (name.size() == 3 && name[0] == '/' && name[1] == 'h' && name[2] >= '1' && name[2] <= '6') {
                // The heading underlined, as plain text shows one.
                if (in_heading && f.out.size() >= heading_start) {
                    const size_t len = std::min(f.line.size(), f.wrap);
                    f.end_line();
                    f.out += std::string(std::max<size_t>(len, 1), name[2] == '1' ? '=' : '-');
                    f.out += '\n';
                }
                in_heading = false;
                f.brk(2);
            } else if (name == "p" || name == "/p" || name == "div" || name == "/div" || name == "table" ||
                       name == "/table") {
                f.brk(2);
            } else if (name == "br" || name == "tr") {
                f.brk(1);
            } else if (name == "ul" || name == "ol") {
                lists.push_back(name == "ol" ? 1 : 0);
                f.brk(2);
            } else if (name == "/ul" || name == "/ol") {
                if (!lists.empty())
                    lists.pop_back();
                f.indent.clear();
                f.brk(2);
            } else if (name == "li") {
                f.brk(1);
                std::string mark = "-";
                if (!lists.empty() && lists.back() > 0)
                    mark = std::to_string(lists.back()++) + ".";
                f.indent.clear();
                f.word(mark);
                f.indent = std::string(mark.size() + 1, ' ');
                f.space = true;
            }
            continue;
        }
        // Text up to the next tag, its entities decoded.
        const size_t next = std::min(html.find('<', at), html.size());
        if (in_head) {
            at = next;
            continue;
        }
        decoded.clear();
        for (size_t i = at; i < next; ++i) {
            if (html[i] == '&') {
                size_t length = 0;
                if (const entity* e = entity_at(html.substr(i, next - i), length)) {
                    decoded += e->text;
                    i += length - 1;
                } else {
                    decoded += '&';
                }
                continue;
            }
            decoded += html[i];
        }
        f.text(decoded);
        at = next;
    }
    if (!f.line.empty())
        f.end_line();
    while (!f.out.empty() && f.out.back() == '\n')
        f.out.pop_back();
    return f.out;
}

namespace {

// The manual's page, read when it is opened.
std::string manual_html;
bool manual_read = false;

bool load_manual() {
    manual_read = plat::read_file(manual_page, manual_html, manual_page_max);
    if (!manual_read)
        manual_html.clear();
    return manual_read;
}

// The columns of the view's face that its text area holds side by side,
// manual_columns at most: the page is wrapped at them, so that the view
// never wraps a line again.
size_t view_columns(const gui_rect* area) {
    const float width = area->x2 - area->x1 - text_view_margin - 0.04f;
    const float ten = text_width_units(area->text_font(), "MMMMMMMMMM", gui_scale_x * gui_draw_scale_x);
    if (!(ten > 0) || !(width > 0))
        return manual_columns;
    return std::min(manual_columns, static_cast<size_t>(width / (ten / 10.0f)));
}

}  // namespace

int32_t manual_dialog(gui_window* window, int32_t message) {
    if (message != msg_build)
        return 0;
    if (!manual_read)
        load_manual();
    window->clear();
    window->visible = 1;
    // The whole of the smallest screen (640 x 480: -1..1 both ways), the
    // caption on top, and no more than the screen where it is smaller;
    // opaque, so that the start screen does not show through the text.
    const float ex = std::min(0.98f, gui_scale_x - 0.02f), top = std::min(0.98f, gui_scale_y - 0.02f);
    const float bottom = std::max(-0.96f, std::min(top - 0.6f, -gui_scale_y + 0.02f));
    window->create(-ex, bottom, ex, top, style_dialog, true);
    window->set_caption("Manual");
    if (gui_rect* bg = window->find_rect_by_kind(kind_background))
        bg->face.a = 255;
    gui_window* view = window->add_window();
    if (!view)
        return 0;
    view->create(-ex + 0.08f, bottom + 0.1f, ex - 0.08f, top - 0.18f, style_text_view, true);
    if (gui_rect* area = view->find_rect_by_kind_from_end(kind_text_area)) {
        area->set_flag(flag_second_font, true);
        std::string text = manual_read ? manual_text_from_html(manual_html, view_columns(area))
                                       : std::string("The manual could not be opened: ") + manual_page +
                                             " is missing or unreadable.";
        if (text.size() > manual_text_max)
            text.resize(manual_text_max);
        area->set_text(text.c_str());
    }
    view->update_layout();
    return 1;
}

bool open_manual(gui_window* root) {
    if (!root)
        return false;
    if (!load_manual()) {
        char line[message_line_size];
        std::snprintf(line, sizeof line, "The manual could not be opened: %s is missing or unreadable", manual_page);
        log_printf("%s", line);
        add_message_line(line);
        show_message_dialog("Manual", line, true);
        return false;
    }
    root->open_dialog(manual_dialog);
    return true;
}
