#pragma once
// The Qt dialogs' library: the device settings dialog's form, shown by the
// program (app/device_dialog.cpp), which loads this library the first time
// it shows the dialog, so that a start without the dialog loads nothing of
// Qt. The form knows nothing of the program: the program hands it the
// lists and the entries chosen, gets the user's choice back and applies it.
// Plain data across the boundary; text is Latin-1.

// The library's file, beside the program.
#define QX_DIALOGS_LIBRARY_FILE "libqx_dialogs.so"

extern "C" {

struct qx_device_form {
    // The four lists and the entry of each shown first (-1: none); the
    // dialog writes the user's entries back.
    const char* const* adapters;
    int adapter_count;
    int adapter;
    const char* const* devices;
    int device_count;
    int device;
    const char* const* vertex_processing;
    int vertex_processing_count;
    int vertex_processing_choice;
    const char* const* modes;
    int mode_count;
    int mode;
    // The box "Render inside window" (1 ticked); the mode list is off
    // while it is ticked. Written back.
    int windowed;
    // The adapter and the device cannot change (the device runs).
    int device_fixed;
    // Asked every 50 ms while the dialog is up: nonzero ends it as Exit
    // (the desktop asked the program to end). May be null.
    int (*quit_requested)();
    // A line for the program's log (Qt's own warnings while the dialog
    // runs come here too). May be null.
    void (*note)(const char* line);
    // The Qt platform the dialogs' Qt application is made on, as Qt names
    // it ("xcb", "offscreen"; several separated by ';' are tried in turn).
    // Null: Qt's own choice. The program names the one of its own window,
    // so that Qt is never asked for a display it cannot open. Only the
    // first call that makes the application uses it.
    const char* platform;
};

// Shows the dialog "Brinemark Quick Start Options" modally: 1 for
// "Start >>" (the choices written back into the form), 0 for "Exit".
int qx_run_device_form(struct qx_device_form* form);
typedef int (*qx_run_device_form_fn)(struct qx_device_form* form);

// Makes the Qt application and the dialog for the form as
// qx_run_device_form does, without showing it, and takes it down again: 1
// when that came through. The program runs it in a trial process of its
// own before it loads this library itself.
int qx_try_device_form(struct qx_device_form* form);
typedef int (*qx_try_device_form_fn)(struct qx_device_form* form);

// The Qt application the dialogs run in, made at the first call; the
// program's tests drive the dialog through it.
void* qx_dialogs_application();

}  // extern "C"
