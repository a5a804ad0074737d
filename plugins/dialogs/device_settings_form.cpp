// The device settings dialog's form over Qt Widgets (see
// device_settings_form.h).
#include "plugins/dialogs/device_settings_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QByteArray>
#include <QString>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// The application, made on the platform named (null: Qt's own choice) by
// the first call. Qt keeps the arguments it was made with: they live here.
QApplication* application(const char* platform) {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    static char name[] = "qx";
    static char platform_switch[] = "-platform";
    static QByteArray platform_name;
    static char* argv[4] = {name, nullptr, nullptr, nullptr};
    static int argc = 1;
    if (platform && *platform) {
        platform_name = platform;
        argv[1] = platform_switch;
        argv[2] = platform_name.data();
        argc = 3;
    }
    static QApplication* app = new QApplication(argc, argv);
    // Numbers stay in the "C" form whatever locale Qt picks up.
    std::setlocale(LC_NUMERIC, "C");
    return app;
}

// While a form is made or shown, Qt's messages (a display connection that
// broke, a platform that cannot start) go to the program's log as well as
// where Qt puts them.
struct qt_messages_to_note {
    static inline qx_device_form* form = nullptr;
    static inline QtMessageHandler previous = nullptr;

    explicit qt_messages_to_note(qx_device_form& f) {
        form = &f;
        previous = qInstallMessageHandler(forward);
    }
    ~qt_messages_to_note() {
        qInstallMessageHandler(previous);
        form = nullptr;
    }
    static void forward(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtDebugMsg && form && form->note) {
            const QByteArray line = ("Qt: " + text).toLatin1();
            form->note(line.constData());
        }
        if (previous)
            previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // After a fatal message (a display that cannot be opened, or went
        // away as the application was made) Qt would abort(): the process
        // ends with exit(1) instead, as Qt's own answer to a display
        // connection that breaks does.
        if (type == QtFatalMsg) {
            std::fflush(nullptr);
            std::exit(1);
        }
    }
};

void fill(QComboBox* box, const char* const* items, int count, int chosen) {
    for (int i = 0; items && i < count; ++i)
        box->addItem(QString::fromLatin1(items[i] ? items[i] : ""));
    // An entry the list does not have leaves none chosen.
    box->setCurrentIndex(chosen);
}

class device_settings_dialog : public QDialog {
public:
    explicit device_settings_dialog(qx_device_form& form) : form_(form) {
        setWindowTitle("Brinemark Quick Start Options");
        setObjectName("dialog_144");

        adapter_ = new QComboBox;
        adapter_->setObjectName("control_1001");
        device_ = new QComboBox;
        device_->setObjectName("control_1002");
        mode_ = new QComboBox;
        mode_->setObjectName("control_1003");
        vertex_ = new QComboBox;
        vertex_->setObjectName("control_1004");
        window_box_ = new QCheckBox("Render inside window");
        window_box_->setObjectName("control_1005");
        auto* start = new QPushButton("Start >>");
        start->setObjectName("control_1");
        start->setDefault(true);
        auto* exit = new QPushButton("Exit");
        exit->setObjectName("control_2");

        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel("Display Adapter"), 0, 0);
        grid->addWidget(adapter_, 0, 1);
        grid->addWidget(new QLabel("Rendering Device"), 1, 0);
        grid->addWidget(device_, 1, 1);
        grid->addWidget(new QLabel("Vertex Processing"), 2, 0);
        grid->addWidget(vertex_, 2, 1);
        grid->addWidget(new QLabel("Screen Mode"), 3, 0);
        grid->addWidget(mode_, 3, 1);
        grid->addWidget(window_box_, 4, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(start);
        buttons->addWidget(exit);
        auto* v = new QVBoxLayout(this);
        v->addLayout(grid);
        v->addLayout(buttons);
        resize(420, 244);

        fill(adapter_, form.adapters, form.adapter_count, form.adapter);
        fill(device_, form.devices, form.device_count, form.device);
        fill(vertex_, form.vertex_processing, form.vertex_processing_count, form.vertex_processing_choice);
        fill(mode_, form.modes, form.mode_count, form.mode);
        window_box_->setChecked(form.windowed != 0);
        mode_->setEnabled(!window_box_->isChecked());
        adapter_->setEnabled(!form.device_fixed);
        device_->setEnabled(!form.device_fixed);

        connect(window_box_, &QCheckBox::toggled, this, [this](bool on) { mode_->setEnabled(!on); });
        connect(start, &QPushButton::clicked, this, [this] { on_start(); });
        connect(exit, &QPushButton::clicked, this, [this] { done(0); });
        // The program takes the termination signal; while this dialog runs
        // nothing else reads it, so it is watched here and taken as Exit.
        if (form.quit_requested) {
            auto* watch = new QTimer(this);
            watch->setInterval(50);
            connect(watch, &QTimer::timeout, this, [this] {
                if (form_.quit_requested()) {
                    if (form_.note)
                        form_.note("The program was asked to end during the device settings");
                    done(0);
                }
            });
            watch->start();
        }
    }

private:
    void on_start() {
        form_.windowed = window_box_->isChecked() ? 1 : 0;
        form_.adapter = adapter_->currentIndex();
        form_.device = device_->currentIndex();
        form_.vertex_processing_choice = vertex_->currentIndex();
        form_.mode = mode_->currentIndex();
        done(1);
    }

    qx_device_form& form_;
    QComboBox *adapter_, *device_, *mode_, *vertex_;
    QCheckBox* window_box_;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int qx_run_device_form(qx_device_form* form) {
    if (!form)
        return 0;
    qt_messages_to_note messages(*form);
    application(form->platform);
    device_settings_dialog dlg(*form);
    return dlg.exec();
}

__attribute__((visibility("default"))) int qx_try_device_form(qx_device_form* form) {
    if (!form)
        return 0;
    qt_messages_to_note messages(*form);
    if (!application(form->platform))
        return 0;
    device_settings_dialog dlg(*form);
    // Laid out as it would show, without showing it.
    dlg.ensurePolished();
    dlg.adjustSize();
    return 1;
}

__attribute__((visibility("default"))) void* qx_dialogs_application() { return application(nullptr); }

}  // extern "C"
