#include "app/device_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <SDL2/SDL.h>

#include <cstdio>

#include "core/log.h"
#include "platform/qt_app.h"
#include "platform/window.h"

const char* const device_type_names[3] = {"Hardware Device", "Reference Device", "Software Device"};
const int32_t vertex_processing_table[3] = {vertex_processing_software, vertex_processing_hardware,
                                            vertex_processing_mixed};
const char* const vertex_processing_names[3] = {"Software Processing", "Hardware Processing", "Mixed Processing"};

int format_bits(int32_t format) {
    return (format == 20 || format == 21 || format == 22) ? 32 : 16;
}

std::string screen_mode_text(const screen_mode& m) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%d x %d x %d x %d hz", static_cast<int>(m.width), static_cast<int>(m.height),
                  format_bits(m.format), static_cast<int>(m.refresh_rate));
    return buf;
}

int select_desktop_mode(const std::vector<screen_mode>& modes, const screen_mode& d) {
    if (modes.empty())
        return -1;
    for (size_t i = 0; i < modes.size(); ++i) {
        const auto& m = modes[i];
        if (m.width == d.width && m.height == d.height && m.format == d.format && m.refresh_rate == d.refresh_rate)
            return static_cast<int>(i);
    }
    for (size_t i = modes.size(); i-- > 0;) {
        const auto& m = modes[i];
        if (m.width == d.width && m.height == d.height && m.refresh_rate == d.refresh_rate)
            return static_cast<int>(i);
    }
    return 0;
}

int select_stored_mode(const std::vector<screen_mode>& modes, const screen_mode& stored, const screen_mode& desktop) {
    for (size_t i = 0; i < modes.size(); ++i) {
        const auto& m = modes[i];
        if (m.width == stored.width && m.height == stored.height && m.format == stored.format &&
            m.refresh_rate == stored.refresh_rate)
            return static_cast<int>(i);
    }
    return select_desktop_mode(modes, desktop);
}

namespace {
int32_t format_of(uint32_t sdl_format) {
    return SDL_BITSPERPIXEL(sdl_format) > 16 ? format_x8r8g8b8 : format_r5g6b5;
}
}  // namespace

device_dialog_content read_device_dialog_content(int adapter) {
    device_dialog_content c;
    int displays = plat::video_ready() ? SDL_GetNumVideoDisplays() : 0;
    for (int i = 0; i < displays; ++i) {
        const char* n = SDL_GetDisplayName(i);
        c.adapters.push_back(n ? n : "Display");
    }
    if (displays > 0) {
        // Hardware and software OpenGL; there is no reference rasteriser.
        c.device_types = {device_type_hardware, device_type_software};
    }
    if (adapter < 0 || adapter >= displays)
        return c;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(adapter, &dm) == 0)
        c.desktop = {static_cast<uint32_t>(dm.w), static_cast<uint32_t>(dm.h), static_cast<uint32_t>(dm.refresh_rate),
                     format_of(dm.format)};
    std::vector<screen_mode> m16, m32;
    int n = SDL_GetNumDisplayModes(adapter);
    for (int i = 0; i < n; ++i) {
        if (SDL_GetDisplayMode(adapter, i, &dm) != 0 || dm.w <= 0 || dm.h <= 0)
            continue;
        screen_mode m{static_cast<uint32_t>(dm.w), static_cast<uint32_t>(dm.h), static_cast<uint32_t>(dm.refresh_rate),
                      format_of(dm.format)};
        (m.format == format_r5g6b5 ? m16 : m32).push_back(m);
    }
    c.modes = m16;
    c.modes.insert(c.modes.end(), m32.begin(), m32.end());
    // A driver that lists no modes (an offscreen or nested display) still
    // shows at the desktop's.
    if (c.modes.empty() && c.desktop.width > 0 && c.desktop.height > 0)
        c.modes.push_back(c.desktop);
    return c;
}

