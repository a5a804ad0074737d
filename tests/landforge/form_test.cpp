// The "landforge" form driven as a user drives it, under Qt's offscreen
// platform: loading through scripted dialogs, drawing roads, areas and
// objects with the toolbar and the mouse, selecting, dragging, deleting,
// saving and loading again, and the files and clicks that must not end the
// tool or change the project.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/common/text_file.h"
#include "tools/landforge/form.h"
#include "tools/landforge/georef.h"

using namespace landforge;
using testing_support::temp_dir;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = LANDFORGE_FIXTURES;

struct message {
    message_kind kind;
    QString text;
    QString title;
};

// A fixture project folder: a small scenery.cfg, a 256 x 256 map.bmp, a
// beacon file and a model; and a form on it whose dialogs are scripted.
struct form_on_project {
    temp_dir dir;
    std::vector<message> messages;
    std::deque<message_answer> answers;
    std::deque<QString> files;  // answers of the file dialogs ("" = Cancel)
    std::vector<file_request> requests;
    std::deque<std::optional<QColor>> colours;
    int exits = 0;
    std::unique_ptr<main_form> form;

    form_on_project() {
        dir.write("scenery.cfg", "0\twaves_num\r\n4\tlands_num\r\n1852\tland_size\r\n1\tk_alt\r\n35\teast_coord\r\n"
                                 "-32.5\tsouth_coord\r\n@\r\nA small test scenery\r\n");
        QImage map(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                map.setPixelColor(x, y, QColor(x, y, 128));
        EXPECT_TRUE(map.save(QString::fromStdString(dir.file("map.bmp")), "BMP"));
        dir.write("Blink_red.def", " 0 \r\n\r\n 0 \r\n");
        dir.write("boat.x", "xof 0303txt 0032\r\n");
        form = std::make_unique<main_form>();
        form->set_message_function([this](message_kind k, const QString& text, const QString& title) {
            messages.push_back({k, text, title});
            if (answers.empty())
                return message_answer::ok;
            message_answer a = answers.front();
            answers.pop_front();
            return a;
        });
        form->set_file_function([this](const file_request& r) {
            requests.push_back(r);
            if (files.empty())
                return QString();
            QString f = files.front();
            files.pop_front();
            return f;
        });
        form->set_colour_function([this](const QColor&) -> std::optional<QColor> {
            if (colours.empty())
                return std::nullopt;
            auto c = colours.front();
            colours.pop_front();
            return c;
        });
        form->set_exit_function([this] { ++exits; });
        form->resize(1000, 720);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    QString path(const std::string& name) const { return QString::fromStdString(dir.file(name)); }

    void load(const std::string& name) {
        files.push_back(path(name));
        form->load->trigger();
    }

    void tool(int index) {
        QWidget* w = form->Toolbar1->widgetForAction(form->button(index));
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // A click on the map at pixel (x, y) of the view.
    void click(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(form->canvas(), b, {}, QPoint(x, y));
    }
    void move(int x, int y, Qt::MouseButtons held) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), form->canvas()->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                      held, {});
        QApplication::sendEvent(form->canvas(), &e);
    }
    // Press at one pixel, drag with the left button to another, release.
    void drag(QPoint from, QPoint to) {
        move(from.x(), from.y(), Qt::NoButton);
        QTest::mousePress(form->canvas(), Qt::LeftButton, {}, from);
        move((from.x() + to.x()) / 2, (from.y() + to.y()) / 2, Qt::LeftButton);
        move(to.x(), to.y(), Qt::LeftButton);
        QTest::mouseRelease(form->canvas(), Qt::LeftButton, {}, to);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(form->canvas(), k, m); }

    const project_tables& t() const { return form->tables(); }
    // Map position of view pixel (x, y) at the start view.
    static float map_of(int pixel) { return static_cast<float>(pixel * 15); }
};

std::string read_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

QStringList items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

void expect_same_tables(const project_tables& a, const project_tables& b) {
    ASSERT_EQ(a.point_count, b.point_count);
    ASSERT_EQ(a.object_count, b.object_count);
    for (int i = 0; i < a.point_count; ++i) {
        EXPECT_EQ(a.points[i].x, b.points[i].x) << i;
        EXPECT_EQ(a.points[i].y, b.points[i].y) << i;
        EXPECT_EQ(a.points[i].joined, b.points[i].joined) << i;
        EXPECT_EQ(a.points[i].kind, b.points[i].kind) << i;
        EXPECT_EQ(a.points[i].object_link, b.points[i].object_link) << i;
    }
    for (int i = 0; i < a.object_count; ++i) {
        EXPECT_EQ(a.object_name[i], b.object_name[i]) << i;
        EXPECT_EQ(a.object_params[i], b.object_params[i]) << i;
    }
}

}  // namespace

TEST(LandforgeForm, StartsEmptyWithItsControls) {
    form_on_project f;
    main_form& form = *f.form;
    EXPECT_EQ(form.objectName(), "landforge");
    EXPECT_FALSE(form.map_loaded());
    EXPECT_EQ(form.view().zoom, 1.0f);
    EXPECT_EQ(form.selected().selected_point, -1);
    EXPECT_EQ(form.colour(0), rgb(255, 255, 255));
    EXPECT_EQ(form.colour(3), rgb(0, 0, 255));
    EXPECT_EQ(form.Label2[2]->back_colour(), QColor(0, 255, 0));
    EXPECT_EQ(items(form.combo1), (QStringList{"Object", "Sphere", "Light", "Blink", "Night", "Beam", "Array",
                                                "LightArray", "FixedArray", "Thermal", "Smoke", "Road"}));
    EXPECT_EQ(form.Toolbar1->actions().size(), 14);
    for (int i = 1; i <= 14; ++i)
        EXPECT_TRUE(form.button(i)->isCheckable());
    EXPECT_EQ(form.button(button_open_geo)->objectName(), "open_geo");
    EXPECT_EQ(form.button(button_open_geo)->toolTip(), "Open GeoRef Image");
    EXPECT_EQ(form.button(button_open_geo)->statusTip(), "Open GeoRef");
    QStringList captions;
    for (QAction* a : form.file->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"New Project", "Load Project", "Save Project", "Export Objects", "Load GeoRef",
                                     "Import MapSource Text", "Convert Ports to Radio", "Exit"}));
    EXPECT_FALSE(form.Frame1->isVisible());
    EXPECT_FALSE(form.Line1->isVisible());

    // Before a project: the tools do nothing, Save and New ask nothing, the
    // cross-hair stays off.
    f.tool(button_road);
    EXPECT_FALSE(form.view().crosshair_mode);
    f.click(300, 300);
    EXPECT_EQ(f.t().point_count, 0);
    form.save->trigger();
    form.new_->trigger();
    EXPECT_TRUE(f.requests.empty());
    EXPECT_TRUE(f.messages.empty());

    // Exit ends at once, unasked.
    form.exit->trigger();
    EXPECT_EQ(f.exits, 1);
    EXPECT_TRUE(f.messages.empty());
}

