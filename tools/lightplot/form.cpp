/*
 * A Qt window for editing one beacon at a time: folders and blink*.def files on the left, the
 * sector and segment tables with their bars in the middle, and the two pictures on the right.
 * Choosing a file loads it into model_ and fills both lists. Choosing a row copies that row into
 * the bars, and moving a bar writes the row back and repaints the picture it affects. Wherever the
 * code itself sets a list or a bar, a QSignalBlocker stops the matching handler from writing the
 * value straight back into the model.
 */
#include "tools/lightplot/form.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "tools/lightplot/drawings.h"

namespace lightplot {

namespace fs = std::filesystem;

namespace {

constexpr double degrees_per_radian = 57.295;

// Both convert through QFile's local 8-bit file-name encoding.
fs::path to_path(const QString& s) { return fs::path(QFile::encodeName(s).toStdString()); }
QString to_qstring(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.string())); }

// The runtime's number-to-text form: a blank before a non-negative number.
QString number_text(int n) { return (n >= 0 ? QStringLiteral(" ") : QString()) + QString::number(n); }

// A value held to a bar's range, rounded half to even as the runtime rounds.
int bar_value(double v, const QScrollBar* bar) {
    // HScroll3 example: a time of 2.6 s is 10.4 quarters and shows as 10; any time above 30 s is
    // held at the bar's end, 120.
    double r = std::nearbyint(v);
    return static_cast<int>(std::clamp(r, static_cast<double>(bar->minimum()), static_cast<double>(bar->maximum())));
}

bool matches_beacon_pattern(const QString& name) {
    // The length test requires at least the nine characters of "blink" and ".def", so "blink.def"
    // is the shortest name that matches, in any case.
    return name.size() >= 9 && name.startsWith(QLatin1String("blink"), Qt::CaseInsensitive) &&
           name.endsWith(QLatin1String(".def"), Qt::CaseInsensitive);
}

QScrollBar* make_bar(int maximum, QWidget* parent) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setRange(0, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    return bar;
}

}  // namespace

// ---------------------------------------------------------------------------

folder_list::folder_list(QWidget* parent) : QListWidget(parent) {
    // Activating a row goes to the folder stored in the row's UserRole data, which is the full
    // path rather than the indented label.
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item)
            set_path(item->data(Qt::UserRole).toString());
    });
}

void folder_list::set_path(const QString& path) {
    path_ = QDir(path).absolutePath();
    clear();
    QStringList chain;
    // Climbs with cdUp until it fails at the root, prepending each level so the chain reads from
    // the root down.
    for (QDir d(path_);; ) {
        chain.prepend(d.absolutePath());
        if (!d.cdUp())
            break;
    }
    int depth = 0;
    for (const QString& p : chain) {
        // The root's dirName is empty, so the root is labelled "/" itself.
        QString label = p == QLatin1String("/") ? p : QDir(p).dirName();
        // Each level is indented two blanks more than the one above it.
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + label, this);
        item->setData(Qt::UserRole, p);
        ++depth;
    }
    // Marks the current folder, the last of the chain, before its subfolders are added below it
    // one level deeper.
    setCurrentRow(count() - 1);
    // Hidden folders are included, and names are sorted without regard to case.
    QStringList subs = QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& s : subs) {
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + s, this);
        item->setData(Qt::UserRole, QDir(path_).filePath(s));
    }
    // Called after the list is rebuilt and path_ is set; the form uses it to refill its file list.
    if (on_change)
        on_change();
}

picture_box::picture_box(int width, int height, QWidget* parent)
    : QWidget(parent), image(width, height, QImage::Format_RGB32) {
    image.fill(Qt::white);
    setFixedSize(width, height);
}

void picture_box::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, image);
}

swatch::swatch(QWidget* parent) : QWidget(parent) { setFixedSize(60, 40); }

void swatch::set_fill(const QColor& c) {
    fill_ = c;
    update();
}

void swatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fill_);
    p.setPen(Qt::black);
    // Shrunk by one pixel so that the right and bottom edges of the border fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------

