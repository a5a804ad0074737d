/*
 * Implements the editor's main window. It builds the menus, a checkable toolbar, a property panel
 * and a cross-hair readout over a canvas, and turns mouse, key and menu events into changes to the
 * project tables, the view state and the selection. Most handlers finish with redraw_map, which
 * renders everything into the canvas's image. Message boxes, file and colour dialogs, exit and the
 * position dialog go through callbacks set in the constructor. Mouse positions are multiplied by
 * twips_per_pixel before reaching Form_MouseDown and Form_MouseMove. Loading reads every file
 * before any state changes; saving and exporting go through write_file.
 */
#include "tools/landforge/form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include <cctype>
#include <cmath>

#include "tools/common/text_file.h"
#include "tools/landforge/export_objects.h"
#include "tools/landforge/georef.h"
#include "tools/landforge/imports.h"
#include "tools/landforge/object_types.h"

namespace landforge {

namespace fs = std::filesystem;

namespace {

// QFile::encodeName and decodeName convert between QString and the local 8-bit file-name encoding,
// so a path survives the round trip.
fs::path to_path(const QString& s) { return fs::path(QFile::encodeName(s).toStdString()); }
QString to_qstring(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.string())); }

// The form's background, shown where the picture does not cover the view.
const QColor background_colour(72, 80, 96);

// Hit tolerance of a click, in view units.
constexpr double hit_distance = 150;
// Limit for scenery.cfg and calibration files.
constexpr std::size_t max_cfg_bytes = 1u << 20;
// Waypoint and port lists are far smaller than this.
constexpr std::size_t max_list_bytes = 16u << 20;

// Entry 0 is blank, so button_defs[i] matches the button_* index i for 1..button_count.
struct button_def {
    const char* key;
    const char* text;         // tool tip
    const char* description;  // the same but for "open_geo"
};
const button_def button_defs[button_count + 1] = {
    {"", "", ""},
    {"open", "Open project", "Open project"},
    {"save", "Save project", "Save project"},
    {"new", "New project", "New project"},
    {"delete", "Delete object", "Delete object"},
    {"road", "Create new road", "Create new road"},
    {"area", "Start new area", "Start new area"},
    {"object", "Add object", "Add object"},
    {"pan", "Pan the map", "Pan the map"},
    {"zoom", "Zoom the map", "Zoom the map"},
    {"select", "Select item", "Select item"},
    {"export", "Export objects", "Export objects"},
    {"edit", "Edit and move point", "Edit and move point"},
    {"open_geo", "Open GeoRef Image", "Open GeoRef"},
    {"calibrate", "Calibrate GeoRef", "Calibrate GeoRef"},
};

// The toolbar's pictures, drawn here.
QIcon make_icon(int index) {
    // 24 × 24 to match the toolbar's icon size. A transparent fill leaves only the drawn shapes
    // visible.
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen dark(QColor(40, 40, 40), 1.5);
    p.setPen(dark);
    // An index without a drawing (including 0) gives an empty transparent icon.
    switch (index) {
    case button_open:  // a folder
        p.setBrush(QColor(230, 190, 80));
        p.drawPolygon(QPolygonF({{2, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 20}, {2, 20}}));
        break;
    case button_save:  // a diskette
        p.setBrush(QColor(70, 110, 190));
        p.drawRect(QRectF(3, 3, 18, 18));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 3, 10, 6));
        p.drawRect(QRectF(6, 13, 12, 8));
        break;
    case button_new:  // a sheet with a folded corner
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{5, 2}, {15, 2}, {20, 7}, {20, 22}, {5, 22}}));
        p.drawPolyline(QPolygonF({{15, 2}, {15, 7}, {20, 7}}));
        break;
    case button_delete:  // a red cross
        p.setPen(QPen(QColor(200, 30, 30), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(19, 19));
        p.drawLine(QPointF(19, 5), QPointF(5, 19));
        break;
    case button_road:  // a bending road with its centre line
        p.setPen(QPen(QColor(90, 90, 90), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{3, 21}, {10, 12}, {21, 4}}));
        p.setPen(QPen(QColor(250, 220, 60), 1.5, Qt::DashLine));
        p.drawPolyline(QPolygonF({{3, 21}, {10, 12}, {21, 4}}));
        break;
    case button_area:  // an outlined field
        p.setBrush(QColor(90, 190, 90));
        p.drawPolygon(QPolygonF({{3, 8}, {12, 3}, {21, 9}, {18, 21}, {6, 19}}));
        break;
    case button_object:  // a placed object
        p.setBrush(QColor(60, 90, 220));
        p.drawRect(QRectF(6, 6, 12, 12));
        p.drawLine(QPointF(12, 1), QPointF(12, 5));
        break;
    case button_pan:  // arrows to the four sides
        p.drawLine(QPointF(12, 2), QPointF(12, 22));
        p.drawLine(QPointF(2, 12), QPointF(22, 12));
        p.setBrush(QColor(40, 40, 40));
        p.drawPolygon(QPolygonF({{12, 1}, {9, 5}, {15, 5}}));
        p.drawPolygon(QPolygonF({{12, 23}, {9, 19}, {15, 19}}));
        p.drawPolygon(QPolygonF({{1, 12}, {5, 9}, {5, 15}}));
        p.drawPolygon(QPolygonF({{23, 12}, {19, 9}, {19, 15}}));
        break;
    case button_zoom:  // a magnifier
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(QColor(200, 230, 250));
        p.drawEllipse(QPointF(10, 10), 7, 7);
        p.setPen(QPen(QColor(40, 40, 40), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
        break;
    case button_select:  // a pointer
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{6, 2}, {6, 19}, {10, 15}, {13, 22}, {16, 21}, {13, 14}, {18, 14}}));
        break;
    case button_export:  // an arrow out of a box
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3, 9, 12, 12));
        p.setPen(QPen(QColor(30, 130, 30), 2.5));
        p.drawLine(QPointF(9, 15), QPointF(20, 4));
        p.drawPolyline(QPolygonF({{13, 4}, {20, 4}, {20, 11}}));
        break;
    case button_edit:  // a pencil
        p.setBrush(QColor(240, 200, 90));
        p.drawPolygon(QPolygonF({{4, 20}, {5, 15}, {17, 3}, {21, 7}, {9, 19}}));
        break;
    case button_open_geo:  // a globe
        p.setBrush(QColor(150, 200, 240));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case button_calibrate:  // a target
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 7, 7);
        p.drawLine(QPointF(12, 1), QPointF(12, 23));
        p.drawLine(QPointF(1, 12), QPointF(23, 12));
        break;
    default:
        break;
    }
    return QIcon(pm);
}

QString default_file_dialog(QWidget* parent, const file_request& r, const fs::path& folder) {
    // With no current folder, only the bare file name is proposed, and the dialog picks its own
    // starting folder.
    QString start = folder.empty() ? r.file_name : QDir(to_qstring(folder)).filePath(r.file_name);
    if (r.save)
        return QFileDialog::getSaveFileName(parent, r.title, start, r.filter);
    return QFileDialog::getOpenFileName(parent, r.title, start, r.filter);
}

}  // namespace

// ---------------------------------------------------------------------------

map_canvas::map_canvas(main_form* form) : QWidget(form), form_(form) {
    setObjectName(QStringLiteral("map_view"));
    // Mouse tracking delivers moves without a button held, so the cross-hair follows the pointer.
    // StrongFocus lets clicks give the canvas the arrow and delete keys.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A 1 × 1 placeholder until the first resize gives the real size.
    image = QImage(1, 1, QImage::Format_RGB32);
    image.fill(background_colour);
}

void map_canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, image);
}

void map_canvas::resizeEvent(QResizeEvent*) {
    if (width() > 0 && height() > 0) {
        // The image is recreated at the new size and painted in the background colour. Form_Resize
        // then lays out the overlays and redraws the map into the new image.
        image = QImage(width(), height(), QImage::Format_RGB32);
        image.fill(background_colour);
    }
    form_->Form_Resize();
}