TEST(LandforgeForm, LoadsAProjectThroughItsDialog) {
    form_on_project f;
    main_form& form = *f.form;
    // Cancel: nothing.
    form.load->trigger();
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(f.requests[0].title, "Select the location of your project");
    EXPECT_EQ(f.requests[0].file_name, "Scenery.cfg");
    EXPECT_FALSE(f.requests[0].save);
    EXPECT_FALSE(form.map_loaded());

    f.load("scenery.cfg");
    ASSERT_TRUE(form.map_loaded());
    EXPECT_TRUE(f.messages.empty());
    EXPECT_EQ(form.current_folder(), fs::path(f.dir.path()));
    // 256 pixels at 96 per inch in hundredths of a millimetre.
    EXPECT_FLOAT_EQ(form.pic_width(), 256 * 2540.0f / 96);
    EXPECT_FLOAT_EQ(form.pic_height(), 256 * 2540.0f / 96);
    EXPECT_NEAR(form.frame().lat_north, 32.5 + 1852 / 111120.0, 1e-5);
    EXPECT_NEAR(form.frame().lon_west, 35, 1e-6);
    QStringList list = items(form.combo1);
    ASSERT_EQ(list.size(), 13);
    EXPECT_EQ(list.mid(0, 3), (QStringList{"Blink_red", "boat", ""}));
    EXPECT_EQ(list.last(), "Road");
    // The picture is drawn at zoom 1 from the view's corner: pixel (x, y)
    // of the view shows map unit 15 x, i.e. picture pixel 15 x / 26.46.
    const QImage& view = form.view_image();
    QColor c = view.pixelColor(300, 200);
    EXPECT_NEAR(c.red(), 300 * 15 / (2540.0 / 96), 1);
    EXPECT_NEAR(c.green(), 200 * 15 / (2540.0 / 96), 1);
    EXPECT_EQ(c.blue(), 128);
}

TEST(LandforgeForm, DrawsSelectsDragsDeletesSavesAndReloads) {
    form_on_project f;
    main_form& form = *f.form;
    f.load("scenery.cfg");
    ASSERT_TRUE(form.map_loaded());

    // A road of three clicks, ended on its first point.
    f.tool(button_road);
    EXPECT_TRUE(form.view().crosshair_mode);
    EXPECT_TRUE(form.Line1->isVisible());
    EXPECT_FALSE(form.Frame1->isVisible());
    f.click(100, 100);
    EXPECT_EQ(form.draw_state(), 1);
    f.click(200, 100);
    f.click(200, 200);
    EXPECT_EQ(form.draw_state(), 2);
    f.click(101, 99);  // on the first point
    EXPECT_EQ(form.draw_state(), 0);
    ASSERT_EQ(f.t().point_count, 4);
    EXPECT_EQ(f.t().points[3].x, f.t().points[0].x);
    EXPECT_EQ(f.t().points[3].y, f.t().points[0].y);
    const float joined[4] = {0, 1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.t().points[i].joined, joined[i]) << i;
        EXPECT_EQ(f.t().points[i].kind, 1.0f);
        EXPECT_EQ(f.t().points[i].object_link, 0.0f);
    }
    EXPECT_EQ(f.t().points[1].x, f.map_of(200));
    EXPECT_EQ(f.t().points[1].y, f.map_of(100));

    // An area of four clicks, ended on its first point.
    f.tool(button_area);
    EXPECT_FALSE(form.button_pressed(button_road));
    for (QPoint p : {QPoint(300, 100), QPoint(420, 100), QPoint(420, 220), QPoint(300, 220), QPoint(300, 100)})
        f.click(p.x(), p.y());
    ASSERT_EQ(f.t().point_count, 9);
    EXPECT_EQ(f.t().points[4].joined, 0.0f);
    EXPECT_EQ(f.t().points[8].joined, 1.0f);
    EXPECT_EQ(f.t().points[8].kind, 2.0f);

    // Two objects with the panel's values.
    f.tool(button_object);
    EXPECT_TRUE(form.Frame1->isVisible());
    const char* values[6] = {"Sphere", "5", "1", "255 red", "-.5", "1E3"};
    for (int i = 0; i < 6; ++i)
        form.Text1[i]->setText(values[i]);
    f.click(150, 300);
    form.Text1[0]->setText("Light");
    f.click(250, 300);
    ASSERT_EQ(f.t().point_count, 11);
    ASSERT_EQ(f.t().object_count, 2);
    EXPECT_EQ(f.t().points[9].kind, 3.0f);
    EXPECT_EQ(f.t().points[9].object_link, 1.0f);
    EXPECT_EQ(f.t().points[10].object_link, 2.0f);
    EXPECT_EQ(f.t().object_name[0], "Sphere");
    EXPECT_EQ(f.t().object_name[1], "Light");
    EXPECT_EQ(f.t().object_params[0], (std::array<float, 5>{5, 1, 255, -0.5f, 1000}));
    EXPECT_EQ(form.selected().selected_point, 10);

    // Select a road point: the whole run.
    f.tool(button_select);
    f.click(200, 101);
    EXPECT_EQ(form.selected().selected_point, 1);
    EXPECT_EQ(form.selected().selected_first, 0);
    EXPECT_EQ(form.selected().selected_end, 4);
    // The selected run is drawn in the selection colour.
    EXPECT_EQ(form.view_image().pixelColor(150, 100), QColor(255, 255, 255));
    EXPECT_EQ(form.view_image().pixelColor(360, 100), QColor(0, 255, 0));

    // Drag the road's corner with "edit": only that row moves.
    f.tool(button_edit);
    f.drag(QPoint(200, 200), QPoint(230, 180));
    EXPECT_EQ(form.selected().selected_point, 2);
    EXPECT_EQ(f.t().points[2].x, f.map_of(230));
    EXPECT_EQ(f.t().points[2].y, f.map_of(180));
    EXPECT_EQ(f.t().points[1].x, f.map_of(200));
    // The red circle around the selected point.
    int red = 0;
    for (int y = 170; y < 190; ++y)
        for (int x = 220; x < 240; ++x)
            red += form.view_image().pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_GT(red, 10);

    // Select the first object and delete it with the toolbar.
    f.tool(button_select);
    f.click(150, 300);
    EXPECT_EQ(form.selected().selected_first, 9);
    EXPECT_EQ(form.selected().selected_end, 10);
    f.tool(button_delete);
    ASSERT_EQ(f.t().point_count, 10);
    EXPECT_EQ(f.t().points[9].object_link, 2.0f);  // the light moved down
    EXPECT_EQ(f.t().object_count, 2);               // records stay
    EXPECT_EQ(form.selected().selected_point, -1);

    // Save: the bytes of the expected file.
    f.files.push_back(f.path("points.txt"));
    form.save->trigger();
    ASSERT_EQ(f.requests.back().file_name, "points.txt");
    EXPECT_TRUE(f.requests.back().save);
    EXPECT_TRUE(f.messages.empty());
    const std::string saved = read_bytes(f.dir.file("points.txt"));
    EXPECT_EQ(saved, read_bytes(fixtures / "expected_points.txt"));

    // Load it again: equal tables.
    auto before = std::make_unique<project_tables>(f.t());
    form.new_->trigger();
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0].title, "Create new project");
    EXPECT_EQ(f.messages[0].text, "Are you sure you wish to delete all objects ?");
    EXPECT_EQ(f.t().point_count, 0);
    f.load("points.txt");
    EXPECT_EQ(f.messages.size(), 1u);
    expect_same_tables(f.t(), *before);
}

