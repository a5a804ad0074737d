// The "Beacon Editor" form driven as a user drives it, under Qt's offscreen
// platform: listing a folder, loading, editing with the buttons and bars,
// saving with OK and with Cancel, and the errors that must not end the tool.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/lightplot/form.h"

using namespace lightplot;
using testing_support::temp_dir;
namespace fs = std::filesystem;

namespace {

// The fixture folder comes from the LIGHTPLOT_FIXTURES macro set at build time.
const fs::path fixtures = LIGHTPLOT_FIXTURES;

// One recorded call to the message function: its kind, text and title.
struct message {
    message_kind kind;
    QString text;
    QString title;
};

// Stands in for the message boxes: records each one and answers OK unless
// told otherwise.
struct message_log {
    std::vector<message> seen;
    // Queued answers are used front first, one for each message; once the queue is empty, every
    // message is answered OK.
    std::deque<message_answer> answers;

    // The function captures this, so the log must outlive the form that calls it.
    message_function function() {
        return [this](message_kind kind, const QString& text, const QString& title) {
            seen.push_back({kind, text, title});
            if (answers.empty())
                return message_answer::ok;
            message_answer a = answers.front();
            answers.pop_front();
            return a;
        };
    }
    // The number of recorded messages of one kind.
    int count(message_kind kind) const {
        int n = 0;
        for (const auto& m : seen)
            n += m.kind == kind;
        return n;
    }
};

// A form on a fresh copy of the fixture folder, shown, with its messages
// recorded.
struct form_on_fixtures {
    // Members are destroyed in reverse order, so the form goes first, then the log it calls, then
    // the folder it reads.
    temp_dir dir;
    message_log messages;
    std::unique_ptr<Form1> form;