namespace {
// Left 1, right 2, middle 4, anything else 0. Form_MouseDown treats every value other than 1 as a
// non-left click.
int button_value(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}
int buttons_value(Qt::MouseButtons b) {
    // The held buttons OR'd together, so a left drag with right held gives 3 and still passes
    // Form_MouseMove's button & 1 test.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}
}  // namespace

void map_canvas::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = e->position();
    // Positions are handed on in view units: pixels × twips_per_pixel.
    form_->Form_MouseDown(button_value(e->button()), static_cast<float>(pos.x() * twips_per_pixel),
                          static_cast<float>(pos.y() * twips_per_pixel));
}

void map_canvas::mouseMoveEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    form_->Form_MouseMove(buttons_value(e->buttons()), static_cast<float>(pos.x() * twips_per_pixel),
                          static_cast<float>(pos.y() * twips_per_pixel));
}

void map_canvas::keyPressEvent(QKeyEvent* e) {
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    int code = 0;
    // Backspace 8, Delete 46, arrows 37–40, and keypad plus and minus 107 and 109 are the codes
    // Form_KeyDown acts on. Plus and minus from the main keyboard map to 0.
    switch (e->key()) {
    case Qt::Key_Backspace:
        code = 8;
        break;
    case Qt::Key_Delete:
        code = 46;
        break;
    case Qt::Key_Left:
        code = 37;
        break;
    case Qt::Key_Up:
        code = 38;
        break;
    case Qt::Key_Right:
        code = 39;
        break;
    case Qt::Key_Down:
        code = 40;
        break;
    case Qt::Key_Plus:
        code = keypad ? 107 : 0;
        break;
    case Qt::Key_Minus:
        code = keypad ? 109 : 0;
        break;
    default:
        break;
    }
    if (code == 0) {
        // Unmapped keys go to the default handler, so they can reach the parent widgets.
        QWidget::keyPressEvent(e);
        return;
    }
    form_->Form_KeyDown(code);
}

swatch_label::swatch_label(QWidget* parent) : QLabel(parent) {
    setFixedSize(40, 18);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
}

void swatch_label::set_back_colour(const QColor& c) {
    // The colour is shown through the palette's window role, which autoFillBackground paints.
    colour_ = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    setPalette(pal);
}

void swatch_label::mousePressEvent(QMouseEvent*) {
    if (on_click)
        on_click();
}

// Hidden from the start; it only carries the picture that redraw_map draws.
picture_box::picture_box(QWidget* parent) : QWidget(parent) { hide(); }

// ---------------------------------------------------------------------------

main_form::main_form() : tables_(std::make_unique<project_tables>()) {
    setObjectName(QStringLiteral("landforge"));
    setWindowTitle(QStringLiteral("Scenery Editor"));

    // The "File" menu. Export, the geo-referenced picture and the two
    // imports stand in their places; they are connected with the export and
    // import commands.
    file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("file"));
    // Each menu action gets an object name, so it can be found by name.
    auto add_item = [this](const char* name, const char* caption) {
        QAction* a = file->addAction(QString::fromLatin1(caption));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    new_ = add_item("new", "New Project");
    load = add_item("load", "Load Project");
    save = add_item("save", "Save Project");
    export_ = add_item("export", "Export Objects");
    load_georef = add_item("load_georef", "Load GeoRef");
    import_mapsource = add_item("import_mapsource", "Import MapSource Text");
    convert_ports = add_item("convert_ports", "Convert Ports to Radio");
    exit = add_item("exit", "Exit");
    connect(new_, &QAction::triggered, this, [this] { new_Click(); });
    connect(export_, &QAction::triggered, this, [this] { export_Click(); });
    connect(load_georef, &QAction::triggered, this, [this] { load_georef_Click(); });
    connect(import_mapsource, &QAction::triggered, this, [this] { import_mapsource_Click(); });
    connect(convert_ports, &QAction::triggered, this, [this] { convert_ports_Click(); });
    connect(load, &QAction::triggered, this, [this] { load_Click(); });
    connect(save, &QAction::triggered, this, [this] { save_Click(); });
    connect(exit, &QAction::triggered, this, [this] { exit_Click(); });

    // The editing menus: a tool switch and "Delete" in each.
    auto add_menu = [this](const char* name, const char* caption, const char* draw_name, const char* draw_caption,
                           const char* delete_name, QAction*& draw, QAction*& del) {
        QMenu* m = menuBar()->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QLatin1String(name));
        draw = m->addAction(QString::fromLatin1(draw_caption));
        draw->setObjectName(QLatin1String(draw_name));
        del = m->addAction(QStringLiteral("Delete"));
        del->setObjectName(QLatin1String(delete_name));
        return m;
    };
    roads = add_menu("roads", "Roads", "road_draw", "Start", "road_delete", road_draw, road_delete);
    areas = add_menu("areas", "Areas", "area_draw", "Start", "area_delete", area_draw, area_delete);
    object = add_menu("object", "Object", "add_object", "Add", "delete_object", add_object, delete_object);
    connect(road_draw, &QAction::triggered, this, [this] { road_draw_Click(); });
    connect(area_draw, &QAction::triggered, this, [this] { area_draw_Click(); });
    connect(add_object, &QAction::triggered, this, [this] { add_object_Click(); });
    connect(road_delete, &QAction::triggered, this, [this] { road_delete_Click(); });
    connect(area_delete, &QAction::triggered, this, [this] { area_delete_Click(); });
    connect(delete_object, &QAction::triggered, this, [this] { delete_object_Click(); });
    // The Delete items are enabled or disabled just before their menu opens, from the selection at
    // that moment.
    connect(roads, &QMenu::aboutToShow, this, [this] { roads_Click(); });
    connect(areas, &QMenu::aboutToShow, this, [this] { areas_Click(); });
    connect(object, &QMenu::aboutToShow, this, [this] { object_Click(); });

    canvas_ = new map_canvas(this);
    setCentralWidget(canvas_);

    // The toolbar over the top of the view.
    Toolbar1 = new QToolBar(canvas_);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(24, 24));
    Toolbar1->setAutoFillBackground(true);
    // Every toolbar action is checkable, and button_pressed reads its checked state;
    // Toolbar1_ButtonClick keeps at most one checked.
    for (int i = 1; i <= button_count; ++i) {
        QAction* a = Toolbar1->addAction(make_icon(i), QString::fromLatin1(button_defs[i].text));
        a->setObjectName(QLatin1String(button_defs[i].key));
        a->setToolTip(QString::fromLatin1(button_defs[i].text));
        a->setStatusTip(QString::fromLatin1(button_defs[i].description));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { Toolbar1_ButtonClick(i); });
        // buttons_ is indexed like button_defs; slot 0 stays unused.
        buttons_[static_cast<std::size_t>(i)] = a;
    }
    Toolbar1->adjustSize();

    // The property panel over the right edge.
    Frame1 = new QFrame(canvas_);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    Frame1->setAutoFillBackground(true);
    // The fixed width is what Form_Resize uses to keep the panel against the right edge.
    Frame1->setFixedWidth(230);
    // A click on the panel, taken or not, never reaches the map under it.
    Frame1->setAttribute(Qt::WA_NoMousePropagation);
    auto* panel = new QGridLayout(Frame1);
    combo1 = new QComboBox(Frame1);
    combo1->setObjectName(QStringLiteral("combo1"));
    combo1->setEditable(true);
    panel->addWidget(combo1, 0, 0, 1, 2);
    // Text1[0] holds the name and Text1[1..5] the five parameters, in the order
    // apply_object_fields stores them.
    static const char* const captions[6] = {"Name", "Elev", "Angle", "Size X", "Size Y", "Size Z"};
    static const char* const values[6] = {"buildrw1", "0", "0", "1", "1", "1"};
    for (int i = 0; i < 6; ++i) {
        Label1[i] = new QLabel(QString::fromLatin1(captions[i]), Frame1);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Text1[i] = new QLineEdit(QString::fromLatin1(values[i]), Frame1);
        Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        panel->addWidget(Label1[i], 1 + i, 0);
        panel->addWidget(Text1[i], 1 + i, 1);
    }
    Command1 = new QPushButton(QStringLiteral("Set Properties"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Only a pick from the list fills the panel, never typing into it.
    connect(combo1, &QComboBox::activated, this, [this] { combo1_Click(); });
    panel->addWidget(Command1, 7, 0, 1, 2);
    static const char* const swatch_captions[4] = {"Selection Color", "Road Color", "Area Color", "Object Color"};
    for (int i = 0; i < 4; ++i) {
        Label2[i] = new swatch_label(Frame1);
        Label2[i]->setObjectName(QStringLiteral("Label2_%1").arg(i));
        Label2[i]->on_click = [this, i] { Label2_Click(i); };
        Label3[i] = new QLabel(QString::fromLatin1(swatch_captions[i]), Frame1);
        Label3[i]->setObjectName(QStringLiteral("Label3_%1").arg(i));
        panel->addWidget(Label2[i], 8 + i, 0);
        panel->addWidget(Label3[i], 8 + i, 1);
    }
    Check1 = new QCheckBox(QStringLiteral("Thick Lines"), Frame1);
    Check2 = new QCheckBox(QStringLiteral("Invert Colors"), Frame1);
    Check3 = new QCheckBox(QStringLiteral("Export Simple Roads"), Frame1);
    Check4 = new QCheckBox(QStringLiteral("Show Map Detailes"), Frame1);
    Check5 = new QCheckBox(QStringLiteral("Show Map Image"), Frame1);
    Check4->setChecked(true);
    Check5->setChecked(true);
    // The check boxes fill rows 12 to 16; the stretch row below pushes the panel's contents to the
    // top.
    int row = 12;
    for (auto [box, name] : {std::pair{Check1, "Check1"}, std::pair{Check2, "Check2"}, std::pair{Check3, "Check3"},
                             std::pair{Check4, "Check4"}, std::pair{Check5, "Check5"}}) {
        box->setObjectName(QLatin1String(name));
        panel->addWidget(box, row++, 0, 1, 2);
    }
    panel->setRowStretch(row, 1);
    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(Check2, &QCheckBox::clicked, this, [this] { Check2_Click(); });
    // Check4 and Check5 only change what redraw_map shows; Check3 is read at export time.
    connect(Check4, &QCheckBox::clicked, this, [this] { redraw_map(); });
    connect(Check5, &QCheckBox::clicked, this, [this] { redraw_map(); });
    // Hidden until the object, select or edit tool is pressed.
    Frame1->hide();

    // The cross-hair and its readout.
    Line1 = new QFrame(canvas_);
    Line2 = new QFrame(canvas_);
    Label_1 = new QLabel(QStringLiteral("00.0000 E"), canvas_);
    Label_2 = new QLabel(QStringLiteral("00.0000 N"), canvas_);
    for (auto [w, name] : {std::pair<QWidget*, const char*>{Line1, "Line1"}, {Line2, "Line2"}, {Label_1, "Label_1"},
                           {Label_2, "Label_2"}}) {
        w->setObjectName(QLatin1String(name));
        // Clicks on the cross-hair and its labels pass through to the canvas underneath.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->hide();
    }
    // Under the toolbar and the panel, as the map is.
    for (QWidget* w : {static_cast<QWidget*>(Label_2), static_cast<QWidget*>(Label_1), static_cast<QWidget*>(Line2),
                       static_cast<QWidget*>(Line1)})
        w->lower();
    Line1->setAutoFillBackground(true);
    Line2->setAutoFillBackground(true);
    Label_1->adjustSize();
    Label_2->adjustSize();

    pic1 = new picture_box(this);
    pic1->setObjectName(QStringLiteral("pic1"));
    geo_pos_ = new geo_pos_form(this);
    fill_ = std::make_unique<fill_grid>();

    message_ = [this](message_kind kind, const QString& text, const QString& title) {
        // A question offers Ok and Cancel; warnings and errors offer only Ok. Only Ok answers ok.
        QMessageBox box(kind == message_kind::question  ? QMessageBox::Question
                        : kind == message_kind::warning ? QMessageBox::Warning
                                                        : QMessageBox::Critical,
                        title, text,
                        kind == message_kind::question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                        this);
        return box.exec() == QMessageBox::Ok ? message_answer::ok : message_answer::cancel;
    };
    file_dialog_ = [this](const file_request& r) { return default_file_dialog(this, r, current_folder_); };
    // A cancelled colour dialog returns an invalid colour, which is passed on as no colour.
    colour_dialog_ = [this](const QColor& initial) -> std::optional<QColor> {
        QColor c = QColorDialog::getColor(initial, this);
        if (!c.isValid())
            return std::nullopt;
        return c;
    };
    exit_ = [this] {
        close();
        QCoreApplication::quit();
    };
    // Runs the dialog modally; its Ok and Cancel handlers set result and hide it, which ends exec.
    show_geo_pos_ = [](geo_pos_form& f) { f.exec(); };

    // Start-up: the window at 0.8 of the screen, the view, the colours, the
    // type list.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QSize s = screen->size();
        resize(static_cast<int>(s.width() * 0.8), static_cast<int>(s.height() * 0.8));
    }
    view_ = view_state{};
    map_loaded_ = false;
    clear_selection();
    // Selection, road, area and object colours, then two entries left at 0. redraw_map passes on
    // all six.
    colours_ = {rgb(255, 255, 255), rgb(255, 255, 0), rgb(0, 255, 0), rgb(0, 0, 255), 0, 0};
    for (int i = 0; i < 4; ++i)
        Label2[i]->set_back_colour(to_qcolor(colours_[i]));
    // The cross-hair always uses the selection colour.
    set_crosshair_colour(to_qcolor(colours_[0]));
    for (const std::string& t : start_type_list())
        combo1->addItem(QString::fromStdString(t));
    // "Object Types" stays in the edit field until a pick from the list replaces it.
    combo1->setEditText(QStringLiteral("Object Types"));
    // A filter on the whole application lets eventFilter see pointer moves over any widget of this
    // window, including the panel's fields.
    qApp->installEventFilter(this);
}