TEST(LandforgeForm, SceneryCfgKeepsTheTablesAPointsFileReplacesThem) {
    form_on_project f;
    main_form& form = *f.form;
    f.dir.write("points.txt", " 2 \r\n 100  100  0  1  1 \r\n 400  100  1  1  0 \r\n 1 \r\nRoad_a\r\n 1 \r\n 2 \r\n 3 \r\n"
                              " 4 \r\n 5 \r\n");
    f.load("points.txt");
    ASSERT_EQ(f.t().point_count, 2);
    EXPECT_EQ(f.t().object_name[0], "Road_a");
    // "Scenery.cfg" in any case keeps the tables; the frame is read again.
    f.dir.write("scenery.cfg", "1000\tland_size\r\n10\teast_coord\r\n-20\tsouth_coord\r\n");
    fs::rename(f.dir.file("scenery.cfg"), f.dir.file("SCENERY.CFG"));
    f.load("SCENERY.CFG");
    EXPECT_TRUE(f.messages.empty());
    EXPECT_EQ(f.t().point_count, 2);
    EXPECT_NEAR(form.frame().lon_west, 10, 1e-6);
    EXPECT_NEAR(form.frame().lat_north, 20 + 1000 / 111120.0, 1e-5);
    // A points file replaces them and the selection goes with the old rows.
    f.tool(button_select);
    f.click(100 / 15, 100 / 15);
    f.dir.write("one.txt", " 1 \r\n 5  5  0  3  0 \r\n 0 \r\n");
    f.load("one.txt");
    EXPECT_EQ(f.t().point_count, 1);
    EXPECT_EQ(f.t().object_count, 0);
    EXPECT_EQ(form.selected().selected_point, -1);
}

TEST(LandforgeForm, BadFilesChangeNothingAndTheToolRuns) {
    form_on_project f;
    main_form& form = *f.form;
    f.dir.write("points.txt", " 1 \r\n 100  200  0  3  1 \r\n 1 \r\nSphere\r\n 5 \r\n 1 \r\n 255 \r\n 255 \r\n 255 \r\n");
    f.load("points.txt");
    ASSERT_TRUE(form.map_loaded());
    ASSERT_TRUE(f.messages.empty());
    // (The first repaint outlines the picture in the form's first pen.)
    form.redraw_map();
    const QImage view_before = form.view_image().copy();
    const geo_frame frame_before = form.frame();
    const std::string good = read_bytes(f.dir.file("points.txt"));

    std::vector<std::string> hostile;
    // Cut short inside each field.
    for (std::size_t n : {1u, 6u, 12u, 20u, 26u, 30u, 36u, 45u})
        hostile.push_back(good.substr(0, n));
    hostile.push_back(" 10242 \r\n");
    hostile.push_back("-1\r\n");
    hostile.push_back(" 1 \r\n nan  1  0  1  0 \r\n 0 \r\n");
    hostile.push_back(" 1 \r\n 1  two  0  1  0 \r\n 0 \r\n");
    hostile.push_back(" 0 \r\n 1 \r\nSphere\r\n 5 \r\n x \r\n 1 \r\n 1 \r\n 1 \r\n");
    int i = 0;
    for (const std::string& text : hostile) {
        const std::string name = "bad" + std::to_string(i++) + ".txt";
        f.dir.write(name, text);
        const std::size_t seen = f.messages.size();
        f.load(name);
        ASSERT_EQ(f.messages.size(), seen + 1) << text;
        EXPECT_EQ(f.messages.back().kind, message_kind::error);
        EXPECT_TRUE(f.messages.back().text.contains("unchanged")) << f.messages.back().text.toStdString();
        ASSERT_EQ(f.t().point_count, 1);
        EXPECT_EQ(f.t().object_name[0], "Sphere");
    }
    // Link -3 reads as no link.
    f.dir.write("neg.txt", " 1 \r\n 1  2  0  3 -3 \r\n 0 \r\n");
    f.load("neg.txt");
    EXPECT_EQ(f.t().points[0].object_link, 0.0f);
    f.load("points.txt");

    // A folder without map.bmp: a message, nothing changed.
    fs::create_directory(f.dir.file("nomap"));
    f.dir.write("nomap/points.txt", " 0 \r\n 0 \r\n");
    const std::size_t seen = f.messages.size();
    f.load("nomap/points.txt");
    ASSERT_EQ(f.messages.size(), seen + 1);
    EXPECT_TRUE(f.messages.back().text.contains("map.bmp"));
    EXPECT_EQ(f.t().point_count, 1);
    EXPECT_EQ(form.current_folder(), fs::path(f.dir.path()));
    // A map.bmp that is no picture.
    f.dir.write("nomap/map.bmp", "BM not a picture");
    f.load("nomap/points.txt");
    ASSERT_EQ(f.messages.size(), seen + 2);
    EXPECT_EQ(f.t().point_count, 1);
    // A file that is not there (as from the command line).
    EXPECT_FALSE(form.open_project(f.path("missing.txt")));
    ASSERT_EQ(f.messages.size(), seen + 3);

    EXPECT_EQ(form.frame().lat_north, frame_before.lat_north);
    EXPECT_EQ(form.view_image(), view_before);
    EXPECT_TRUE(form.isVisible());
}

