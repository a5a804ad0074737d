// lightplot: the beacon editor. Edits the blink pattern and the coloured
// sectors of the beacon files (blink*.def) of a scenery folder.
#include <QApplication>

#include <clocale>

#include "tools/lightplot/form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Numbers in the files are always in the "C" form.
    std::setlocale(LC_NUMERIC, "C");
    lightplot::Form1 form;
    form.show();
    return app.exec();
}