main_form::~main_form() = default;

message_answer main_form::message_box(message_kind kind, const QString& text, const QString& title) {
    // With no message_ callback, every question counts as cancelled.
    return message_ ? message_(kind, text, title) : message_answer::cancel;
}

void main_form::set_crosshair_colour(const QColor& c) {
    for (QFrame* line : {Line1, Line2}) {
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, c);
        line->setPalette(pal);
    }
    for (QLabel* label : {Label_1, Label_2}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, c);
        label->setPalette(pal);
    }
}

void main_form::clear_selection() { sel_ = selection{}; }

// The canvas size in view units.
double main_form::area_width() const { return canvas_->width() * twips_per_pixel; }
double main_form::area_height() const { return canvas_->height() * twips_per_pixel; }

QPointF main_form::view_position(float x, float y) const {
    return QPointF(map_to_view_x(view_, x), map_to_view_y(view_, y));
}

bool main_form::button_pressed(int index) const {
    // Out-of-range indexes count as not pressed.
    return index >= 1 && index <= button_count && buttons_[static_cast<std::size_t>(index)]->isChecked();
}

// ------------------------------------------------------------ project files

void main_form::load_Click() {
    // Cleared before the dialog, so even a cancelled load stops redraw_map from showing the
    // geo-referenced picture.
    georef_loaded_ = false;
    file_request r;
    r.title = QStringLiteral("Select the location of your project");
    r.file_name = QStringLiteral("Scenery.cfg");
    r.filter = QStringLiteral("Scenery Files (*.cfg);;Point Files (*.txt)");
    QString chosen = file_dialog_ ? file_dialog_(r) : QString();
    if (chosen.isEmpty())
        return;
    open_project(chosen);
}