TEST(LandforgeForm, AFailedSaveSaysSoAndKeepsTheOldFile) {
    form_on_project f;
    main_form& form = *f.form;
    f.load("scenery.cfg");
    f.tool(button_object);
    f.click(200, 200);
    f.dir.write("points.txt", "old");
    // Cancel writes nothing.
    form.save->trigger();
    EXPECT_EQ(read_bytes(f.dir.file("points.txt")), "old");
    // A folder where the file should go; a folder that is not there; a
    // folder in which no one, the superuser neither, may create a file.
    fs::create_directory(f.dir.file("taken.txt"));
    for (QString name : {f.path("taken.txt"), f.path("no/such/points.txt"), QString("/proc/points.txt")}) {
        const std::size_t seen = f.messages.size();
        f.files.push_back(name);
        form.save->trigger();
        ASSERT_EQ(f.messages.size(), seen + 1) << name.toStdString();
        EXPECT_TRUE(f.messages.back().text.contains("cannot write")) << f.messages.back().text.toStdString();
    }
    // A read-only folder (its mode binds every user but the superuser).
    fs::create_directory(f.dir.file("ro"));
    f.dir.write("ro/points.txt", "old");
    fs::permissions(f.dir.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    const std::size_t seen = f.messages.size();
    f.files.push_back(f.path("ro/points.txt"));
    form.save->trigger();
    if (geteuid() != 0) {
        ASSERT_EQ(f.messages.size(), seen + 1);
        EXPECT_EQ(read_bytes(f.dir.file("ro/points.txt")), "old");
    }
    fs::permissions(f.dir.file("ro"), fs::perms::owner_all);
    EXPECT_EQ(f.t().point_count, 1);
    EXPECT_TRUE(form.isVisible());
}

TEST(LandforgeForm, TheConstructionTable) {
    form_on_project f;
    main_form& form = *f.form;
    f.load("scenery.cfg");
    f.tool(button_road);
    f.click(100, 100);  // 0: starts a run
    f.click(200, 100);  // 1: joined
    f.click(200, 200);  // 2: joined, state 2
    f.tool(button_road);  // released: the tool is off, clicks select
    f.tool(button_road);  // pressed again: state 0
    EXPECT_EQ(form.draw_state(), 0);
    f.click(200, 101);  // 3: on a road point in state 0: a copy that starts a run
    EXPECT_EQ(form.draw_state(), 2);
    ASSERT_EQ(f.t().point_count, 4);
    EXPECT_EQ(f.t().points[3].joined, 0.0f);
    EXPECT_EQ(f.t().points[3].x, f.t().points[1].x);
    f.click(300, 300);  // 4: joined
    f.click(200, 200);  // 5: on a point in state 2: joined copy, the road ends
    EXPECT_EQ(form.draw_state(), 0);
    EXPECT_EQ(f.t().points[5].joined, 1.0f);
    EXPECT_EQ(f.t().points[5].y, f.t().points[2].y);
    f.click(400, 400);  // 6: a new road
    EXPECT_EQ(f.t().points[6].joined, 0.0f);
    EXPECT_EQ(form.draw_state(), 1);

    // An area click on a road point: the other kind counts as free ground.
    f.tool(button_area);
    f.click(100, 101);
    ASSERT_EQ(f.t().point_count, 8);
    EXPECT_EQ(f.t().points[7].kind, 2.0f);
    EXPECT_EQ(f.t().points[7].joined, 0.0f);
    EXPECT_EQ(f.t().points[7].x, f.map_of(100));
    EXPECT_EQ(f.t().points[7].y, f.map_of(101));
    EXPECT_EQ(form.draw_state(), 1);
    // Only the left button draws.
    f.click(500, 500, Qt::RightButton);
    EXPECT_EQ(f.t().point_count, 8);

    // Objects: every click places one, also on a point, and selects it.
    f.tool(button_object);
    f.click(200, 100);
    f.click(200, 100);
    ASSERT_EQ(f.t().point_count, 10);
    EXPECT_EQ(f.t().points[9].kind, 3.0f);
    EXPECT_EQ(f.t().points[9].joined, 0.0f);
    EXPECT_EQ(f.t().object_count, 2);
    EXPECT_EQ(form.selected().selected_point, 9);
    EXPECT_EQ(form.selected().selected_end, 10);

    // Delete with nothing selected removes nothing.
    f.tool(button_select);
    f.click(600, 600);
    EXPECT_EQ(form.selected().selected_point, -1);
    f.key(Qt::Key_Delete);
    EXPECT_EQ(f.t().point_count, 10);
    // Backspace deletes the selected run.
    f.click(300, 300);
    EXPECT_EQ(form.selected().selected_first, 3);
    EXPECT_EQ(form.selected().selected_end, 6);
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.t().point_count, 7);
    EXPECT_EQ(f.t().points[3].x, f.map_of(400));
}

TEST(LandforgeForm, SelectionClicksPanAndZoom) {
    form_on_project f;
    main_form& form = *f.form;
    f.load("scenery.cfg");
    f.tool(button_object);
    f.click(300, 300);
    EXPECT_EQ(form.selected().selected_point, 0);
    // A lone point clicked twice: selected, then cleared.
    f.tool(button_select);
    f.click(500, 500);
    EXPECT_EQ(form.selected().selected_point, -1);
    f.click(300, 300);
    EXPECT_EQ(form.selected().selected_point, 0);
    f.click(300, 300);
    EXPECT_EQ(form.selected().selected_point, -1);
    EXPECT_EQ(form.selected().selected_first, -1);

    // A pan click selects, the drag then pans.
    f.tool(button_pan);
    EXPECT_FALSE(form.view().crosshair_mode);
    EXPECT_FALSE(form.Frame1->isVisible());
    f.drag(QPoint(300, 300), QPoint(320, 340));
    EXPECT_EQ(form.selected().selected_point, 0);
    EXPECT_EQ(form.view().view_x, 300.0f);
    EXPECT_EQ(form.view().view_y, 600.0f);
    EXPECT_EQ(f.t().points[0].x, f.map_of(300));  // the point stays

    // Arrows pan by 1000 units.
    f.key(Qt::Key_Left);
    f.key(Qt::Key_Up);
    EXPECT_EQ(form.view().view_x, 1300.0f);
    EXPECT_EQ(form.view().view_y, 1600.0f);
    f.key(Qt::Key_Right);
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    EXPECT_EQ(form.view().view_y, -400.0f);

    // The numeric pad zooms about the centre between 0.25 and 100; the
    // plain + and - keys do nothing.
    const float cx = static_cast<float>(form.area_width() / 2);
    const QPointF centre_map((cx - form.view().view_x) / form.view().zoom, 0);
    f.key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_FLOAT_EQ(form.view().zoom, 1.25f);
    EXPECT_NEAR((cx - form.view().view_x) / form.view().zoom, centre_map.x(), 0.01);
    f.key(Qt::Key_Plus);
    EXPECT_FLOAT_EQ(form.view().zoom, 1.25f);
    for (int i = 0; i < 40; ++i)
        f.key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(form.view().zoom, 100.0f);
    for (int i = 0; i < 40; ++i)
        f.key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(form.view().zoom, 0.25f);

    // The mouse zooms without limit: the clicked point moves to the centre.
    f.tool(button_zoom);
    EXPECT_TRUE(form.view().crosshair_mode);
    const float before = form.view().zoom;
    const QPointF map_at((200 * 15 - form.view().view_x) / before, (100 * 15 - form.view().view_y) / before);
    f.click(200, 100);
    EXPECT_FLOAT_EQ(form.view().zoom, before * 1.25f);
    EXPECT_NEAR(form.view().zoom * map_at.x() + form.view().view_x, form.area_width() / 2, 0.5);
    EXPECT_NEAR(form.view().zoom * map_at.y() + form.view().view_y, form.area_height() / 2, 0.5);
    f.click(200, 100, Qt::RightButton);
    EXPECT_FLOAT_EQ(form.view().zoom, before * 1.25f * 0.75f);
    // Far beyond the keys' limits; a step to 0 or infinity is ignored.
    for (int i = 0; i < 30; ++i)
        form.Form_MouseDown(1, 300, 300);
    EXPECT_GT(form.view().zoom, 100.0f);
    for (int i = 0; i < 450; ++i)
        form.Form_MouseDown(1, 300, 300);
    EXPECT_TRUE(std::isfinite(form.view().zoom));
    EXPECT_TRUE(std::isfinite(form.view().view_x));
    for (int i = 0; i < 800; ++i)
        form.Form_MouseDown(2, 300, 300);
    EXPECT_GT(form.view().zoom, 0.0f);
    EXPECT_TRUE(std::isfinite(form.view().view_x));
}

