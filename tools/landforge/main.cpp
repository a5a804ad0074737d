// landforge: the scenery editor. Places roads, areas and objects on the map
// picture of a scenery folder. `landforge [file]` opens that project (a
// points file, or a folder's scenery.cfg) as Load Project does.
#include <QApplication>

#include <clocale>

#include "tools/landforge/form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Numbers in the files are always in the "C" form.
    std::setlocale(LC_NUMERIC, "C");
    landforge::main_form form;
    form.show();
    // Started on a project: open it and show the middle of its map, where a
    // scenery's land usually lies.
    if (argc > 1 && form.open_project(QString::fromLocal8Bit(argv[1])))
        form.centre_view_on_picture();
    return app.exec();
}