bool main_form::open_project(const QString& path) {
    const QString title = QStringLiteral("Load Project");
    // Made absolute so the parent path is a real folder even for a bare file name.
    const fs::path chosen = fs::absolute(to_path(path));
    const fs::path folder = chosen.parent_path();
    std::error_code ec;
    // On failure, fs::exists with an error code returns false rather than throwing, so an
    // unreachable path is reported as missing.
    if (!fs::exists(chosen, ec)) {
        message_box(message_kind::error, QStringLiteral("There is no file %1.").arg(to_qstring(chosen)), title);
        return false;
    }

    // Everything is read first; the project changes only when all of it
    // could be read.
    const fs::path map_path = find_in_folder(folder, "map.bmp");
    if (map_path.empty()) {
        message_box(message_kind::error,
                    QStringLiteral("There is no map.bmp in %1: it is not a scenery project folder.").arg(to_qstring(folder)),
                    title);
        return false;
    }
    QImage map;
    if (!map.load(to_qstring(map_path)) || map.width() <= 0 || map.height() <= 0) {
        message_box(message_kind::error, QStringLiteral("Cannot read %1: it is not a picture.").arg(to_qstring(map_path)),
                    title);
        return false;
    }
    // Converted once here so every drawing works on RGB32.
    map.convertTo(QImage::Format_RGB32);

    std::unique_ptr<project_tables> fresh;
    // Comparing in lower case treats "Scenery.cfg" and "SCENERY.CFG" alike. Choosing that file
    // keeps the current tables and reloads only the map and the frame.
    std::string name = chosen.filename().string();
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "scenery.cfg") {
        std::string text, error;
        fresh = std::make_unique<project_tables>();
        if (!tooltext::read_file(chosen, max_points_file_bytes, text, error) ||
            !parse_points_file(text, *fresh, error)) {
            // A read_file error already starts with "cannot …". A parse error gets "cannot read
            // <name>: " put in front.
            if (error.rfind("cannot", 0) != 0)
                error = "cannot read " + chosen.filename().string() + ": " + error;
            message_box(message_kind::error, QString::fromStdString(error) + QStringLiteral(".\nThe project is unchanged."),
                        title);
            return false;
        }
    }

    const fs::path cfg_path = find_in_folder(folder, "scenery.cfg");
    scenery_keys keys;
    if (!cfg_path.empty()) {
        std::string text, error;
        if (!tooltext::read_file(cfg_path, max_cfg_bytes, text, error)) {
            message_box(message_kind::error, QString::fromStdString(error) + QStringLiteral(".\nThe project is unchanged."),
                        title);
            return false;
        }
        keys = read_scenery_keys(text);
    }

    // The project changes from here on, after every read has succeeded.
    pic1->picture = std::move(map);
    pic_width_ = static_cast<float>(pic1->picture.width() * map_units_per_pixel);
    pic_height_ = static_cast<float>(pic1->picture.height() * map_units_per_pixel);
    map_loaded_ = true;
    if (fresh) {
        tables_ = std::move(fresh);
        // The old selection named rows of the old tables.
        clear_selection();
        draw_state_ = 0;
    }
    // Runs on the kept tables as well as on fresh ones.
    drop_dangling_links(*tables_);
    // Without a scenery.cfg, the previous frame stays.
    if (!cfg_path.empty())
        frame_ = derive_frame(keys);
    // The type list is rebuilt for the project's folder.
    combo1->clear();
    for (const std::string& t : object_type_list(folder))
        combo1->addItem(QString::fromStdString(t));
    current_folder_ = folder;
    redraw_map();
    return true;
}

void main_form::centre_view_on_picture() {
    if (!map_loaded_)
        return;
    // Centres the picture at its current zoom. For a view 8000 wide, zoom 1 and a picture 6000
    // wide: 4000 − 3000 = 1000.
    view_.view_x = static_cast<float>(0.5 * area_width() - 0.5 * view_.zoom * pic_width_);
    view_.view_y = static_cast<float>(0.5 * area_height() - 0.5 * view_.zoom * pic_height_);
    redraw_map();
}

void main_form::save_Click() {
    if (!map_loaded_)
        return;
    file_request r;
    r.save = true;
    r.title = QStringLiteral("Select the location of your project");
    r.file_name = QStringLiteral("points.txt");
    r.filter = QStringLiteral("Project Files (*.txt)");
    QString chosen = file_dialog_ ? file_dialog_(r) : QString();
    if (chosen.isEmpty())
        return;
    std::string error;
    // If the write fails, write_file keeps the old file, so a failed save loses nothing on disk.
    if (!tooltext::write_file(to_path(chosen), format_points_file(*tables_), error)) {
        message_box(message_kind::error,
                    QString::fromStdString(error) + QStringLiteral(".\nThe project was not saved; it is still open."),
                    QStringLiteral("Save Project"));
        return;
    }
    // The folder is updated, and the calibration saved, only after the points file was written.
    current_folder_ = fs::absolute(to_path(chosen)).parent_path();
    if (georef_loaded_)
        save_georef();
}

void main_form::new_Click() {
    if (!map_loaded_)
        return;
    if (message_box(message_kind::question, QStringLiteral("Are you sure you wish to delete all objects ?"),
                    QStringLiteral("Create new project")) != message_answer::ok)
        return;
    // Only the counts are reset; the rows stay in the tables, unused.
    tables_->point_count = 0;
    // The object records go along with the points, so the next record appended starts at row 0.
    tables_->object_count = 0;
    // A selection of rows that are gone would let Delete take the count
    // below zero.
    clear_selection();
    draw_state_ = 0;
    redraw_map();
}

void main_form::exit_Click() {
    if (exit_)
        exit_();
}

void main_form::Label2_Click(int index) {
    if (index < 0 || index > 3)
        return;
    // A cancelled dialog leaves the colour unchanged.
    std::optional<QColor> c = colour_dialog_ ? colour_dialog_(to_qcolor(colours_[index])) : std::nullopt;
    if (!c || !c->isValid())
        return;
    colours_[index] = from_qcolor(*c);
    Label2[index]->set_back_colour(to_qcolor(colours_[index]));
    // The selection colour doubles as the cross-hair colour.
    if (index == 0)
        set_crosshair_colour(to_qcolor(colours_[0]));
    redraw_map();
}

// ------------------------------------------------------------------ map view

void main_form::redraw_map() {
    draw_inputs in;
    in.map_loaded = map_loaded_;
    in.georef_loaded = georef_loaded_;
    in.pic_width = pic_width_;
    in.pic_height = pic_height_;
    in.picture = &pic1->picture;
    in.show_image = Check5->isChecked();
    in.show_details = Check4->isChecked();
    in.edit_pressed = button_pressed(button_edit);
    in.line_width = line_width_;
    in.background = background_colour;
    in.font = font();
    for (int i = 0; i < 6; ++i)
        in.colours[i] = colours_[i];
    // The grid last filled by select_at or by the export; it is drawn with the spacing of the
    // selected group's start row. area_spacing gives 500 when nothing is selected.
    in.fill = fill_.get();
    in.fill_spacing = area_spacing(*tables_, sel_.selected_first);
    in.metres_per_unit = metres_per_map_unit(frame_, pic_height_);
    landforge::redraw_map(canvas_->image, *tables_, view_, sel_, in, pen_);
    canvas_->update();
}

void main_form::show_crosshair(bool flag) {
    for (QWidget* w : {static_cast<QWidget*>(Line1), static_cast<QWidget*>(Line2), static_cast<QWidget*>(Label_1),
                       static_cast<QWidget*>(Label_2)})
        w->setVisible(flag);
    // The mode is stored in the view state before redrawing, so redraw_map sees the change.
    view_.crosshair_mode = flag;
    redraw_map();
}

void main_form::Form_Resize() {
    // Does nothing while minimised or before the panel and the toolbar exist.
    if (isMinimized() || !Frame1 || !Toolbar1)
        return;
    const int w = canvas_->width(), h = canvas_->height();
    Toolbar1->setGeometry(0, 0, w, Toolbar1->sizeHint().height());
    const int top = Toolbar1->height();
    // The panel sits against the right edge, less 50 view units converted to pixels. It starts
    // under the toolbar and takes the remaining height (never below 0).
    Frame1->setGeometry(w - Frame1->width() - static_cast<int>(std::lround(50 / twips_per_pixel)), top,
                        Frame1->width(), std::max(h - top, 0));
    redraw_map();
}

// ------------------------------------------------------------------- editing

void main_form::release_other_buttons(int index) {
    // Unchecks every other button, so at most one tool stays pressed.
    for (int b = 1; b <= button_count; ++b)
        if (b != index)
            buttons_[static_cast<std::size_t>(b)]->setChecked(false);
}