TEST(LandforgeForm, ToolbarKeepsAtMostOneButtonPressed) {
    form_on_project f;
    main_form& form = *f.form;
    f.load("scenery.cfg");
    f.tool(button_road);
    f.tool(button_zoom);
    int pressed = 0;
    for (int i = 1; i <= 14; ++i)
        pressed += form.button_pressed(i);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(form.button_pressed(button_zoom));
    // A click on the pressed button releases it: none pressed, cross-hair off.
    f.tool(button_zoom);
    pressed = 0;
    for (int i = 1; i <= 14; ++i)
        pressed += form.button_pressed(i);
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(form.view().crosshair_mode);
    // The panel stands exactly with "object", "select" and "edit".
    for (int b : {button_object, button_select, button_edit}) {
        f.tool(b);
        EXPECT_TRUE(form.panel_active());
        EXPECT_TRUE(form.Frame1->isVisible());
        // It stands over the right edge, below the toolbar.
        EXPECT_EQ(form.Frame1->geometry().right() + 1 + 3, form.canvas()->width());
        EXPECT_EQ(form.Frame1->y(), form.Toolbar1->height());
    }
    f.tool(button_pan);
    EXPECT_FALSE(form.panel_active());
    EXPECT_FALSE(form.Frame1->isVisible());
    // The toolbar's "open" runs Load Project.
    f.files.push_back(f.path("scenery.cfg"));
    f.tool(button_open);
    EXPECT_EQ(f.requests.back().title, "Select the location of your project");
}

TEST(LandforgeForm, CrosshairReadoutAndColours) {
    form_on_project f;
    main_form& form = *f.form;
    f.load("scenery.cfg");
    f.tool(button_select);
    f.move(0, 60, Qt::NoButton);
    EXPECT_EQ(form.Line1->x(), 0);
    EXPECT_EQ(form.Line2->y(), 60);
    // At view x 0 the readout is the picture's west edge.
    EXPECT_EQ(form.Label_1->text(), "35.0000 E");
    const geo_point g = view_to_geo(form.view(), form.frame(), form.pic_width(), form.pic_height(), 0, 900);
    EXPECT_EQ(form.Label_2->text(), QString::number(g.north, 'f', 4) + " N");
    EXPECT_EQ(form.Label_2->y(), 60 - 20);
    EXPECT_EQ(form.Label_1->x(), 7);  // 100 units right of the mouse

    // The selection colour recolours the cross-hair; Cancel changes nothing.
    f.colours.push_back(QColor(10, 20, 30));
    form.Label2_Click(0);
    EXPECT_EQ(form.colour(0), rgb(10, 20, 30));
    EXPECT_EQ(form.Label2[0]->back_colour(), QColor(10, 20, 30));
    EXPECT_EQ(form.Line1->palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_EQ(form.Label_2->palette().color(QPalette::WindowText), QColor(10, 20, 30));
    f.colours.push_back(std::nullopt);
    form.Label2_Click(1);
    EXPECT_EQ(form.colour(1), rgb(255, 255, 0));
    // A click on the swatch opens the picker. The panel takes the mouse
    // only while it is right of the panel's left edge.
    EXPECT_FALSE(form.Frame1->isEnabled());
    f.move(form.Frame1->x() + 2, 300, Qt::NoButton);
    EXPECT_TRUE(form.Frame1->isEnabled());
    f.colours.push_back(QColor(200, 0, 0));
    QTest::mouseClick(form.Label2[3], Qt::LeftButton);
    EXPECT_EQ(form.colour(3), rgb(200, 0, 0));
    EXPECT_EQ(form.Line1->palette().color(QPalette::Window), QColor(10, 20, 30));
}

TEST(LandforgeForm, FullTablesRefuseMore) {
    form_on_project f;
    main_form& form = *f.form;
    std::string text = " 10241 \r\n";
    for (int i = 0; i < table_rows; ++i)
        text += " 15  15  0  1  0 \r\n";
    text += " 0 \r\n";
    f.dir.write("full.txt", text);
    f.load("full.txt");
    ASSERT_EQ(f.t().point_count, table_rows);
    for (int b : {button_road, button_area, button_object}) {
        f.tool(b);
        const std::size_t seen = f.messages.size();
        f.click(400, 400);
        ASSERT_EQ(f.messages.size(), seen + 1);
        EXPECT_EQ(f.messages.back().kind, message_kind::warning);
        EXPECT_EQ(f.t().point_count, table_rows);
    }
    // A full object table: an object click appends no point either.
    text = " 0 \r\n 10241 \r\n";
    for (int i = 0; i < table_rows; ++i)
        text += "S\r\n 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n";
    f.dir.write("objects.txt", text);
    f.load("objects.txt");
    ASSERT_EQ(f.t().object_count, table_rows);
    f.tool(button_pan);
    f.tool(button_object);
    ASSERT_TRUE(form.button_pressed(button_object));
    const std::size_t seen = f.messages.size();
    f.click(400, 400);
    ASSERT_EQ(f.messages.size(), seen + 1);
    EXPECT_EQ(f.t().point_count, 0);
    // A road point still goes in: it needs no record.
    f.tool(button_road);
    f.click(400, 400);
    EXPECT_EQ(f.t().point_count, 1);
    EXPECT_FALSE(form.apply_object_fields(0));
    EXPECT_EQ(f.t().points[0].object_link, 0.0f);
}

TEST(LandforgeForm, OpensIslesStarterProject) {
    const fs::path isle = fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle";
    ASSERT_TRUE(fs::exists(isle / "points.txt")) << isle;
    form_on_project f;
    main_form& form = *f.form;
    ASSERT_TRUE(form.open_project(QString::fromStdString((isle / "points.txt").string())));
    EXPECT_TRUE(f.messages.empty());
    const project_tables& t = f.t();
    // The harbour's objects, each an object point linked to its own record.
    ASSERT_EQ(t.object_count, 6);
    ASSERT_EQ(t.point_count, 6);
    std::vector<std::string> names;
    for (int i = 0; i < t.point_count; ++i) {
        const point_row& r = t.points[i];
        const int row = link_row(t, r.object_link);
        EXPECT_EQ(r.kind, 3.0f);
        ASSERT_GE(row, 0);
        names.push_back(t.object_name[row]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"BlinkRG", "BlinkL", "Sphere", "Sphere", "Light", "pier.txt"}));
    // The buoy out in the water lies south of the light on the hillside.
    EXPECT_GT(t.points[0].y, t.points[4].y);
    EXPECT_NEAR(form.frame().lon_west, 5, 1e-6);
    // Saving it unchanged gives the same bytes.
    f.files.push_back(f.path("copy.txt"));
    form.save->trigger();
    EXPECT_EQ(read_bytes(f.dir.file("copy.txt")), read_bytes(isle / "points.txt"));
}

