#pragma once
// The beacon editor's one form, "Beacon Editor": a folder list and its beacon
// files, the sector and segment lists with their scroll bars, the colour
// swatch, the light check box, six buttons and the two drawings.
//
// Every change goes the way of the list and button events below; after each
// fill of a list its last item is selected, which loads that entry into the
// bars. Bars set by the program do not run their scroll actions.
#include <QColor>
#include <QImage>
#include <QListWidget>
#include <QString>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>

#include "tools/lightplot/beacon_file.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace lightplot {

// Every message of the form goes through one function; tests replace it.
enum class message_kind { question, warning, error };
enum class message_answer { ok, cancel };
using message_function =
    std::function<message_answer(message_kind kind, const QString& text, const QString& title)>;

// The folder list: the chain of folders down to the current one, then its
// sub-folders. Activating an entry (double click, Enter) makes it current.
class folder_list : public QListWidget {
public:
    explicit folder_list(QWidget* parent = nullptr);
    QString path() const { return path_; }
    void set_path(const QString& path);
    std::function<void()> on_change;

private:
    QString path_;
};

// A picture box: shows the image it is given.
class picture_box : public QWidget {
public:
    picture_box(int width, int height, QWidget* parent = nullptr);
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A filled shape.
class swatch : public QWidget {
public:
    explicit swatch(QWidget* parent = nullptr);
    void set_fill(const QColor& c);
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_ = Qt::black;
};

class Form1 : public QWidget {
public:
    // Opens on `start_folder` (the working folder when empty) and lists its
    // beacon files.
    explicit Form1(const QString& start_folder = QString(), QWidget* parent = nullptr);

    void set_message_function(message_function f) { message_ = std::move(f); }

    // Loads the file from the current folder and fills both lists; on an
    // error tells the user and keeps the model as it was.
    bool read_file(const QString& name);
    // Writes the model to the file in the current folder, replacing it.
    bool save_file(const QString& name);
    void fill_sectors();
    void fill_segments();
    void refresh_file_list();
    void draw_sectors();
    void draw_segments();

    const beacon& model() const { return model_; }
    const std::filesystem::path& current_folder() const { return current_folder_; }
    float base_angle() const { return base_angle_; }

    // The controls, by their names.
    folder_list* Dir1;
    QListWidget* List1;
    QLineEdit* Text1;
    QListWidget* List2;
    QListWidget* List3;
    QScrollBar* HScroll1;
    std::array<QScrollBar*, 3> HScroll2;
    swatch* Shape1;
    QScrollBar* HScroll3;
    QCheckBox* Check1;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    picture_box* Picture1;
    picture_box* Picture2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;

private:
    message_answer message_box(message_kind kind, const QString& text, const QString& title);
    // The file of that name in the current folder (an existing file whose name
    // differs only in case counts as the same file). Empty when the name is
    // not a plain file name.
    std::filesystem::path file_path(const QString& name, QString& error) const;

    void list1_click(QListWidgetItem* current, QListWidgetItem* previous);
    void list2_click(int row);
    void list3_click(int row);
    void hscroll1_scroll(int value);
    void hscroll2_scroll();
    void hscroll3_scroll(int value);
    void check1_click();
    void add_sector_click();
    void delete_sector_click();
    void add_segment_click();
    void delete_segment_click();
    void save_file_click();
    void delete_file_click();

    int selected_sector() const;
    int selected_segment() const;

    beacon model_;
    float base_angle_ = 0;
    std::filesystem::path current_folder_;
    message_function message_;
};

}  // namespace lightplot