void main_form::Toolbar1_ButtonClick(int index) {
    if (index < 1 || index > button_count)
        return;
    // Read before the others are released. Without an open map it is false, so the drawing tools
    // never show the cross-hair.
    const bool pressed = button_pressed(index) && map_loaded_;
    release_other_buttons(index);
    switch (index) {
    // A command button runs its command and turns the cross-hair off.
    case button_open:
        load_Click();
        show_crosshair(false);
        break;
    case button_open_geo:
        load_georef_Click();
        show_crosshair(false);
        break;
    case button_save:
        save_Click();
        show_crosshair(false);
        break;
    case button_new:
        new_Click();
        show_crosshair(false);
        break;
    case button_delete:
        delete_selection();
        show_crosshair(false);
        break;
    case button_export:
        export_Click();
        show_crosshair(false);
        break;
    case button_pan:
        show_crosshair(false);
        break;
    case button_road:
    case button_area:
    case button_object:
        // Choosing a drawing tool starts with no open road or area.
        draw_state_ = 0;
        show_crosshair(pressed);
        break;
    case button_calibrate:
    case button_zoom:
    case button_select:
    case button_edit:
        show_crosshair(pressed);
        break;
    default:
        break;
    }
    // The panel shows while the object, select or edit tool is pressed.
    panel_active_ = button_pressed(button_object) || button_pressed(button_select) || button_pressed(button_edit);
    Frame1->setVisible(panel_active_);
}

bool main_form::room_for_point() {
    // table_rows is the capacity of the point table; when it is full a warning is shown and
    // nothing is added.
    if (tables_->point_count < table_rows)
        return true;
    message_box(message_kind::warning,
                QStringLiteral("The project holds %1 points, as many as it can: nothing was added.").arg(table_rows),
                QStringLiteral("Scenery Editor"));
    return false;
}

bool main_form::room_for_object_record(int k) {
    // A point that already links a record reuses that record, so room is needed only for a new
    // one.
    if (link_row(*tables_, tables_->points[static_cast<std::size_t>(k)].object_link) >= 0 ||
        tables_->object_count < table_rows)
        return true;
    message_box(message_kind::warning,
                QStringLiteral("The project holds %1 object records, as many as it can: nothing was added.")
                    .arg(table_rows),
                QStringLiteral("Scenery Editor"));
    return false;
}

void main_form::Form_MouseDown(int button, float X, float Y) {
    project_tables& t = *tables_;
    // The tools act only on an open project (a tool button may stand
    // pressed before one is open).
    if (!map_loaded_)
        return;
    // Zoom tool: a left click zooms by 1.25, any other button by 0.75, and the clicked point moves
    // to the centre. With view_x 0, X 4000, zoom 1 → 1.25 and a view 8000 wide: vx = (0 − 4000) ×
    // 1.25 + 4000 = −1000. The clicked map point, 4000 units across, then lands at −1000 + 1.25 ×
    // 4000 = 4000, the centre.
    if (button_pressed(button_zoom)) {
        const float old = view_.zoom;
        const float zoom = old * (button == 1 ? 1.25f : 0.75f);
        const float vx = (view_.view_x - X) * zoom / old + 0.5f * static_cast<float>(area_width());
        const float vy = (view_.view_y - Y) * zoom / old + 0.5f * static_cast<float>(area_height());
        // A step that would make the zoom 0 or infinite is ignored.
        if (zoom > 0.0f && std::isfinite(zoom) && std::isfinite(vx) && std::isfinite(vy)) {
            view_.zoom = zoom;
            view_.view_x = vx;
            view_.view_y = vy;
        }
        redraw_map();
        return;
    }
    if (button_pressed(button_calibrate) && georef_loaded_) {
        const geo_point g = view_to_geo(view_, frame_, pic_width_, pic_height_, X, Y);
        // The dialog opens with the clicked point's current longitude and latitude to four
        // decimals.
        geo_pos_->Text1->setText(QString::number(g.east, 'f', 4));
        geo_pos_->Text2->setText(QString::number(g.north, 'f', 4));
        geo_pos_->result = false;
        if (show_geo_pos_)
            show_geo_pos_(*geo_pos_);
        if (geo_pos_->result) {
            // Typed text is read up to its first non-number; text with no number gives 0.
            const double east = tooltext::leading_number(geo_pos_->Text1->text().toStdString());
            const double north = tooltext::leading_number(geo_pos_->Text2->text().toStdString());
            // The typed longitude and latitude become fractions of the frame's span (longitude
            // scaled by lon_stretch), measured from the west and north edges.
            const float mx = static_cast<float>((east - frame_.lon_west) /
                                                ((static_cast<double>(frame_.lon_east) - frame_.lon_west) * frame_.lon_stretch));
            const float my = static_cast<float>((north - frame_.lat_north) /
                                                (static_cast<double>(frame_.lat_south) - frame_.lat_north));
            // The click as a fraction of the geo-referenced picture, given its current offset and
            // scale in the view.
            const float px = (X - (view_.view_x + view_.zoom * view_.georef_offset_x)) /
                             (pic_width_ * view_.zoom * view_.georef_scale_x);
            const float py = (Y - (view_.view_y + view_.zoom * view_.georef_offset_y)) /
                             (pic_height_ * view_.zoom * view_.georef_scale_y);
            // The left or top half updates pair 0 and the other half pair 1, with x and y chosen
            // separately. A click at px 0.7, py 0.2 sets pair 1's x and pair 0's y.
            const int kx = px <= 0.5f ? 0 : 1;
            const int ky = py <= 0.5f ? 0 : 1;
            // Kept so that a failed calibration can restore both pairs.
            georef_pair before[2] = {georef_[0], georef_[1]};
            georef_[kx].image_x = pic_width_ * px;
            georef_[kx].map_x = pic_width_ * mx;
            georef_[ky].image_y = pic_height_ * py;
            georef_[ky].map_y = pic_height_ * my;
            const bool finite = std::isfinite(mx) && std::isfinite(my) && std::isfinite(px) && std::isfinite(py);
            if (!finite || !compute_georef_transform(georef_, view_)) {
                // The pairs would not place the picture: they stay as they were.
                georef_[0] = before[0];
                georef_[1] = before[1];
                message_box(message_kind::warning,
                            QStringLiteral("These reference points cannot place the picture: both lie at the same "
                                           "picture position along one side. The calibration is unchanged."),
                            QStringLiteral("Calibrate GeoRef"));
            }
        }
        redraw_map();
        return;
    }
    // Mode 1 for roads, 2 for areas, 3 for objects. For roads and areas the mode is also written
    // as the new row's kind.
    int mode = button_pressed(button_road) ? 1 : button_pressed(button_area) ? 2 : button_pressed(button_object) ? 3 : 0;
    // Only a left click selects or adds points; any other click just redraws.
    if (button != 1) {
        redraw_map();
        return;
    }
    // Every left click selects first, so a click near an existing point makes it the snap point
    // that the drawing below uses.
    select_at(X, Y);
    const float mx = static_cast<float>(view_to_map_x(view_, X));
    const float my = static_cast<float>(view_to_map_y(view_, Y));
    if (mode == 3) {
        const int n = t.point_count;
        if (room_for_point()) {
            // The row is written before the record check. Only when a record fits does point_count
            // grow to include it.
            t.points[static_cast<std::size_t>(n)] = {mx, my, 0, kind_object, 0};
            if (room_for_object_record(n)) {
                draw_state_ = min<std::int16_t>(static_cast<std::int16_t>(draw_state_ + 1), 2);
                apply_object_fields(n);
                sel_.selected_point = sel_.selected_first = static_cast<std::int16_t>(n);
                sel_.selected_end = static_cast<std::int16_t>(n + 1);
                t.point_count = static_cast<std::int16_t>(n + 1);
            }
        }
    } else if (mode == 1 || mode == 2) {
        // A selected point of the other kind is dropped, so a road never snaps to an area point or
        // the reverse.
        if (sel_.selected_point >= 0 && t.points[static_cast<std::size_t>(sel_.selected_point)].kind != mode)
            clear_selection();
        if (room_for_point()) {
            const int n = t.point_count;
            point_row& row = t.points[static_cast<std::size_t>(n)];
            if (sel_.selected_point >= 0) {
                const point_row& snap = t.points[static_cast<std::size_t>(sel_.selected_point)];
                // The new row copies the selected point's position. With no line open (draw_state_
                // 0), it starts a line there and the next point will join it. With a line open, it
                // joins the line and closes it, so the next click starts a new line.
                row = {snap.x, snap.y, 0, static_cast<float>(mode), 0};
                if (draw_state_ < 1) {
                    row.joined = 0;
                    draw_state_ = 2;
                } else {
                    row.joined = 1;
                    draw_state_ = 0;
                }
            } else {
                // A free click moves draw_state_ 0 → 1 → 2 and then it stays at 2; joined is
                // draw_state_ − 1. Three clicks give joined 0, 1, 1: one line of three points.
                draw_state_ = min<std::int16_t>(static_cast<std::int16_t>(draw_state_ + 1), 2);
                row = {mx, my, static_cast<float>(draw_state_ - 1), static_cast<float>(mode), 0};
            }
            t.point_count = static_cast<std::int16_t>(n + 1);
        }
    }
    redraw_map();
}