namespace {

// Picks entry `text` of the type list as the user does (a pick, not typing).
void pick_type(main_form& form, const QString& text) {
    const int i = form.combo1->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    form.combo1->setCurrentIndex(i);
    emit form.combo1->activated(i);
}

QStringList captions(const main_form& form) {
    QStringList out;
    for (QLabel* l : form.Label1)
        out << l->text();
    return out;
}
QStringList boxes(const main_form& form) {
    QStringList out;
    for (QLineEdit* t : form.Text1)
        out << t->text();
    return out;
}

// Writes tables as the project's points file and opens it.
void open_tables(form_on_project& f, const project_tables& t, const std::string& name = "points.txt") {
    f.dir.write(name, format_points_file(t));
    f.load(name);
    ASSERT_TRUE(f.form->map_loaded());
}

}  // namespace

TEST(LandforgeForm, TypeListAndSetProperties) {
    form_on_project f;
    main_form& form = *f.form;
    // Picking "Thermal" fills captions and defaults; box 0 shows the pick.
    pick_type(form, "Thermal");
    EXPECT_EQ(captions(form), (QStringList{"Name", "", "", "R min", "R max", "V core"}));
    EXPECT_EQ(boxes(form), (QStringList{"Thermal", "0", "0", "150", "300", "10"}));
    pick_type(form, "Object");
    EXPECT_EQ(captions(form), (QStringList{"Name", "Elev", "Angle", "size X", "Size Y", "Size Z"}));
    EXPECT_EQ(boxes(form)[0], "Object");
    // Typing into the list's own field changes nothing.
    form.combo1->setEditText(QStringLiteral("Sphere"));
    EXPECT_EQ(captions(form)[2], "Angle");

    f.load("scenery.cfg");
    pick_type(form, "");
    EXPECT_EQ(boxes(form), (QStringList{"", "0", "0", "1", "1", "1"}));

    // A road point without a record, selected: the road's defaults.
    f.tool(button_road);
    f.click(100, 100);
    f.tool(button_select);
    f.click(100, 100);
    ASSERT_EQ(form.selected().selected_point, 0);
    EXPECT_EQ(boxes(form), (QStringList{"Road_a", "1000", "20", "0", "0", "2"}));
    EXPECT_EQ(form.combo1->currentText(), "");
    // Set Properties appends a record, then overwrites it.
    form.Text1[0]->setText(QStringLiteral("DarkRoad_b"));
    form.Text1[2]->setText(QStringLiteral("12.5 m"));
    form.Command1->click();
    ASSERT_EQ(f.t().object_count, 1);
    EXPECT_EQ(f.t().points[0].object_link, 1.0f);
    EXPECT_EQ(f.t().object_name[0], "DarkRoad_b");
    EXPECT_EQ(f.t().object_params[0][1], 12.5f);
    form.Text1[2]->setText(QStringLiteral("abc"));
    form.Command1->click();
    EXPECT_EQ(f.t().object_count, 1);
    EXPECT_EQ(f.t().object_params[0][1], 0.0f);
    // The stored record shows on the next selection, numbers with ".".
    form.Text1[3]->setText(QStringLiteral("0.25"));
    form.Command1->click();
    f.click(400, 400);
    f.click(100, 100);
    EXPECT_EQ(boxes(form), (QStringList{"DarkRoad_b", "1000", "0", "0.25", "0", "2"}));
    EXPECT_EQ(captions(form)[1], "Length");
    // A name that would break the points file is refused.
    form.Text1[0]->setText(QStringLiteral("a,b"));
    form.Command1->click();
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.t().object_name[0], "DarkRoad_b");
}

TEST(LandforgeForm, MenuSwitchesAndViewOptions) {
    form_on_project f;
    main_form& form = *f.form;
    f.load("scenery.cfg");
    // road_draw twice: pressed "End", raised "Start".
    form.road_draw->trigger();
    EXPECT_TRUE(form.button_pressed(button_road));
    EXPECT_EQ(form.road_draw->text(), "End");
    form.road_draw->trigger();
    EXPECT_FALSE(form.button_pressed(button_road));
    EXPECT_EQ(form.road_draw->text(), "Start");
    // Pressed on the toolbar first: the menu raises it, the caption stays.
    f.tool(button_object);
    form.add_object->trigger();
    EXPECT_FALSE(form.button_pressed(button_object));
    EXPECT_EQ(form.add_object->text(), "Add");

    // Delete items are enabled by what is selected.
    form.roads_Click();
    form.areas_Click();
    form.object_Click();
    EXPECT_FALSE(form.road_delete->isEnabled());
    EXPECT_FALSE(form.area_delete->isEnabled());
    EXPECT_FALSE(form.delete_object->isEnabled());
    f.tool(button_area);
    f.click(100, 100);
    f.click(200, 100);
    f.tool(button_select);
    f.click(200, 100);
    form.areas_Click();
    form.object_Click();
    EXPECT_TRUE(form.area_delete->isEnabled());
    EXPECT_TRUE(form.delete_object->isEnabled());
    form.area_delete->trigger();
    EXPECT_EQ(f.t().point_count, 0);

    // "Invert Colors" inverts on every click; the swatches follow.
    f.colours.push_back(QColor(128, 0, 0));
    form.Label2_Click(1);
    ASSERT_EQ(form.colour(1), 128);
    form.Check2->click();
    EXPECT_EQ(form.colour(1), 16777087);
    EXPECT_EQ(form.colour(0), 0);
    EXPECT_EQ(form.Label2[1]->back_colour(), to_qcolor(16777087));
    form.Check2->click();
    EXPECT_EQ(form.colour(1), 128);

    // "Thick Lines": two-pixel lines. A horizontal road's line is 2 rows
    // high where it was 1.
    f.tool(button_road);
    f.click(100, 300);
    f.click(300, 300);
    auto rows_of_line = [&] {
        const QImage& img = form.view_image();
        int n = 0;
        for (int y = 290; y <= 310; ++y)
            n += img.pixelColor(200, y) == to_qcolor(form.colour(1));
        return n;
    };
    EXPECT_EQ(rows_of_line(), 1);
    form.Check1->click();
    EXPECT_EQ(form.line_width(), 2);
    EXPECT_EQ(rows_of_line(), 2);
}