namespace {

class device_settings_dialog : public QDialog {
public:
    explicit device_settings_dialog(bool stored_values) : stored_values_(stored_values) {
        setWindowTitle("Brinemark Quick Start Options");
        setObjectName("dialog_144");
        device_exists_ = d3d_device_ready;
        content_ = read_device_dialog_content(adapter_ordinal);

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

        for (const auto& a : content_.adapters)
            adapter_->addItem(QString::fromStdString(a));
        adapter_->setCurrentIndex(adapter_ordinal);
        for (int32_t t : content_.device_types)
            device_->addItem(device_type_names[t - 1], t);
        int dev_index = device_->findData(device_type);
        device_->setCurrentIndex(dev_index >= 0 ? dev_index : 0);
        for (int i = 0; i < 3; ++i) {
            vertex_->addItem(vertex_processing_names[i]);
            if (vertex_processing_table[i] == vertex_processing_flags)
                vertex_->setCurrentIndex(i);
        }
        for (const auto& m : content_.modes)
            mode_->addItem(QString::fromStdString(screen_mode_text(m)));
        const screen_mode stored{display_settings.width, display_settings.height, display_settings.refresh_rate,
                                 display_settings.format};
        mode_->setCurrentIndex(stored_values_ ? select_stored_mode(content_.modes, stored, content_.desktop)
                                              : select_desktop_mode(content_.modes, content_.desktop));
        window_box_->setChecked(windowed != 0);
        mode_->setEnabled(!window_box_->isChecked());
        adapter_->setEnabled(!device_exists_);
        device_->setEnabled(!device_exists_);
        windowed_before_ = windowed;
        mode_before_ = display_settings;

        connect(window_box_, &QCheckBox::toggled, this, [this](bool on) { mode_->setEnabled(!on); });
        connect(start, &QPushButton::clicked, this, [this] { on_start(); });
        connect(exit, &QPushButton::clicked, this, [this] { done(0); });
        // SDL takes the termination signal; while this dialog runs nothing
        // else reads it, so it is watched here and taken as Exit.
        auto* watch = new QTimer(this);
        watch->setInterval(50);
        connect(watch, &QTimer::timeout, this, [this] {
            if (plat::quit_requested()) {
                log_printf("The program was asked to end during the device settings");
                done(0);
            }
        });
        watch->start();
    }

private:
    void on_start() {
        windowed = window_box_->isChecked() ? 1 : 0;
        // A window keeps the size it had (stored, or of the running
        // program); the mode list, which is off, applies to full screen.
        const bool keep_window_size = windowed && (stored_values_ || device_exists_);
        int sel = mode_->currentIndex();
        if (!keep_window_size && sel >= 0 && sel < static_cast<int>(content_.modes.size())) {
            const screen_mode& m = content_.modes[static_cast<size_t>(sel)];
            display_settings.width = m.width;
            display_settings.height = m.height;
            display_settings.refresh_rate = m.refresh_rate;
            display_settings.format = m.format;
        }
        if (device_exists_) {
            bool mode_same = display_settings.width == mode_before_.width &&
                             display_settings.height == mode_before_.height &&
                             display_settings.refresh_rate == mode_before_.refresh_rate &&
                             display_settings.format == mode_before_.format;
            if (!(windowed == windowed_before_ && (mode_same || windowed)))
                apply_window_mode();
            done(1);
            return;
        }
        if (adapter_->currentIndex() >= 0)
            adapter_ordinal = adapter_->currentIndex();
        if (device_->currentIndex() >= 0)
            device_type = device_->currentData().toInt();
        int v = vertex_->currentIndex();
        if (v >= 0 && v < 3)
            vertex_processing_flags = vertex_processing_table[v];
        done(1);
    }

    bool stored_values_ = false;
    bool device_exists_ = false;
    device_dialog_content content_;
    QComboBox *adapter_, *device_, *mode_, *vertex_;
    QCheckBox* window_box_;
    int32_t windowed_before_ = 1;
    display_mode mode_before_;
};

}  // namespace

int run_device_settings_dialog(bool stored_values) {
    plat::qt_app();
    if (!plat::video_ready() && !plat::video_init()) {
        log_printf("No display is available for the device settings");
        return 0;
    }
    device_settings_dialog dlg(stored_values);
    return dlg.exec();
}
