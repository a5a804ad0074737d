#pragma once
// The scenery editor's one form, "landforge": the map view filling the
// window, the toolbar of fourteen buttons over its top, the property panel
// over its right edge, the cross-hair with its coordinate readout, and the
// "File" menu. All project and editor state lives here; each handler
// changes it and ends with a repaint of the map.
//
// File, colour and message dialogs go through replaceable functions so that
// tests answer them (an empty file name or no colour is Cancel).
#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "tools/landforge/fill.h"
#include "tools/landforge/project.h"
#include "tools/landforge/view.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;

namespace landforge {

enum class message_kind { question, warning, error };
enum class message_answer { ok, cancel };
using message_function =
    std::function<message_answer(message_kind kind, const QString& text, const QString& title)>;

struct file_request {
    bool save = false;
    QString title;
    QString file_name;  // the name the dialog proposes
    QString filter;     // "Scenery Files (*.cfg);;Point Files (*.txt)"
};
// The chosen file's full path; empty for Cancel.
using file_function = std::function<QString(const file_request& request)>;
// The chosen colour; nothing for Cancel.
using colour_function = std::function<std::optional<QColor>(const QColor& initial)>;

// Toolbar buttons by their 1-based index.
enum tool_button {
    button_open = 1,
    button_save,
    button_new,
    button_delete,
    button_road,
    button_area,
    button_object,
    button_pan,
    button_zoom,
    button_select,
    button_export,
    button_edit,
    button_open_geo,
    button_calibrate,
    button_count = 14
};

class main_form;

// "Enter coordinates at this position": the geographic position of a
// clicked spot of a geo-referenced picture, shown modally by the calibrate
// tool. It is hidden, not destroyed, so its boxes keep what the user typed
// until the caller has read them.
class geo_pos_form : public QDialog {
public:
    explicit geo_pos_form(QWidget* parent);
    QLabel* Label1 = nullptr;  // "East"
    QLineEdit* Text1 = nullptr;
    QLabel* Label2 = nullptr;  // "North"
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;  // "Ok"
    QPushButton* Command2 = nullptr;  // "Cancel"
    bool result = false;

    void Command1_Click();
    void Command2_Click();
};

// The map view: the form's client area. It shows the picture the last
// repaint left and hands mouse, key and size events to the form.
class map_canvas : public QWidget {
public:
    explicit map_canvas(main_form* form);
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    main_form* form_;
};

// A colour swatch of the side panel; a click picks its colour.
class swatch_label : public QLabel {
public:
    explicit swatch_label(QWidget* parent);
    std::function<void()> on_click;
    void set_back_colour(const QColor& c);
    QColor back_colour() const { return colour_; }

protected:
    void mousePressEvent(QMouseEvent*) override;

private:
    QColor colour_;
};

// The hidden picture box that holds the picture shown.
class picture_box : public QWidget {
public:
    explicit picture_box(QWidget* parent);
    QImage picture;
};

class main_form : public QMainWindow {
public:
    main_form();
    ~main_form() override;
    // Every pointer move over the form, whichever of its widgets it reaches
    // (the panel's own controls take plain moves without passing them on),
    // sets the property panel's state.
    bool eventFilter(QObject* watched, QEvent* event) override;

    void set_message_function(message_function f) { message_ = std::move(f); }
    void set_file_function(file_function f) { file_dialog_ = std::move(f); }
    void set_colour_function(colour_function f) { colour_dialog_ = std::move(f); }
    // What Exit runs (by default: close the window and end the program).
    void set_exit_function(std::function<void()> f) { exit_ = std::move(f); }
    // What shows the position form and waits until it is hidden (by default
    // its modal loop; tests answer it).
    void set_geo_pos_function(std::function<void(geo_pos_form&)> f) { show_geo_pos_ = std::move(f); }

    // Opens a project file as Load Project does after its dialog. False,
    // with a message and nothing changed, when it cannot be opened.
    bool open_project(const QString& path);
    // Pans the view so that the middle of the picture stands in the middle
    // of the view (the program does so when it starts on a project).
    void centre_view_on_picture();

    // Commands of the "File" menu and the side panel.
    void load_Click();
    void save_Click();
    void new_Click();
    void exit_Click();
    void Label2_Click(int index);
    void export_Click();
    void load_georef_Click();
    void import_mapsource_Click();
    void convert_ports_Click();

    // The property panel.
    void show_object_properties(QString& name, bool use_defaults, float& object_number);
    void combo1_Click();
    void Command1_Click();

    // The editing menus and the view options.
    void road_draw_Click();
    void area_draw_Click();
    void add_object_Click();
    void road_delete_Click() { delete_selection(); }
    void area_delete_Click() { delete_selection(); }
    void delete_object_Click() { delete_selection(); }
    void roads_Click();
    void areas_Click();
    void object_Click();
    void Check1_Click();
    void Check2_Click();

    // The map view.
    void redraw_map();
    void show_crosshair(bool flag);
    void Form_Resize();