void main_form::Form_MouseMove(int button, float X, float Y) {
    if (view_.crosshair_mode && map_loaded_) {
        // The cross-hair lines run through the pointer's pixel across the whole canvas.
        const int x = static_cast<int>(std::floor(X / twips_per_pixel));
        const int y = static_cast<int>(std::floor(Y / twips_per_pixel));
        Line1->setGeometry(x, 0, 1, canvas_->height());
        Line2->setGeometry(0, y, canvas_->width(), 1);
        const geo_point g = view_to_geo(view_, frame_, pic_width_, pic_height_, X, Y);
        Label_1->setText(QString::number(g.east, 'f', 4) + QStringLiteral(" E"));
        Label_2->setText(QString::number(g.north, 'f', 4) + QStringLiteral(" N"));
        Label_1->adjustSize();
        Label_2->adjustSize();
        // The longitude label follows the pointer across, 300 view units above the bottom. The
        // latitude label sits 100 view units from the left, 300 above the pointer.
        Label_1->move(static_cast<int>(std::lround((X + 100) / twips_per_pixel)),
                      static_cast<int>(std::lround((area_height() - 300) / twips_per_pixel)));
        Label_2->move(static_cast<int>(std::lround(100 / twips_per_pixel)),
                      static_cast<int>(std::lround((Y - 300) / twips_per_pixel)));
    }
    // The last position is updated on every move, even with no button held, so a drag's first
    // delta is measured from where the pointer was.
    const float dx = X - view_.drag_x;
    const float dy = Y - view_.drag_y;
    view_.drag_x = X;
    view_.drag_y = Y;
    if (button & 1) {
        project_tables& t = *tables_;
        if (button_pressed(button_edit) && sel_.selected_point >= 0 && sel_.selected_point < t.point_count) {
            point_row& r = t.points[static_cast<std::size_t>(sel_.selected_point)];
            // Dividing by the zoom turns the view movement into map units.
            r.x += dx / view_.zoom;
            r.y += dy / view_.zoom;
            redraw_map();
        } else if (button_pressed(button_pan)) {
            view_.view_x += dx;
            view_.view_y += dy;
            redraw_map();
        }
    }
    follow_pointer_with_panel(X);
}

void main_form::follow_pointer_with_panel(float X) {
    // The panel takes input only while it is visible and the pointer is to the right of its left
    // edge (compared in view units).
    Frame1->setEnabled(X > Frame1->x() * twips_per_pixel && Frame1->isVisible());
}

bool main_form::eventFilter(QObject* watched, QEvent* event) {
    // Moves over the panel's own fields never reach the canvas; catching them here keeps the panel
    // enabled while the pointer is over it.
    if (event->type() == QEvent::MouseMove && Frame1 && canvas_) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            const QPointF at = canvas_->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
            follow_pointer_with_panel(static_cast<float>(at.x() * twips_per_pixel));
        }
    }
    // The event always continues to its target.
    return QMainWindow::eventFilter(watched, event);
}

void main_form::Form_KeyDown(int key_code) {
    // The zoom before the key. zoom_about_centre rescales the offsets from it, keeping the view's
    // centre fixed: zoom 1 → 1.25 with centre 4000 and view_x 0 gives (0 − 4000) × 1.25 + 4000 =
    // −1000.
    const float old = view_.zoom;
    auto zoom_about_centre = [&] {
        const float cx = 0.5f * static_cast<float>(area_width());
        const float cy = 0.5f * static_cast<float>(area_height());
        view_.view_x = (view_.view_x - cx) * view_.zoom / old + cx;
        view_.view_y = (view_.view_y - cy) * view_.zoom / old + cy;
    };
    switch (key_code) {
    case 8:
    case 46:
        // As the "Roads" menu's "Delete" (which runs the same procedure).
        delete_selection();
        return;
    case 37:
        // The arrows move the view by 1000 view units; Left raises view_x, which shifts the map to
        // the right.
        view_.view_x += 1000;
        break;
    case 38:
        view_.view_y += 1000;
        break;
    case 39:
        view_.view_x -= 1000;
        break;
    case 40:
        view_.view_y -= 1000;
        break;
    case 107:
        // Key zoom is held between 0.25 and 100; the zoom tool has no such limits.
        view_.zoom = min(view_.zoom * 1.25f, 100.0f);
        zoom_about_centre();
        break;
    case 109:
        view_.zoom = max(view_.zoom * 0.75f, 0.25f);
        zoom_about_centre();
        break;
    default:
        // Other codes change nothing and skip the redraw.
        return;
    }
    redraw_map();
}

// Selects the first point in row order within hit_distance of (X, Y), skipping the point that was
// selected before. Repeated clicks on stacked points at rows 3 and 7 select 3, then 7, then 3
// again. A second click on a lone point deselects it.
void main_form::select_at(float X, float Y) {
    const project_tables& t = *tables_;
    const int prev = sel_.selected_point;
    clear_selection();
    int first = -1, hit = -1;
    for (int i = 0; i < t.point_count; ++i) {
        const point_row& r = t.points[static_cast<std::size_t>(i)];
        // first tracks the latest row that starts a group, so it is the start of the group holding
        // the hit.
        if (r.joined == 0)
            first = i;
        const double d = std::hypot(X - map_to_view_x(view_, r.x), Y - map_to_view_y(view_, r.y));
        if (d < hit_distance && i != prev) {
            hit = i;
            break;
        }
    }
    if (hit < 0) {
        show_selection_properties();
        return;
    }
    sel_.selected_point = static_cast<std::int16_t>(hit);
    // A hit before any start row counts its group as starting at row 0.
    sel_.selected_first = static_cast<std::int16_t>(max(first, 0));
    int end = hit + 1;
    // The group runs on through the joined rows after the hit.
    while (end < t.point_count && t.points[static_cast<std::size_t>(end)].joined != 0)
        ++end;
    sel_.selected_end = static_cast<std::int16_t>(end);
    // Selecting an area fills the grid with it, so redraw_map can preview where its objects will
    // stand.
    if (t.points[static_cast<std::size_t>(sel_.selected_first)].kind == static_cast<float>(kind_area))
        rasterize_area(t, sel_.selected_first, sel_.selected_end, *fill_);
    show_selection_properties();
}

void main_form::delete_selection() {
    project_tables& t = *tables_;
    const int first = sel_.selected_first, end = sel_.selected_end;
    // Rows first..end − 1 are removed by moving the later rows down. With count 10, first 3 and
    // end 5: rows 5–9 move to 3–7 and the count becomes 8. An invalid range deletes nothing but
    // still resets the selection.
    if (first >= 0 && end > first && end <= t.point_count) {
        const int n = end - first;
        for (int i = end; i < t.point_count; ++i)
            t.points[static_cast<std::size_t>(i - n)] = t.points[static_cast<std::size_t>(i)];
        t.point_count = static_cast<std::int16_t>(t.point_count - n);
    }
    draw_state_ = 0;
    clear_selection();
    redraw_map();
}

