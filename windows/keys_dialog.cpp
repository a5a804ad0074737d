// "Keys and controls": the program's reference card of keys, mouse and
// camera controls, a text resource shown read-only in the fixed-pitch font.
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
    // the caption on top.
    w->create(-1.54f, -1.26f, -0.06f, 1.34f, style_dialog, true);
    w->set_caption("Keys and controls");
    gui_window* view = w->add_window();
    if (!view)
        return 0;
    view->create(-1.46f, -1.16f, -0.14f, 1.16f, style_text_view, true);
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