    // Editing.
    void Toolbar1_ButtonClick(int index);
    // button: 1 left, 2 right, 4 middle; X and Y in view units.
    void Form_MouseDown(int button, float X, float Y);
    void Form_MouseMove(int button, float X, float Y);
    // The property panel takes input only while the pointer is right of its
    // left edge (X in view units), so that keys reach the map otherwise.
    void follow_pointer_with_panel(float X);
    // key_code: the desktop's virtual-key code (8 Backspace, 46 Delete,
    // 37..40 arrows, 107 and 109 the numeric pad's + and -).
    void Form_KeyDown(int key_code);
    void select_at(float X, float Y);
    void delete_selection();
    // Writes the panel into the object record of row k; false (with a
    // message, nothing changed) when a new record is needed and the object
    // table is full.
    bool apply_object_fields(int k);
    void show_selection_properties();
    void release_other_buttons(int index);

    // State, for the tests and the later tools.
    const project_tables& tables() const { return *tables_; }
    const geo_frame& frame() const { return frame_; }
    const view_state& view() const { return view_; }
    const selection& selected() const { return sel_; }
    int draw_state() const { return draw_state_; }
    bool panel_active() const { return panel_active_; }
    bool map_loaded() const { return map_loaded_; }
    bool georef_loaded() const { return georef_loaded_; }
    float pic_width() const { return pic_width_; }
    float pic_height() const { return pic_height_; }
    std::int32_t colour(int i) const { return colours_.at(static_cast<std::size_t>(i)); }
    const georef_pair& georef(int i) const { return georef_[i == 0 ? 0 : 1]; }
    const fill_grid& fill() const { return *fill_; }
    int line_width() const { return line_width_; }
    geo_pos_form* geo_pos() const { return geo_pos_; }
    const std::filesystem::path& current_folder() const { return current_folder_; }
    const QImage& view_image() const { return canvas_->image; }
    map_canvas* canvas() const { return canvas_; }
    bool button_pressed(int index) const;
    QAction* button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
    // The drawing area in view units.
    double area_width() const;
    double area_height() const;
    // View position of map point (x, y).
    QPointF view_position(float x, float y) const;

    // The controls, by their names.
    QToolBar* Toolbar1 = nullptr;
    QMenu* file = nullptr;
    QAction* new_ = nullptr;
    QAction* load = nullptr;
    QAction* save = nullptr;
    QAction* export_ = nullptr;
    QAction* load_georef = nullptr;
    QAction* import_mapsource = nullptr;
    QAction* convert_ports = nullptr;
    QAction* exit = nullptr;
    QMenu* roads = nullptr;
    QAction* road_draw = nullptr;
    QAction* road_delete = nullptr;
    QMenu* areas = nullptr;
    QAction* area_draw = nullptr;
    QAction* area_delete = nullptr;
    QMenu* object = nullptr;
    QAction* add_object = nullptr;
    QAction* delete_object = nullptr;
    QFrame* Frame1 = nullptr;
    QComboBox* combo1 = nullptr;
    std::array<QLineEdit*, 6> Text1{};
    std::array<QLabel*, 6> Label1{};
    QPushButton* Command1 = nullptr;
    std::array<swatch_label*, 4> Label2{};
    std::array<QLabel*, 4> Label3{};
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check5 = nullptr;
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    QLabel* Label_1 = nullptr;
    QLabel* Label_2 = nullptr;
    picture_box* pic1 = nullptr;

private:
    message_answer message_box(message_kind kind, const QString& text, const QString& title);
    void set_crosshair_colour(const QColor& c);
    // Appends a row; false (with a message) when the point table is full.
    bool room_for_point();
    bool room_for_object_record(int k);
    void clear_selection();
    void tool_switch(int index, QAction* item, const char* on_caption, const char* off_caption);
    // Loads the folder's "map.bmp" back into the picture box; false (the
    // shown picture kept) when there is none to read.
    bool reload_map_picture();
    bool save_georef();

    std::unique_ptr<project_tables> tables_;
    geo_frame frame_;
    bool map_loaded_ = false;
    bool georef_loaded_ = false;
    float pic_width_ = 0;
    float pic_height_ = 0;
    std::array<std::int32_t, 6> colours_{};
    georef_pair georef_[2];
    std::filesystem::path georef_file_;
    std::unique_ptr<fill_grid> fill_;
    int line_width_ = 1;
    geo_pos_form* geo_pos_ = nullptr;
    view_state view_;
    selection sel_;
    std::int16_t draw_state_ = 0;
    bool panel_active_ = false;
    QColor pen_ = Qt::black;
    std::filesystem::path current_folder_;

    map_canvas* canvas_ = nullptr;
    std::array<QAction*, button_count + 1> buttons_{};
    message_function message_;
    file_function file_dialog_;
    colour_function colour_dialog_;
    std::function<void()> exit_;
    std::function<void(geo_pos_form&)> show_geo_pos_;
};

}  // namespace landforge