TEST(LandforgeForm, ExportsThroughItsDialog) {
    form_on_project f;
    main_form& form = *f.form;
    project_tables t;
    auto add = [&t](float x, float y, int joined, int kind, int link) {
        t.points[static_cast<std::size_t>(t.point_count++)] = {x, y, static_cast<float>(joined),
                                                               static_cast<float>(kind), static_cast<float>(link)};
    };
    add(1000, 1000, 0, kind_object, 0);
    add(2000, 2000, 0, kind_area, 0);
    add(3000, 2000, 1, kind_area, 0);
    add(3000, 3000, 1, kind_area, 0);
    add(2000, 2000, 1, kind_area, 0);
    add(500, 4000, 0, kind_road, 0);
    add(1500, 4000, 1, kind_road, 0);
    open_tables(f, t);
    f.tool(button_select);
    f.click(static_cast<int>(2000 / 15), static_cast<int>(2000 / 15));
    ASSERT_EQ(form.selected().selected_first, 1);
    // The selected area's fill preview: plus marks in the selection colour
    // inside the area.
    int marked = 0;
    const QImage& img = form.view_image();
    for (int y = 2000 / 15 + 5; y < 3000 / 15 - 5; ++y)
        for (int x = 2000 / 15 + 5; x < 3000 / 15 - 5; ++x)
            marked += img.pixelColor(x, y) == to_qcolor(form.colour(0));
    EXPECT_GT(marked, 20);

    f.files.push_back(f.path("objects.txt"));
    form.export_->trigger();
    ASSERT_EQ(f.requests.back().title, "Select the location of your project");
    EXPECT_EQ(f.requests.back().file_name, "objects.txt");
    EXPECT_TRUE(f.requests.back().save);
    const std::string text = read_bytes(f.dir.file("objects.txt"));
    EXPECT_EQ(text.rfind("// This file was created by Scenery Editor utility\r\n", 0), 0u);
    EXPECT_NE(text.find("buildrw1"), std::string::npos);
    EXPECT_NE(text.find("Array_a"), std::string::npos);
    EXPECT_NE(text.find("// Road start point -  5 \r\n"), std::string::npos);
    EXPECT_EQ(form.selected().selected_first, -1);
    EXPECT_EQ(form.selected().selected_end, -1);
    EXPECT_TRUE(f.messages.empty());
    // The toolbar button runs the same command; Cancel writes nothing.
    fs::remove(f.dir.file("objects.txt"));
    f.tool(button_export);
    EXPECT_FALSE(fs::exists(f.dir.file("objects.txt")));
}

TEST(LandforgeForm, ExportWithoutSceneryCfgIsRefused) {
    form_on_project f;
    fs::remove(f.dir.file("scenery.cfg"));
    project_tables t;
    t.point_count = 1;
    t.points[0] = {100, 100, 0, kind_object, 0};
    open_tables(f, t);
    const std::size_t requests = f.requests.size();
    f.files.push_back(f.path("objects.txt"));
    f.form->export_->trigger();
    EXPECT_EQ(f.requests.size(), requests);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_FALSE(fs::exists(f.dir.file("objects.txt")));
}

TEST(LandforgeForm, GeoreferencedPictureAndCalibration) {
    form_on_project f;
    main_form& form = *f.form;
    fs::create_directories(f.dir.file("maps.old"));
    QImage chart(64, 32, QImage::Format_RGB32);
    chart.fill(QColor(250, 20, 20));
    ASSERT_TRUE(chart.save(QString::fromStdString(f.dir.file("maps.old/chart.jpg")), "JPG"));
    f.load("scenery.cfg");
    const float w = form.pic_width(), h = form.pic_height();

    // No calibration file: the default table, the picture over the map.
    f.files.push_back(f.path("maps.old/chart.jpg"));
    form.load_georef->trigger();
    ASSERT_TRUE(form.georef_loaded());
    EXPECT_EQ(f.requests.back().filter, "Jpeg Files (*.jpg);;Bitmap Files (*.bmp)");
    EXPECT_EQ(form.pic1->picture.width(), 64);
    EXPECT_EQ(form.georef(1).map_x, w);
    QColor c = form.view_image().pixelColor(50, 50);
    EXPECT_GT(c.red(), 200);
    EXPECT_LT(c.green(), 60);

    // The position form: Cancel changes nothing; Ok in the picture's upper
    // left quarter sets reference pair 0.
    f.tool(button_calibrate);
    int shown = 0;
    bool press_ok = false;
    form.set_geo_pos_function([&](geo_pos_form& g) {
        ++shown;
        EXPECT_EQ(g.windowTitle(), "Enter coordinates at this position");
        if (press_ok) {
            g.Text1->setText(QStringLiteral("35.0"));
            g.Text2->setText(QStringLiteral("32.5166667"));
            g.Command1->click();
        } else {
            g.Command2->click();
        }
    });
    f.click(50, 40);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(form.georef(0).map_x, 0.0f);
    press_ok = true;
    f.click(50, 40);
    EXPECT_EQ(shown, 2);
    EXPECT_NEAR(form.georef(0).image_x, 50 * 15, 1);
    EXPECT_NEAR(form.georef(0).image_y, 40 * 15, 1);
    EXPECT_NEAR(form.georef(0).map_x, 0, 1);  // the typed spot is the map's corner
    EXPECT_NEAR(form.georef(0).map_y, 0, 1);
    EXPECT_EQ(form.georef(1).map_x, w);  // pair 1 keeps its values
    // The picture moved: its corner spot now lies on the map's corner.
    EXPECT_NEAR(form.view().georef_offset_x, -50 * 15 * form.view().georef_scale_x, 1);

    // Saving writes the calibration beside the picture, in its own folder.
    f.files.push_back(f.path("points.txt"));
    form.save->trigger();
    georef_pair back[2];
    std::string text, error;
    ASSERT_TRUE(tooltext::read_file(f.dir.file("maps.old/chart.txt"), 1000, text, error)) << error;
    ASSERT_TRUE(parse_georef(text, back, error)) << error;
    EXPECT_NEAR(back[0].image_x, 750, 1);
    EXPECT_NEAR(back[1].image_y, h, 1e-3);
    EXPECT_FALSE(fs::exists(f.dir.file("maps.txt")));

    // Cancel drops the picture: the map comes back, nothing more is saved.
    form.load_georef->trigger();
    EXPECT_FALSE(form.georef_loaded());
    EXPECT_EQ(form.pic1->picture.width(), 256);
    fs::remove(f.dir.file("maps.old/chart.txt"));
    f.files.push_back(f.path("points.txt"));
    form.save->trigger();
    EXPECT_FALSE(fs::exists(f.dir.file("maps.old/chart.txt")));
    // An unreadable picture: a message, the shown picture kept.
    f.dir.write("broken.jpg", "not a picture");
    f.files.push_back(f.path("broken.jpg"));
    form.load_georef->trigger();
    EXPECT_FALSE(form.georef_loaded());
    EXPECT_EQ(form.pic1->picture.width(), 256);
    EXPECT_FALSE(f.messages.empty());
}

