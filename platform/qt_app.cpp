/*
 * Gives the program one QApplication, reusing one the process already has, and keeps number
 * formatting in the "C" locale.
 */
#include "platform/qt_app.h"

#include <QApplication>
#include <clocale>

namespace plat {

QApplication* qt_app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    // These are static because QApplication keeps the argc and argv it is given for its whole
    // life.
    static int argc = 1;
    static char name[] = "qx";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return app;
}

void qt_process_events() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace plat