// Stores the panel's fields in the point's record, appending a record when the point has none.
// Links are stored one above the record row, so 0 means no record. Parameters come from the
// leading number of each field; a field without one stores 0.
bool main_form::apply_object_fields(int k) {
    if (k < 0 || k >= table_rows)
        return false;
    project_tables& t = *tables_;
    point_row& p = t.points[static_cast<std::size_t>(k)];
    int r = link_row(t, p.object_link);
    if (r < 0) {
        // When the record table is full, the point stays unlinked and false is returned.
        if (!room_for_object_record(k))
            return false;
        r = t.object_count;
        t.object_count = static_cast<std::int16_t>(t.object_count + 1);
    }
    p.object_link = static_cast<float>(r + 1);
    t.object_name[static_cast<std::size_t>(r)] = Text1[0]->text().toStdString();
    for (int c = 0; c < 5; ++c)
        t.object_params[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
            tooltext::leading_float(Text1[c + 1]->text().toStdString());
    return true;
}

// Fills the panel for the selected group's start row, or for the selected point if there is no
// group. A linked row shows its record. An unlinked row shows the defaults of "Road", "Array" or
// "Object" by kind, with kind 0 counted as a road.
void main_form::show_selection_properties() {
    if (!panel_active_)
        return;
    const int k = sel_.selected_first >= 0 ? sel_.selected_first : sel_.selected_point;
    if (k < 0)
        return;
    const point_row& p = tables_->points[static_cast<std::size_t>(k)];
    if (p.object_link > 0) {
        QString name;
        float number = p.object_link;
        show_object_properties(name, false, number);
    } else {
        const char* word = p.kind == 0 || is_kind(p, kind_road) ? "Road"
                           : is_kind(p, kind_area)              ? "Array"
                           : is_kind(p, kind_object)            ? "Object"
                                                                : nullptr;
        if (word) {
            QString name = QString::fromLatin1(word);
            float number = 0;
            show_object_properties(name, true, number);
        }
    }
    // The combo's edit text is cleared after every fill.
    combo1->setEditText(QString());
}


// ------------------------------------------------------------ position form

geo_pos_form::geo_pos_form(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("geo_pos"));
    setWindowTitle(QStringLiteral("Enter coordinates at this position"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("East"), this);
    Text1 = new QLineEdit(this);
    Label2 = new QLabel(QStringLiteral("North"), this);
    Text2 = new QLineEdit(this);
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    for (auto [w, name] : {std::pair<QWidget*, const char*>{Label1, "Label1"}, {Text1, "Text1"}, {Label2, "Label2"},
                           {Text2, "Text2"}, {Command1, "Command1"}, {Command2, "Command2"}})
        w->setObjectName(QLatin1String(name));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Text2, 1, 1);
    grid->addWidget(Command1, 2, 0);
    grid->addWidget(Command2, 2, 1);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

void geo_pos_form::Command1_Click() {
    // hide ends the modal exec, and the caller then reads result.
    result = true;
    hide();
}

void geo_pos_form::Command2_Click() {
    result = false;
    hide();
}

// ---------------------------------------------------------- property panel

void main_form::show_object_properties(QString& name, bool use_defaults, float& object_number) {
    // With a record, its name and five parameters (up to 7 significant digits) fill the fields.
    // name is set to the record's name, so the captions below follow the record's type.
    if (!use_defaults && object_number > 0) {
        const int row = link_row(*tables_, object_number);
        if (row >= 0) {
            const auto r = static_cast<std::size_t>(row);
            name = QString::fromStdString(tables_->object_name[r]);
            Text1[0]->setText(name);
            for (int j = 0; j < 5; ++j)
                Text1[static_cast<std::size_t>(j + 1)]->setText(
                    QString::number(static_cast<double>(tables_->object_params[r][static_cast<std::size_t>(j)]), 'g', 7));
        }
    }
    // The captions always come from the type matched by name; the field values are replaced only
    // when defaults are asked for.
    const object_type& type = object_type_row(find_object_type(name.toStdString()));
    for (int j = 0; j < 6; ++j)
        Label1[static_cast<std::size_t>(j)]->setText(QString::fromLatin1(type.caption[static_cast<std::size_t>(j)]));
    if (!use_defaults)
        return;
    Text1[0]->setText(QString::fromLatin1(type.default_name));
    for (int j = 0; j < 5; ++j)
        Text1[static_cast<std::size_t>(j + 1)]->setText(QString::number(type.default_value[static_cast<std::size_t>(j)]));
}

void main_form::combo1_Click() {
    QString t = combo1->currentText();
    float none = 0;
    // The picked type's defaults fill the fields. The name field then takes the picked text rather
    // than the type's default name.
    show_object_properties(t, true, none);
    Text1[0]->setText(combo1->currentText());
}

void main_form::Command1_Click() {
    if (!panel_active_)
        return;
    // The fields go to the group's start row, whose record all of that group's placements use on
    // export.
    const int k = sel_.selected_first >= 0 ? sel_.selected_first : sel_.selected_point;
    if (k < 0 || k >= tables_->point_count)
        return;
    // A comma, a double quote or a control character would break the
    // points file that keeps the name.
    for (QChar c : Text1[0]->text())
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c.unicode() < 32) {
            message_box(message_kind::warning,
                        QStringLiteral("A name may not hold a comma, a double quote or a control character: the "
                                       "properties were not set."),
                        QStringLiteral("Set Properties"));
            return;
        }
    apply_object_fields(k);
    redraw_map();
}

// ------------------------------------------------------------------- export

void main_form::export_Click() {
    // Export needs a frame that gives metres per map unit, which only a scenery.cfg provides;
    // without one, nothing is asked or written.
    if (!map_loaded_)
        return;
    const QString title = QStringLiteral("Export Objects");
    const double metres = metres_per_map_unit(frame_, pic_height_);
    if (!(metres > 0) || !std::isfinite(metres)) {
        message_box(message_kind::error,
                    QStringLiteral("The project has no scenery.cfg giving the size of its cells, so objects cannot "
                                   "be placed in metres. Nothing was exported."),
                    title);
        return;
    }
    file_request r;
    r.save = true;
    r.title = QStringLiteral("Select the location of your project");
    r.file_name = QStringLiteral("objects.txt");
    r.filter = QStringLiteral("Objects File (*.txt)");
    const QString chosen = file_dialog_ ? file_dialog_(r) : QString();
    if (chosen.isEmpty())
        return;
    export_result result;
    // The area export rasterises every area into the shared fill grid.
    export_objects_text(*tables_, frame_, pic_width_, pic_height_, Check3->isChecked(), *fill_, result);
    // The group bounds are cleared, but selected_point stays.
    sel_.selected_first = sel_.selected_end = -1;
    std::string error;
    // A failed write keeps any existing file, and then no unreadable-name warning is shown.
    if (!tooltext::write_file(to_path(chosen), result.text, error)) {
        message_box(message_kind::error, QString::fromStdString(error) + QStringLiteral(".\nNothing was exported."),
                    title);
        return;
    }
    if (!result.unreadable_rows.empty()) {
        QString rows;
        // At most 20 row numbers are listed; more are shown as "...".
        for (std::size_t i = 0; i < result.unreadable_rows.size() && i < 20; ++i)
            rows += (i ? QStringLiteral(", ") : QString()) + QString::number(result.unreadable_rows[i]);
        if (result.unreadable_rows.size() > 20)
            rows += QStringLiteral(", ...");
        message_box(message_kind::warning,
                    QStringLiteral("The file was written, but the simulator cannot read the names of the points in "
                                   "rows %1 (a name must start with a letter, hold no blank and have at most 31 "
                                   "characters).")
                        .arg(rows),
                    title);
    }
}

// -------------------------------------------------- geo-referenced picture

bool main_form::reload_map_picture() {
    const fs::path map_path = find_in_folder(current_folder_, "map.bmp");
    QImage map;
    // Without a map.bmp in the current folder, or if it cannot be read, the shown picture stays
    // and false is returned.
    if (map_path.empty() || !map.load(to_qstring(map_path)) || map.isNull())
        return false;
    map.convertTo(QImage::Format_RGB32);
    pic1->picture = std::move(map);
    return true;
}

bool main_form::save_georef() {
    std::string error;
    // Written to the calibration file chosen in load_georef_Click.
    if (tooltext::write_file(georef_file_, format_georef(georef_), error))
        return true;
    message_box(message_kind::error,
                QString::fromStdString(error) + QStringLiteral(".\nThe calibration of the picture was not saved."),
                QStringLiteral("Save Project"));
    return false;
}