    // With copy false the form starts on an empty folder.
    explicit form_on_fixtures(bool copy = true) {
        if (copy)
            fs::copy(fixtures / "beacons", dir.path(), fs::copy_options::recursive);
        form = std::make_unique<Form1>(QString::fromStdString(dir.path()));
        form->set_message_function(messages.function());
        form->show();
        // Waiting until the window is exposed lets the mouse clicks land on laid-out widgets.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // The text of each row of a list, in order.
    QStringList items(QListWidget* list) const {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // Clicks the centre of the item's rectangle in the viewport, as a user would; the name must
    // match exactly one item.
    void click_file(const QString& name) {
        auto found = form->List1->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QListWidget* l = form->List1;
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(found[0]).center());
    }

    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

// Binary mode keeps the CR LF bytes, so files compare byte for byte.
std::string read_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The same bearing-to-pixel mapping as the sector drawing: a circle of 0.75 of the half size,
// bearings clockwise from north, and y growing downwards.
QColor image_at_bearing(const QImage& img, double degrees) {
    double b = degrees * 3.14159265358979 / 180;
    int x = static_cast<int>(std::lround((0.75 * std::sin(b) + 1) / 2 * img.width()));
    int y = static_cast<int>(std::lround((1 - 0.75 * std::cos(b)) / 2 * img.height()));
    return img.pixelColor(x, y);
}

}  // namespace

// The name box starts as "blink.def"; the file list takes blink*.def in any letter case.
TEST(BeaconEditorForm, ListsTheBeaconFilesOfItsFolder) {
    form_on_fixtures f;
    EXPECT_EQ(f.form->windowTitle(), "Beacon Editor");
    EXPECT_EQ(f.form->Text1->text(), "blink.def");
    // The pattern blink*.def in any case; not folders, not other names.
    EXPECT_EQ(f.items(f.form->List1), (QStringList{"blink1.def", "blink_bad.def", "Blink_Harbour.DEF"}));
    EXPECT_EQ(f.form->current_folder(), fs::path(f.dir.path()));

    // Into a sub-folder through the folder list, and back up.
    fs::create_directory(f.dir.file("sub"));
    f.dir.write("sub/blinkA.def", " 0 \r\n\r\n 0 \r\n");
    // Setting the path again re-reads the folder, so the new sub-folder appears.
    f.form->Dir1->set_path(QString::fromStdString(f.dir.path()));
    auto sub = f.form->Dir1->findItems("sub", Qt::MatchEndsWith);
    ASSERT_EQ(sub.size(), 1);
    f.form->Dir1->setCurrentItem(sub[0]);
    f.form->Dir1->setFocus();
    // Return on a folder item enters it, and the file list follows.
    QTest::keyClick(f.form->Dir1, Qt::Key_Return);
    EXPECT_EQ(f.form->current_folder(), fs::path(f.dir.file("sub")));
    EXPECT_EQ(f.items(f.form->List1), QStringList{"blinkA.def"});
    // The way up is the item whose text ends in the top folder's own name.
    auto up = f.form->Dir1->findItems(QString::fromStdString(fs::path(f.dir.path()).filename().string()),
                                      Qt::MatchEndsWith);
    ASSERT_FALSE(up.isEmpty());
    f.form->Dir1->setCurrentItem(up[0]);
    QTest::keyClick(f.form->Dir1, Qt::Key_Return);
    // Back in the top folder, the three fixture files are listed again.
    EXPECT_EQ(f.form->List1->count(), 3);
    EXPECT_TRUE(f.messages.seen.empty());
}

TEST(BeaconEditorForm, LoadingSelectsTheLastSectorAndSegment) {
    form_on_fixtures f;
    f.click_file("blink1.def");
    Form1& form = *f.form;
    EXPECT_EQ(form.Text1->text(), "blink1.def");
    EXPECT_EQ(f.items(form.List2), (QStringList{"Sector  1", "Sector  2"}));
    EXPECT_EQ(f.items(form.List3), (QStringList{"Segment  1", "Segment  2", "Segment  3"}));
    EXPECT_EQ(form.List2->currentRow(), 1);
    EXPECT_EQ(form.List3->currentRow(), 2);
    // The base angle is the selected sector's stored angle; HScroll1 at 90 is no offset from it,
    // one step a degree.
    EXPECT_EQ(form.base_angle(), 3.141593f);
    EXPECT_EQ(form.HScroll1->value(), 90);
    EXPECT_EQ(form.HScroll2[0]->value(), 0);
    EXPECT_EQ(form.HScroll2[1]->value(), 255);
    EXPECT_EQ(form.HScroll2[2]->value(), 0);
    EXPECT_EQ(form.Shape1->fill(), QColor(0, 255, 0));
    // The time bar counts quarter seconds: 16 is segment 3's 4 s, and segment 1's 1 s below shows
    // as 4.
    EXPECT_EQ(form.HScroll3->value(), 16);
    EXPECT_FALSE(form.Check1->isChecked());
    ASSERT_EQ(form.model().kept_line_count, 2);
    EXPECT_EQ(form.model().kept_lines[1], "tower  0 0 0  0 0 0  0 5.5 0  0 0 0");

    // The drawings: sector 1 red from north to south through east, sector 2
    // green round the west; the light on for the first second.
    EXPECT_EQ(image_at_bearing(form.Picture1->image, 90), QColor(255, 0, 0));
    EXPECT_EQ(image_at_bearing(form.Picture1->image, 270), QColor(0, 255, 0));
    const QImage& seg = form.Picture2->image;
    // The low row lies at y 0.2 on the scale from 1.5 at the top to -0.5 at the bottom, that is
    // (1.5 - 0.2) / 2 of the height.
    int low = static_cast<int>(seg.height() * (1.5 - 0.2) / 2);
    // On the 10 s line, 5 percent of the width is 0.5 s, still in the lit first second; 25 percent
    // is 2.5 s, dark.
    EXPECT_EQ(seg.pixelColor(static_cast<int>(seg.width() * 0.05), low), QColor(255, 255, 0));
    EXPECT_EQ(seg.pixelColor(static_cast<int>(seg.width() * 0.25), low), QColor(Qt::white));

    // Picking another sector loads it into the bars without changing it.
    form.List2->setCurrentRow(0);
    EXPECT_EQ(form.base_angle(), 0.0f);
    EXPECT_EQ(form.HScroll2[0]->value(), 255);
    EXPECT_EQ(form.Shape1->fill(), QColor(255, 0, 0));
    form.List3->setCurrentRow(0);
    EXPECT_EQ(form.HScroll3->value(), 4);
    EXPECT_TRUE(form.Check1->isChecked());
    EXPECT_TRUE(f.messages.seen.empty());
}

TEST(BeaconEditorForm, EditsAndSavesWithCancelAndWithOk) {
    form_on_fixtures f;
    Form1& form = *f.form;
    f.click_file("blink1.def");

    // Command1 adds sector 3 at sector 2's angle plus 0.5 and selects it.
    f.click(form.Command1);  // Add Sector
    EXPECT_EQ(form.List2->count(), 3);
    EXPECT_EQ(form.List2->currentRow(), 2);
    EXPECT_EQ(form.model().sectors[3][0], 3.141593f + 0.5f);
    // 120 - 90 puts the sector 30 degrees past about 208.6 degrees, near 238.6, so the bearing 260
    // falls inside it and shows its new colour.
    form.HScroll1->setValue(120);  // 30 degrees on from where it was picked
    form.HScroll2[0]->setValue(200);
    form.HScroll2[2]->setValue(50);
    EXPECT_EQ(form.Shape1->fill(), QColor(200, 0, 50));
    EXPECT_EQ(image_at_bearing(form.Picture1->image, 260), QColor(200, 0, 50));

    // Command3 removes the last segment; the selection moves to segment 2 at 1.5 s, bar 6.
    f.click(form.Command3);  // Delete Segment: the last one goes
    EXPECT_EQ(form.List3->count(), 2);
    EXPECT_EQ(form.HScroll3->value(), 6);
    // Command4 adds 1.5 + 0.5 = 2.0 s, bar 8.
    f.click(form.Command4);  // Add Segment: 0.5 s after the one before
    EXPECT_EQ(form.model().segments[3][0], 2.0f);
    EXPECT_EQ(form.HScroll3->value(), 8);
    // One step adds a quarter second: 2.0 becomes 2.25.
    form.HScroll3->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(form.model().segments[3][0], 2.25f);
    form.HScroll3->setValue(13);
    // The check box sets segment 3's flag to 1.
    f.click(form.Check1);
    EXPECT_EQ(form.model().segments[3][1], 1.0f);

    form.Text1->setText("blink_new.def");
    // The first save is answered Cancel: the question is asked and nothing is written. The next
    // save takes the default OK.
    f.messages.answers = {message_answer::cancel};
    f.click(form.Command5);
    ASSERT_EQ(f.messages.seen.size(), 1u);
    EXPECT_EQ(f.messages.seen[0].kind, message_kind::question);
    EXPECT_EQ(f.messages.seen[0].text, "Ok to save blink_new.def");
    EXPECT_EQ(f.messages.seen[0].title, "Save beacon file");
    EXPECT_FALSE(f.dir.exists("blink_new.def"));

    f.click(form.Command5);
    EXPECT_EQ(f.messages.seen.size(), 2u);
    EXPECT_EQ(f.dir.read("blink_new.def"), read_bytes(fixtures / "expected_edit.def"));
    // After the save the new file joins the end of the list.
    EXPECT_EQ(f.items(form.List1), (QStringList{"blink1.def", "blink_bad.def", "Blink_Harbour.DEF", "blink_new.def"}));

    // Read back: the same counts, rows and kept lines.
    beacon back;
    std::string error;
    ASSERT_TRUE(read_beacon_file(f.dir.file("blink_new.def"), back, error)) << error;
    EXPECT_EQ(back.segment_count, form.model().segment_count);
    EXPECT_EQ(back.sector_count, form.model().sector_count);
    // Segment values read back exactly; sector angles carry more digits than are printed, so they
    // are compared within float tolerance.
    for (int i = 1; i <= back.segment_count; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(back.segments[i][k], form.model().segments[i][k]);
    for (int i = 1; i <= back.sector_count; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(back.sectors[i][k], form.model().sectors[i][k]);
    ASSERT_EQ(back.kept_line_count, form.model().kept_line_count);
    for (int i = 0; i < back.kept_line_count; ++i)
        EXPECT_EQ(back.kept_lines[i], form.model().kept_lines[i]);

    // OK on an existing name overwrites it without a further question; a name
    // that differs only in case is the same file.
    form.Text1->setText("BLINK1.DEF");
    f.click(form.Command5);
    EXPECT_EQ(f.messages.seen.size(), 3u);
    EXPECT_EQ(f.dir.read("blink1.def"), read_bytes(fixtures / "expected_edit.def"));
    EXPECT_FALSE(f.dir.exists("BLINK1.DEF"));
}

TEST(BeaconEditorForm, AddAndDeleteStopAtTheirLimits) {
    form_on_fixtures f(false);
    Form1& form = *f.form;
    EXPECT_EQ(form.List1->count(), 0);
    f.click(form.Command1);
    f.click(form.Command4);
    EXPECT_EQ(form.model().sectors[1][0], 0.5f);
    EXPECT_EQ(form.model().segments[1][0], 0.5f);
    // The first segment's 0.5 s shows as bar 2.
    EXPECT_EQ(form.HScroll3->value(), 2);
    EXPECT_EQ(form.List2->item(0)->text(), "Sector  1");
    for (int i = 0; i < 30; ++i) {
        f.click(form.Command1);
        f.click(form.Command4);
    }
    // Thirty-one adds of each kind in all, yet each list stops at 25 rows.
    EXPECT_EQ(form.List2->count(), 25);
    EXPECT_EQ(form.List3->count(), 25);
    EXPECT_EQ(form.List3->currentRow(), 24);
    for (int i = 0; i < 30; ++i) {
        f.click(form.Command2);
        f.click(form.Command3);
    }
    EXPECT_EQ(form.model().sector_count, 0);
    EXPECT_EQ(form.model().segment_count, 0);
    EXPECT_EQ(form.List2->count(), 0);
    // With nothing selected the bars change nothing, row 0 least of all.
    form.HScroll1->setValue(10);
    form.HScroll2[0]->setValue(99);
    form.HScroll3->setValue(50);
    f.click(form.Check1);
    EXPECT_EQ(form.model().sectors[0][0], 0.0f);
    EXPECT_EQ(form.model().sectors[0][1], 0.0f);
    EXPECT_EQ(form.model().segments[0][0], 0.0f);
    EXPECT_EQ(form.model().segments[0][1], 0.0f);
    // The rows kept their values and come back on the next add.
    f.click(form.Command1);
    EXPECT_EQ(form.model().sectors[1][0], 0.5f);
    EXPECT_TRUE(f.messages.seen.empty());
}

TEST(BeaconEditorForm, BarsSetByTheProgramDoNotChangeTheBeacon) {
    form_on_fixtures f;
    // Values beyond the bars' ranges: the bars show them held to the range,
    // the beacon keeps them. The flag 2 shows as "Light On", and that check
    // box change writes 1 back.
    f.dir.write("blink_wide.def", " 1 \r\n 31.1  2 \r\n\r\n 1 \r\n 7.5  300  -4  12.4 \r\n");
    f.form->refresh_file_list();
    f.click_file("blink_wide.def");
    Form1& form = *f.form;
    EXPECT_EQ(form.HScroll3->value(), 120);
    EXPECT_EQ(form.HScroll2[0]->value(), 255);
    EXPECT_EQ(form.HScroll2[1]->value(), 0);
    EXPECT_EQ(form.HScroll2[2]->value(), 12);
    EXPECT_EQ(form.model().segments[1][0], 31.1f);
    EXPECT_EQ(form.model().sectors[1][0], 7.5f);
    EXPECT_EQ(form.model().sectors[1][1], 300.0f);
    EXPECT_EQ(form.model().sectors[1][2], -4.0f);
    EXPECT_TRUE(form.Check1->isChecked());
    EXPECT_EQ(form.model().segments[1][1], 1.0f);
    // A colour bar the user moves takes all three bars' values.
    form.HScroll2[1]->setValue(5);
    EXPECT_EQ(form.model().sectors[1][1], 255.0f);
    EXPECT_EQ(form.model().sectors[1][2], 5.0f);
    EXPECT_EQ(form.model().sectors[1][3], 12.0f);
    EXPECT_TRUE(f.messages.seen.empty());
}

TEST(BeaconEditorForm, FileErrorsAreShownAndTheBeaconKept) {
    form_on_fixtures f;
    Form1& form = *f.form;
    f.click_file("blink1.def");
    // A copy of the loaded model, to compare after the failed loads.
    beacon before = form.model();

    // A bad file gives one error naming the file and the line; the model, the selected list item
    // and the name box all stay as before.
    f.click_file("blink_bad.def");
    ASSERT_EQ(f.messages.seen.size(), 1u);
    EXPECT_EQ(f.messages.seen[0].kind, message_kind::error);
    EXPECT_TRUE(f.messages.seen[0].text.contains("blink_bad.def: line 3")) << f.messages.seen[0].text.toStdString();
    EXPECT_EQ(form.model().segment_count, before.segment_count);
    EXPECT_EQ(form.model().segments[2][1], before.segments[2][1]);
    EXPECT_EQ(form.List1->currentItem()->text(), "blink1.def");
    EXPECT_EQ(form.Text1->text(), "blink1.def");

    // Too many rows for the tables.
    std::string big = " 51 \r\n";
    for (int i = 1; i <= 51; ++i)
        big += " 1  1 \r\n";
    f.dir.write("blink_big.def", big + "\r\n 0 \r\n");
    // A file that went away after the listing.
    form.refresh_file_list();
    fs::remove(f.dir.file("blink1.def"));
    f.click_file("blink_big.def");
    f.click_file("blink1.def");
    ASSERT_EQ(f.messages.seen.size(), 3u);
    EXPECT_TRUE(f.messages.seen[1].text.contains("at most 50 fit")) << f.messages.seen[1].text.toStdString();
    EXPECT_TRUE(f.messages.seen[2].text.contains("cannot open")) << f.messages.seen[2].text.toStdString();
    // After both failures the model still holds blink1.def's three segments.
    EXPECT_EQ(form.model().segment_count, 3);

    // A name that cannot be written: a folder stands there.
    form.Text1->setText("blink_folder.def");
    f.click(form.Command5);
    ASSERT_EQ(f.messages.seen.size(), 5u);
    EXPECT_EQ(f.messages.seen[4].kind, message_kind::error);
    EXPECT_TRUE(f.messages.seen[4].text.contains("cannot write")) << f.messages.seen[4].text.toStdString();
    EXPECT_TRUE(fs::is_directory(f.dir.file("blink_folder.def")));
    int entries = 0;
    for (const auto& e : fs::directory_iterator(f.dir.path()))
        entries += e.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(form.model().segment_count, 3);
}

TEST(BeaconEditorForm, WarnsWhenTheSimulatorWouldReadLess) {
    form_on_fixtures f;
    // Forty segments, more than add_limit and more than the simulator reads.
    std::string text = " 40 \r\n";
    for (int i = 1; i <= 40; ++i)
        text += " " + std::to_string(i) + "  " + std::to_string(i % 2) + " \r\n";
    f.dir.write("blink_long.def", text + "\r\n 0 \r\n");
    f.form->refresh_file_list();
    f.click_file("blink_long.def");
    EXPECT_EQ(f.form->List3->count(), 40);
    // Command4 adds nothing past the add limit.
    f.click(f.form->Command4);  // beyond the add limit: nothing added
    EXPECT_EQ(f.form->List3->count(), 40);
    f.form->Text1->setText("blink_copy.def");
    f.click(f.form->Command5);
    // First the save question, then a warning naming the simulator's 31 segments and 30 sectors;
    // the file is still written in full.
    ASSERT_EQ(f.messages.seen.size(), 2u);
    EXPECT_EQ(f.messages.seen[1].kind, message_kind::warning);
    EXPECT_TRUE(f.messages.seen[1].text.contains("first 31 segments and 30 sectors"))
        << f.messages.seen[1].text.toStdString();
    // The rows were written in the tool's own number form, so the copy's bytes equal the text
    // built here.
    EXPECT_EQ(f.dir.read("blink_copy.def"), text + "\r\n 0 \r\n");
}

// Command6 deletes the named file after a question: Cancel keeps the file, OK removes it and
// refreshes the list.
TEST(BeaconEditorForm, DeletesFilesOnlyOnOk) {
    form_on_fixtures f;
    Form1& form = *f.form;
    form.Text1->setText("blink_bad.def");
    f.messages.answers = {message_answer::cancel};
    f.click(form.Command6);
    ASSERT_EQ(f.messages.seen.size(), 1u);
    EXPECT_EQ(f.messages.seen[0].text, "Ok to delete blink_bad.def");
    EXPECT_EQ(f.messages.seen[0].title, "Delete beacon file");
    EXPECT_TRUE(f.dir.exists("blink_bad.def"));
    f.click(form.Command6);
    EXPECT_FALSE(f.dir.exists("blink_bad.def"));
    EXPECT_EQ(f.items(form.List1), (QStringList{"blink1.def", "Blink_Harbour.DEF"}));
    // Deleting what is not there is reported.
    f.click(form.Command6);
    ASSERT_EQ(f.messages.seen.size(), 4u);
    EXPECT_EQ(f.messages.seen[3].kind, message_kind::error);
}

TEST(BeaconEditorForm, NamesThatAreNotPlainFileNamesAreRefused) {
    form_on_fixtures f;
    Form1& form = *f.form;
    // Refused names: empty, containing either slash, "..", or containing a line break. Save and
    // delete each give one error without asking, so there are two messages per name.
    for (const char* name : {"", "../blink.def", "sub/blink.def", "scenery\\blink.def", "..", "bad\nname.def"}) {
        f.messages.seen.clear();
        form.Text1->setText(QString::fromUtf8(name));
        f.click(form.Command5);
        f.click(form.Command6);
        ASSERT_EQ(f.messages.seen.size(), 2u) << name;
        EXPECT_EQ(f.messages.seen[0].kind, message_kind::error) << name;
        EXPECT_EQ(f.messages.seen[1].kind, message_kind::error) << name;
    }
    // Nothing was written into the parent folder through "..".
    EXPECT_FALSE(fs::exists(fs::path(f.dir.path()).parent_path() / "blink.def"));
    EXPECT_EQ(form.List1->count(), 3);
}

TEST(BeaconEditorForm, ReadsAHandWrittenFile) {
    form_on_fixtures f;
    // The hand-written file has an upper-case name and its own spelling of the numbers.
    f.click_file("Blink_Harbour.DEF");
    const beacon& b = f.form->model();
    EXPECT_EQ(b.segment_count, 2);
    EXPECT_EQ(b.segments[2][0], 2.25f);
    EXPECT_EQ(b.sector_count, 1);
    EXPECT_EQ(b.sectors[1][3], 255.0f);
    // Saved again in the tool's own form.
    f.form->Text1->setText("blink_harbour_out.def");
    f.click(f.form->Command5);
    // Saved again in the tool's own layout: blanks around each number and CR LF line ends, with
    // the kept line "0" written as it stands.
    EXPECT_EQ(f.dir.read("blink_harbour_out.def"),
              " 2 \r\n .5  1 \r\n 2.25  0 \r\n\r\n 1 \r\n 1.5708  0  0  255 \r\n0\r\n");
}