Form1::Form1(const QString& start_folder, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Beacon Editor"));

    Dir1 = new folder_list(this);
    List1 = new QListWidget(this);
    Text1 = new QLineEdit(QStringLiteral("blink.def"), this);
    List2 = new QListWidget(this);
    List3 = new QListWidget(this);
    // The angle bar's range of 0..180 is centred on 90, giving up to 90 degrees either way from
    // the angle the sector had when it was chosen.
    HScroll1 = make_bar(180, this);
    for (auto& bar : HScroll2)
        bar = make_bar(255, this);
    Shape1 = new swatch(this);
    // The bar counts quarter seconds, so 0..120 covers segment times from 0 to 30 s.
    HScroll3 = make_bar(120, this);
    Check1 = new QCheckBox(QStringLiteral("Light On"), this);
    Command1 = new QPushButton(QStringLiteral("Add Sector"), this);
    Command2 = new QPushButton(QStringLiteral("Delete Sector"), this);
    Command3 = new QPushButton(QStringLiteral("Delete Segment"), this);
    Command4 = new QPushButton(QStringLiteral("Add Segment"), this);
    Command5 = new QPushButton(QStringLiteral("Save file as"), this);
    Command6 = new QPushButton(QStringLiteral("Delete file"), this);
    Picture1 = new picture_box(320, 320, this);
    Picture2 = new picture_box(480, 140, this);
    Label1 = new QLabel(QStringLiteral("Sector color"), this);
    Label2 = new QLabel(QStringLiteral("Sector angle"), this);
    Label3 = new QLabel(QStringLiteral("Segment time"), this);

    // Each widget gets a fixed object name; the three colour bars are named HScroll2_0 to
    // HScroll2_2 below.
    const std::pair<QWidget*, const char*> names[] = {
        {Dir1, "Dir1"},         {List1, "List1"},       {Text1, "Text1"},       {List2, "List2"},
        {List3, "List3"},       {HScroll1, "HScroll1"}, {Shape1, "Shape1"},     {HScroll3, "HScroll3"},
        {Check1, "Check1"},     {Command1, "Command1"}, {Command2, "Command2"}, {Command3, "Command3"},
        {Command4, "Command4"}, {Command5, "Command5"}, {Command6, "Command6"}, {Picture1, "Picture1"},
        {Picture2, "Picture2"}, {Label1, "Label1"},     {Label2, "Label2"},     {Label3, "Label3"}};
    for (const auto& [w, n] : names)
        w->setObjectName(QLatin1String(n));
    for (int k = 0; k < 3; ++k)
        HScroll2[k]->setObjectName(QStringLiteral("HScroll2_%1").arg(k));

    // Layout: files on the left, sectors and segments in the middle, the
    // drawings on the right.
    auto* files = new QVBoxLayout;
    files->addWidget(Dir1, 2);
    files->addWidget(List1, 2);
    files->addWidget(Text1);
    files->addWidget(Command5);
    files->addWidget(Command6);

    auto* sectors = new QVBoxLayout;
    sectors->addWidget(List2, 1);
    sectors->addWidget(Label2);
    sectors->addWidget(HScroll1);
    sectors->addWidget(Label1);
    for (auto* bar : HScroll2)
        sectors->addWidget(bar);
    sectors->addWidget(Shape1);
    sectors->addWidget(Command1);
    sectors->addWidget(Command2);

    auto* segments = new QVBoxLayout;
    segments->addWidget(List3, 1);
    segments->addWidget(Label3);
    segments->addWidget(HScroll3);
    segments->addWidget(Check1);
    segments->addWidget(Command4);
    segments->addWidget(Command3);

    auto* pictures = new QVBoxLayout;
    pictures->addWidget(Picture1);
    pictures->addWidget(Picture2);
    pictures->addStretch(1);

    auto* top = new QHBoxLayout(this);
    top->addLayout(files, 1);
    top->addLayout(sectors, 1);
    top->addLayout(segments, 1);
    top->addLayout(pictures);

    connect(List1, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* cur, QListWidgetItem* prev) { list1_click(cur, prev); });
    connect(List2, &QListWidget::currentRowChanged, this, [this](int row) { list2_click(row); });
    connect(List3, &QListWidget::currentRowChanged, this, [this](int row) { list3_click(row); });
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) { hscroll1_scroll(v); });
    for (auto* bar : HScroll2)
        connect(bar, &QScrollBar::valueChanged, this, [this](int) { hscroll2_scroll(); });
    connect(HScroll3, &QScrollBar::valueChanged, this, [this](int v) { hscroll3_scroll(v); });
    connect(Check1, &QCheckBox::stateChanged, this, [this](int) { check1_click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { add_sector_click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { delete_sector_click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { add_segment_click(); });
    // Command3 is the delete button and Command4 the add button, as their captions say.
    connect(Command3, &QPushButton::clicked, this, [this] { delete_segment_click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { save_file_click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { delete_file_click(); });

    // Form load: the same as a change of folder.
    Dir1->on_change = [this] { refresh_file_list(); };
    Dir1->set_path(start_folder.isEmpty() ? QDir::currentPath() : start_folder);
}

message_answer Form1::message_box(message_kind kind, const QString& text, const QString& title) {
    // A handler set in message_ replaces the dialog entirely and supplies the answer.
    if (message_)
        return message_(kind, text, title);
    QMessageBox::Icon icon = kind == message_kind::question  ? QMessageBox::Question
                             : kind == message_kind::warning ? QMessageBox::Warning
                                                             : QMessageBox::Critical;
    QMessageBox::StandardButtons buttons =
        kind == message_kind::question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    QMessageBox box(icon, title, text, buttons, this);
    // Only a press of OK gives ok; closing the box any other way counts as cancel.
    return box.exec() == QMessageBox::Ok ? message_answer::ok : message_answer::cancel;
}

fs::path Form1::file_path(const QString& name, QString& error) const {
    if (name.isEmpty()) {
        error = QStringLiteral("Type a file name first.");
        return {};
    }
    bool control = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    // Refuses anything that could name another folder or a special entry; the 255 limit counts
    // bytes in the local file-name encoding.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") ||
        name == QLatin1String("..") || control || QFile::encodeName(name).size() > 255) {
        error = QStringLiteral("\"%1\" is not a plain file name: a beacon file lives in the listed folder.").arg(name);
        return {};
    }
    fs::path exact = current_folder_ / to_path(name);
    std::error_code ec;
    // An error from exists counts as no file, so the case search below runs.
    if (fs::exists(exact, ec))
        return exact;
    // Files made on Windows may differ from the typed name only in case.
    QStringList same = QDir(to_qstring(current_folder_)).entryList(QStringList{name}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& s : same)
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return current_folder_ / to_path(s);
    // No file of this name exists; the path is still returned so that a save can create it.
    return exact;
}

bool Form1::read_file(const QString& name) {
    QString why;
    fs::path path = file_path(name, why);
    std::string error;
    // read_beacon_file leaves model_ as it was on failure, so the lists and pictures stay in step
    // with it.
    if (path.empty() || !read_beacon_file(path, model_, error)) {
        message_box(message_kind::error, path.empty() ? why : QString::fromStdString(error),
                    QStringLiteral("Beacon Editor"));
        return false;
    }
    fill_sectors();
    fill_segments();
    return true;
}

bool Form1::save_file(const QString& name) {
    QString why;
    fs::path path = file_path(name, why);
    std::string error;
    if (path.empty() || !write_beacon_file(path, model_, error)) {
        message_box(message_kind::error, path.empty() ? why : QString::fromStdString(error),
                    QStringLiteral("Beacon Editor"));
        return false;
    }
    return true;
}

void Form1::fill_sectors() {
    {
        // Blocked while the list is rebuilt, so list2_click does not run on a half-filled list.
        QSignalBlocker block(List2);
        List2->clear();
        for (int i = 1; i <= model_.sector_count; ++i)
            List2->addItem(QStringLiteral("Sector ") + number_text(i));
    }
    // Outside the blocker, choosing the last row runs list2_click, which loads that sector into
    // the bars. With no sectors, the bars keep what they showed.
    if (model_.sector_count > 0)
        List2->setCurrentRow(model_.sector_count - 1);
}

void Form1::fill_segments() {
    {
        QSignalBlocker block(List3);
        List3->clear();
        for (int i = 1; i <= model_.segment_count; ++i)
            List3->addItem(QStringLiteral("Segment ") + number_text(i));
    }
    // In the same way, this runs list3_click for the last segment, which sets its time bar and
    // light box.
    if (model_.segment_count > 0)
        List3->setCurrentRow(model_.segment_count - 1);
}

void Form1::refresh_file_list() {
    {
        // Cleared with signals blocked; the loaded model and the pictures stay as they are.
        QSignalBlocker block(List1);
        List1->clear();
    }
    // Set before the readability check, so a name typed after a failed listing still resolves in
    // this folder.
    current_folder_ = to_path(Dir1->path());
    QDir dir(Dir1->path());
    if (!dir.isReadable()) {
        message_box(message_kind::error, QStringLiteral("Cannot list the folder %1.").arg(Dir1->path()),
                    QStringLiteral("Beacon Editor"));
        return;
    }
    // Blocked while filling, so no file is read as names are added.
    QSignalBlocker block(List1);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase))
        if (matches_beacon_pattern(name))
            List1->addItem(name);
}

void Form1::draw_sectors() {
    QListWidgetItem* item = List1->currentItem();
    // The caption comes from the file chosen in List1, not from the name typed in Text1; when no
    // file is chosen it is empty.
    lightplot::draw_sectors(Picture1->image, model_, item ? item->text() : QString());
    Picture1->update();
}

void Form1::draw_segments() {
    lightplot::draw_segments(Picture2->image, model_);
    Picture2->update();
}

int Form1::selected_sector() const {
    int row = List2->currentRow();
    // List rows start at 0 and model rows at 1. A result of 0 means none, which also covers a list
    // that holds more rows than the model.
    return row >= 0 && row < model_.sector_count ? row + 1 : 0;
}

int Form1::selected_segment() const {
    int row = List3->currentRow();
    return row >= 0 && row < model_.segment_count ? row + 1 : 0;
}

// --- events -----------------------------------------------------------------

void Form1::list1_click(QListWidgetItem* current, QListWidgetItem* previous) {
    if (!current)
        return;
    QString name = current->text();
    if (!read_file(name)) {
        // The model stays as it was; so does the choice in the list.
        QSignalBlocker block(List1);
        // Blocked so that going back to the previous file does not read that file again.
        List1->setCurrentItem(previous);
        return;
    }
    // The name box follows the chosen file, so a save writes back to that file unless the name is
    // changed.
    Text1->setText(name);
    draw_sectors();
    draw_segments();
}

void Form1::list2_click(int row) {
    int i = selected_sector();
    if (row < 0 || i == 0)
        return;
    // The bar moves the angle around this value. The bar is recentred at 90 with its signal
    // blocked, so choosing a row does not change the angle.
    base_angle_ = model_.sectors[i][0];
    {
        QSignalBlocker block(HScroll1);
        HScroll1->setValue(90);
    }
    for (int k = 0; k < 3; ++k) {
        QSignalBlocker block(HScroll2[k]);
        // Only the bars are rounded and clamped; the model keeps its exact values until a colour
        // bar moves.
        HScroll2[k]->setValue(bar_value(model_.sectors[i][k + 1], HScroll2[k]));
    }
    Shape1->set_fill(QColor(HScroll2[0]->value(), HScroll2[1]->value(), HScroll2[2]->value()));
}

void Form1::list3_click(int row) {
    int i = selected_segment();
    if (row < 0 || i == 0)
        return;
    {
        QSignalBlocker block(HScroll3);
        // The bar counts quarter seconds, so a time of 2.5 s sets it to 10.
        HScroll3->setValue(bar_value(static_cast<double>(model_.segments[i][0]) * 4, HScroll3));
    }
    // The check box's own click runs when its state changes: it writes the
    // flag back as 0 or 1 and redraws the segments.
    Check1->setChecked(std::nearbyint(model_.segments[i][1]) >= 1);
}

void Form1::hscroll1_scroll(int value) {
    int i = selected_sector();
    if (i == 0)
        return;
    // Example: bar 135 with a base of 1.0 rad gives 1.0 + 45 / 57.295, about 1.785 rad. The angle
    // is not wrapped into 0..2 pi.
    model_.sectors[i][0] = static_cast<float>((value - 90) / degrees_per_radian + base_angle_);
    draw_sectors();
}

void Form1::hscroll2_scroll() {
    int i = selected_sector();
    if (i == 0)
        return;
    // All three bars are taken, whichever moved.
    for (int k = 0; k < 3; ++k)
        model_.sectors[i][k + 1] = static_cast<float>(HScroll2[k]->value());
    // The swatch shows the bars' values, which are exactly what was just stored.
    Shape1->set_fill(QColor(HScroll2[0]->value(), HScroll2[1]->value(), HScroll2[2]->value()));
    draw_sectors();
}

void Form1::hscroll3_scroll(int value) {
    int i = selected_segment();
    if (i == 0)
        return;
    // Bar 10 gives 2.5 s. A time left below the previous segment's is raised by draw_segments,
    // which runs next.
    model_.segments[i][0] = static_cast<float>(value * 0.25);
    draw_segments();
}

void Form1::check1_click() {
    int i = selected_segment();
    if (i == 0)
        return;
    // Stores exactly 1 or 0, whatever flag the file held.
    model_.segments[i][1] = Check1->isChecked() ? 1.0f : 0.0f;
    draw_segments();
}

void Form1::add_sector_click() {
    // The list is refilled and the picture redrawn whether or not the count changed. Refilling
    // selects the last row and loads it into the bars.
    add_sector(model_);
    fill_sectors();
    draw_sectors();
}

void Form1::delete_sector_click() {
    delete_sector(model_);
    fill_sectors();
    draw_sectors();
}

void Form1::add_segment_click() {
    add_segment(model_);
    fill_segments();
    draw_segments();
}

void Form1::delete_segment_click() {
    delete_segment(model_);
    fill_segments();
    draw_segments();
}

void Form1::save_file_click() {
    QString name = Text1->text();
    QString why;
    // The name is checked before asking, so a bad name never reaches the question.
    if (file_path(name, why).empty()) {
        message_box(message_kind::error, why, QStringLiteral("Save beacon file"));
        return;
    }
    if (message_box(message_kind::question, QStringLiteral("Ok to save ") + name, QStringLiteral("Save beacon file")) !=
        message_answer::ok)
        return;
    // This is only a notice: the save goes ahead once the box is closed.
    if (exceeds_simulator(model_))
        message_box(message_kind::warning,
                    QStringLiteral("This beacon holds %1 segments and %2 sectors; the simulator reads only the "
                                   "first %3 segments and %4 sectors.")
                        .arg(model_.segment_count)
                        .arg(model_.sector_count)
                        .arg(simulator_max_segments)
                        .arg(simulator_max_sectors),
                    QStringLiteral("Save beacon file"));
    save_file(name);
    // Runs whether or not the save succeeded, so a newly written file appears in the list.
    refresh_file_list();
}

void Form1::delete_file_click() {
    QString name = Text1->text();
    QString why;
    fs::path path = file_path(name, why);
    if (path.empty()) {
        message_box(message_kind::error, why, QStringLiteral("Delete beacon file"));
        return;
    }
    if (message_box(message_kind::question, QStringLiteral("Ok to delete ") + name,
                    QStringLiteral("Delete beacon file")) != message_answer::ok)
        return;
    std::error_code ec;
    // A symbolic link counts as a file, and fs::remove deletes the link itself. Folders and
    // missing names fall through to the error message.
    bool is_file = fs::is_regular_file(path, ec) || fs::is_symlink(path, ec);
    // remove returns false when nothing was there; when ec is set, it supplies the reason shown.
    if (!is_file || !fs::remove(path, ec) || ec)
        message_box(message_kind::error,
                    QStringLiteral("Cannot delete %1: %2")
                        .arg(name, ec ? QString::fromStdString(ec.message()) : QStringLiteral("there is no such file")),
                    QStringLiteral("Delete beacon file"));
    // Refilled in every case, so the list shows what the folder now holds.
    refresh_file_list();
}

}  // namespace lightplot