void main_form::load_georef_Click() {
    if (!map_loaded_)
        return;
    const QString title = QStringLiteral("Load GeoRef");
    file_request r;
    r.title = QStringLiteral("Select the location of your project");
    r.filter = QStringLiteral("Jpeg Files (*.jpg);;Bitmap Files (*.bmp)");
    const QString chosen = file_dialog_ ? file_dialog_(r) : QString();
    // Cancelling the dialog returns to the map picture.
    if (chosen.isEmpty()) {
        // Back to the map picture; without one the shown picture stays.
        georef_loaded_ = false;
        reload_map_picture();
        return;
    }
    const fs::path picture_path = to_path(chosen);
    QImage picture;
    if (!picture.load(chosen) || picture.isNull()) {
        message_box(message_kind::error,
                    QStringLiteral("Cannot read %1: it is not a JPEG or bitmap picture.").arg(chosen), title);
        return;
    }
    picture.convertTo(QImage::Format_RGB32);
    // The calibration file belongs to the picture. If it is missing, the picture is placed over
    // the map picture by default; if it cannot be read, the same default applies and a warning is
    // shown.
    const fs::path calibration = georef_file_for(picture_path);
    georef_pair table[2];
    default_georef(table, pic_width_, pic_height_);
    std::error_code ec;
    if (fs::exists(calibration, ec)) {
        std::string text, error;
        if (!tooltext::read_file(calibration, max_cfg_bytes, text, error) || !parse_georef(text, table, error)) {
            default_georef(table, pic_width_, pic_height_);
            message_box(message_kind::warning,
                        QStringLiteral("Cannot read the calibration %1 (%2): the picture is placed over the map "
                                       "picture instead.")
                            .arg(to_qstring(calibration), QString::fromStdString(error)),
                        title);
        }
    }
    // From here on the new picture and its table are in use, even if the transform below rejects
    // them.
    georef_file_ = calibration;
    georef_[0] = table[0];
    georef_[1] = table[1];
    pic1->picture = std::move(picture);
    georef_loaded_ = true;
    // On failure the view keeps its previous placement, while georef_ already holds the new pairs.
    if (!compute_georef_transform(georef_, view_))
        message_box(message_kind::warning,
                    QStringLiteral("The calibration %1 gives both reference points the same picture position along "
                                   "one side; the picture keeps its previous placement.")
                        .arg(to_qstring(calibration)),
                    title);
    redraw_map();
}

// ------------------------------------------------------------------ imports

void main_form::import_mapsource_Click() {
    const QString title = QStringLiteral("Import MapSource Text");
    // Computed before the map check; with no map, pic_width_ 0 makes them infinite or NaN, and the
    // test below rejects them.
    const float sx = (frame_.lon_east - frame_.lon_west) * frame_.lon_stretch / pic_width_;
    const float sy = (frame_.lat_south - frame_.lat_north) / pic_height_;
    if (!map_loaded_ || !std::isfinite(sx) || !std::isfinite(sy) || sx == 0.0f || sy == 0.0f) {
        message_box(message_kind::error,
                    QStringLiteral("Open a project whose folder has a scenery.cfg first: waypoints are placed by "
                                   "their latitude and longitude."),
                    title);
        return;
    }
    file_request r;
    r.title = QStringLiteral("Select Mapsource text file to convert");
    r.filter = QStringLiteral("Text files (*.txt)");
    const QString chosen = file_dialog_ ? file_dialog_(r) : QString();
    if (chosen.isEmpty()) {
        redraw_map();
        return;
    }
    std::string text, error;
    std::vector<waypoint> points;
    // Waypoints read before a read error are still added; the error is shown after them.
    bool complete = tooltext::read_file(to_path(chosen), max_list_bytes, text, error) &&
                    read_waypoints(text, points, error);
    project_tables& t = *tables_;
    for (const waypoint& w : points) {
        if (!room_for_point()) {
            // When the tables fill up, their own warning has already been shown, so the error
            // message is suppressed.
            complete = true;  // the table's own message said why
            break;
        }
        const int k = t.point_count;
        // Inverts the export's mapping: (longitude − lon_west) / sx, and likewise for latitude.
        t.points[static_cast<std::size_t>(k)] = {static_cast<float>((w.longitude - frame_.lon_west) / sx),
                                                 static_cast<float>((w.latitude - frame_.lat_north) / sy), 0,
                                                 kind_object, 0};
        // Each waypoint takes the panel's current name and parameters, and becomes the selected
        // point.
        if (!apply_object_fields(k)) {
            complete = true;
            break;
        }
        sel_.selected_point = sel_.selected_first = static_cast<std::int16_t>(k);
        sel_.selected_end = static_cast<std::int16_t>(k + 1);
        t.point_count = static_cast<std::int16_t>(k + 1);
    }
    if (!complete)
        message_box(message_kind::error,
                    QString::fromStdString(error) +
                        QStringLiteral(".\nThe waypoints before it were imported; the rest of the file was not."),
                    title);
    redraw_map();
}

void main_form::convert_ports_Click() {
    const QString title = QStringLiteral("Convert Ports to Radio");
    file_request r;
    r.title = QStringLiteral("Select Ports text file to convert");
    r.filter = QStringLiteral("Text files (*.txt)");
    const QString chosen = file_dialog_ ? file_dialog_(r) : QString();
    if (chosen.isEmpty())
        return;
    const fs::path source = fs::absolute(to_path(chosen));
    std::string text, error, records;
    if (!tooltext::read_file(source, max_list_bytes, text, error)) {
        message_box(message_kind::error, QString::fromStdString(error) + QStringLiteral("."), title);
        return;
    }
    // Records made before a conversion error are still written.
    const bool complete = landforge::convert_ports(text, records, error);
    std::string write_error;
    // The output always goes to radio_out.txt in the source's folder, replacing any existing file.
    // A write error is reported instead of any conversion error.
    if (!tooltext::write_file(source.parent_path() / "radio_out.txt", records, write_error)) {
        message_box(message_kind::error, QString::fromStdString(write_error) + QStringLiteral("."), title);
        return;
    }
    if (!complete)
        message_box(message_kind::error,
                    QString::fromStdString(error) +
                        QStringLiteral(".\nThe records of the ports before it were written; the rest of the file "
                                       "was not converted."),
                    title);
}

// ------------------------------------------------- menus and view options

void main_form::tool_switch(int index, QAction* item, const char* on_caption, const char* off_caption) {
    // Toggles only this toolbar button. The other buttons, the panel and the cross-hair keep their
    // state, and the menu item shows "End" while the tool is pressed.
    draw_state_ = 0;
    button(index)->setChecked(!button_pressed(index));
    item->setText(QString::fromLatin1(button_pressed(index) ? on_caption : off_caption));
}

void main_form::road_draw_Click() { tool_switch(button_road, road_draw, "End", "Start"); }
void main_form::area_draw_Click() { tool_switch(button_area, area_draw, "End", "Start"); }
void main_form::add_object_Click() { tool_switch(button_object, add_object, "End", "Add"); }

// Delete is enabled only when a group is selected; the object menu's Delete needs only a selected
// point.
void main_form::roads_Click() { road_delete->setEnabled(sel_.selected_end - sel_.selected_first > 0); }
void main_form::areas_Click() { area_delete->setEnabled(sel_.selected_end - sel_.selected_first > 0); }
void main_form::object_Click() { delete_object->setEnabled(sel_.selected_point >= 0); }

void main_form::Check1_Click() {
    // Thick lines are 2 pixels wide, otherwise 1.
    line_width_ = Check1->isChecked() ? 2 : 1;
    redraw_map();
}

void main_form::Check2_Click() {
    for (int i = 0; i < 4; ++i) {
        // Subtracting from 16777215 flips each 8-bit channel of a colour in 0..16777215, so white
        // becomes 0 and back. Only the first four colours are inverted.
        colours_[static_cast<std::size_t>(i)] = 16777215 - colours_[static_cast<std::size_t>(i)];
        Label2[static_cast<std::size_t>(i)]->set_back_colour(to_qcolor(colours_[static_cast<std::size_t>(i)]));
    }
    set_crosshair_colour(to_qcolor(colours_[0]));
    redraw_map();
}

}  // namespace landforge
