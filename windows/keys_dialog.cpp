// "Keys and controls": the program's reference card of keys, mouse and
// camera controls, a text resource shown read-only in the fixed-pitch font.
#include <algorithm>

#include "core/resources.h"
#include "core/log.h"
#include "gui/gui.h"
#include "windows/input_dialogs.h"

int32_t keys_dialog(gui_window* w, int32_t message) {
    if (message != msg_build)
        return 0;
    w->clear();
    w->visible = 1;
    // The base rectangle (-0.77, -0.63)-(-0.03, 0.63) at twice its size, with
    // the caption on top; on a screen lower than that the card is as high
    // as the screen (its frame inside it) and the view scrolls, so that its
    // lines keep their width.
    const float top = std::min(1.34f, gui_scale_y - 0.02f);
    const float bottom = std::max(-1.26f, std::min(top - 1.0f, -gui_scale_y + 0.02f));
    w->create(-1.54f, bottom, -0.06f, top, style_dialog, true);
    w->set_caption("Keys and controls");
    gui_window* view = w->add_window();
    if (!view)
        return 0;
    view->create(-1.46f, bottom + 0.1f, -0.14f, top - 0.18f, style_text_view, true);
    gui_rect* area = view->find_rect_by_kind_from_end(kind_text_area);
    if (!area || !area->text)
        return 0;
    if (!load_text_resource(resource_keys_card, area->text, area->text_capacity))
        log_printf("The keys card is missing from the program");
    area->set_flag(flag_second_font, true);
    // The scroll ranges follow the text just loaded.
    view->update_layout();
    return 0;
}
