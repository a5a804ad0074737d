#include <QApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "gui/gui.h"
#include "platform/qt_app.h"

namespace {
QSplashScreen* g_panel = nullptr;
std::string g_text;

// The panel's picture: the program's name over a sea-coloured gradient.
QPixmap panel_picture() {
    QPixmap pm(256, 320);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 320);
    g.setColorAt(0.0, QColor(0x20, 0x50, 0x90));
    g.setColorAt(0.6, QColor(0x60, 0xA0, 0xD0));
    g.setColorAt(1.0, QColor(0x10, 0x30, 0x60));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 40, 256, 60), Qt::AlignCenter, "Brinemark");
    return pm;
}
}  // namespace

void open_startup_panel() {
    if (g_panel)
        return;
    plat::qt_app();
    g_panel = new QSplashScreen(panel_picture());
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r = s->geometry();
        g_panel->move(r.x() + (r.width() - 256) / 2, r.y() + (r.height() - 320) / 2);
    }
    g_panel->show();
    plat::qt_process_events();
}

void show_startup_message(const char* fmt, ...) {
    // At most 119 characters, as the panel's strip holds.
    char buf[120];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    g_text = buf;
    if (g_panel) {
        // The strip (20, 152)-(230, 176): white, the text left-aligned at
        // its top, cut at its right edge.
        QPixmap pm = panel_picture();
        QPainter p(&pm);
        const QRect strip(20, 152, 210, 24);
        p.fillRect(strip, Qt::white);
        p.setPen(Qt::black);
        p.setClipRect(strip);
        p.drawText(strip, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromLatin1(buf));
        p.end();
        g_panel->setPixmap(pm);
        plat::qt_process_events();
    }
}

void close_startup_panel() {
    if (!g_panel)
        return;
    g_panel->close();
    delete g_panel;
    g_panel = nullptr;
    plat::qt_process_events();
}

const char* startup_panel_text() { return g_text.c_str(); }