TEST(LandforgeForm, IslesChartLiesOnItsCalibratedRectangle) {
    const fs::path isle = fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle";
    form_on_project f;
    main_form& form = *f.form;
    ASSERT_TRUE(form.open_project(QString::fromStdString((isle / "points.txt").string())));
    f.files.push_back(QString::fromStdString((isle / "chart.jpg").string()));
    form.load_georef->trigger();
    ASSERT_TRUE(form.georef_loaded());
    EXPECT_TRUE(f.messages.empty());
    // The chart covers map pixels 384..640: its middle is coloured, the map
    // outside it is grey.
    auto view_pixel = [&](double map_pixel_x, double map_pixel_y) {
        const QPointF p = form.view_position(static_cast<float>(map_pixel_x * 2540 / 96),
                                             static_cast<float>(map_pixel_y * 2540 / 96));
        return form.view_image().pixelColor(static_cast<int>(p.x() / 15), static_cast<int>(p.y() / 15));
    };
    form.centre_view_on_picture();
    const QColor inside = view_pixel(520, 600);  // sea south of the island
    EXPECT_GT(inside.blue(), inside.red() + 20);
    const QColor land = view_pixel(505, 520);
    EXPECT_GT(land.red(), land.blue() + 20);
    EXPECT_NEAR(form.view().georef_scale_x, 0.25f, 1e-6);
    EXPECT_NEAR(form.view().georef_offset_x, 384 * 2540.0 / 96, 0.5);
}

TEST(LandforgeForm, ImportsWaypointsAndConvertsPorts) {
    form_on_project f;
    main_form& form = *f.form;
    // Before a project the import refuses at once.
    form.import_mapsource->trigger();
    EXPECT_EQ(f.messages.size(), 1u);
    EXPECT_TRUE(f.requests.empty());
    f.load("scenery.cfg");
    f.dir.write("wp.txt", "h1\r\nh2\r\nh3\r\nh4\r\nh5\r\n"
                          "Waypoint\tA\t\tUser\tN32.00000 E036.00000\t\r\n"
                          "Waypoint\tB\t\tUser\tN31.00000 E037.00000\t\r\n");
    pick_type(form, "Light");
    f.files.push_back(f.path("wp.txt"));
    form.import_mapsource->trigger();
    EXPECT_EQ(f.requests.back().title, "Select Mapsource text file to convert");
    ASSERT_EQ(f.t().point_count, 2);
    ASSERT_EQ(f.t().object_count, 2);
    EXPECT_EQ(f.t().object_name[1], "Light");
    EXPECT_EQ(form.selected().selected_point, 1);
    const geo_point g = map_to_geo(form.frame(), form.pic_width(), form.pic_height(), f.t().points[0].x,
                                   f.t().points[0].y);
    EXPECT_NEAR(g.east, 36.0, 1e-3);
    EXPECT_NEAR(g.north, 32.0, 1e-3);
    EXPECT_EQ(f.messages.size(), 1u);

    fs::create_directories(f.dir.file("ports"));
    f.dir.write("ports/ports.txt", "34.98, 32.82, Haifa\r\n35.1, 33.0\r\n");
    f.files.push_back(f.path("ports/ports.txt"));
    form.convert_ports->trigger();
    EXPECT_EQ(f.requests.back().title, "Select Ports text file to convert");
    const std::string radio = read_bytes(f.dir.file("ports/radio_out.txt"));
    EXPECT_EQ(radio.rfind(" 34.98  32.82  0  360 -1  100  500  30 \r\ncountry.wav\r\n", 0), 0u);
    EXPECT_NE(radio.find("Welcome to Haifa,have fun.\r\n"), std::string::npos);
    // The cut-off second port: a message naming its line.
    ASSERT_EQ(f.messages.size(), 2u);
    EXPECT_TRUE(f.messages.back().text.contains(QStringLiteral("line 2"))) << f.messages.back().text.toStdString();
}

// The property panel as a user reaches it: the pointer moved from the map
// onto the panel (events on the top window, delivered to whatever lies
// under the pointer) enables it, a click on its type list opens the list
// and a pick from it sets the type; no click on the panel places an
// object on the map under it.
TEST(LandforgeForm, ThePanelWorksFromAPlainPointerMoveAndKeepsItsClicks) {
    form_on_project f;
    main_form& form = *f.form;
    f.load("scenery.cfg");
    ASSERT_TRUE(form.map_loaded());
    f.tool(button_object);
    ASSERT_TRUE(form.Frame1->isVisible());
    QWindow* top = form.windowHandle();
    ASSERT_NE(top, nullptr);
    const auto in_top = [&form](const QWidget* w, QPoint p) { return w->mapTo(&form, p); };

    QTest::mouseMove(top, in_top(form.canvas(), QPoint(100, 150)));
    EXPECT_FALSE(form.Frame1->isEnabled());
    const int points = f.t().point_count;
    const int objects = f.t().object_count;

    // Onto the panel: a plain move, as the pointer crosses its edge.
    const QPoint combo = in_top(form.combo1, form.combo1->rect().center());
    QTest::mouseMove(top, combo - QPoint(20, 0));
    QTest::mouseMove(top, combo);
    EXPECT_TRUE(form.Frame1->isEnabled());
    // A click on the panel's empty lower part reaches nothing under it.
    const QPoint blank = in_top(form.Frame1, QPoint(form.Frame1->width() / 2, form.Frame1->height() - 10));
    QTest::mouseMove(top, blank);
    QTest::mouseClick(top, Qt::LeftButton, {}, blank);
    EXPECT_EQ(f.t().point_count, points);

    // The type list: opened by a click on its arrow, an entry picked in
    // its popup.
    const QPoint arrow = in_top(form.combo1, QPoint(form.combo1->width() - 6, form.combo1->height() / 2));
    QTest::mouseMove(top, arrow);
    QTest::mouseClick(top, Qt::LeftButton, {}, arrow);
    QAbstractItemView* view = form.combo1->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));
    int pick = -1;
    for (int i = 0; i < form.combo1->count() && pick < 0; ++i)
        if (!form.combo1->itemText(i).isEmpty() &&
            view->viewport()->rect().contains(view->visualRect(view->model()->index(i, 0))))
            pick = i;
    ASSERT_GE(pick, 0);
    QWindow* popup = view->window()->windowHandle();
    ASSERT_NE(popup, nullptr);
    const QPoint item = view->viewport()->mapTo(view->window(), view->visualRect(view->model()->index(pick, 0)).center());
    QTest::mouseMove(popup, item);
    QTest::mouseClick(popup, Qt::LeftButton, {}, item);
    EXPECT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }));
    EXPECT_EQ(form.Text1[0]->text(), form.combo1->itemText(pick));
    EXPECT_EQ(f.t().point_count, points);
    EXPECT_EQ(f.t().object_count, objects);

    // Back on the map the panel greys and the tool places objects again.
    QTest::mouseMove(top, in_top(form.canvas(), QPoint(100, 150)));
    EXPECT_FALSE(form.Frame1->isEnabled());
    QTest::mouseClick(top, Qt::LeftButton, {}, in_top(form.canvas(), QPoint(100, 150)));
    EXPECT_EQ(f.t().point_count, points + 1);
}
