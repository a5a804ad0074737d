#pragma once

class QApplication;

namespace plat {
// The one Qt application object of the program, made on first use (the
// start-up panel and the settings dialog need it). Numbers stay in the "C"
// form whatever locale Qt picks up.
QApplication* qt_app();
// Handles pending Qt events (keeps the start-up panel painted).
void qt_process_events();
}  // namespace plat
