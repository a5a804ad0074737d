#pragma once
// The 3D driver made ready ahead of its use, on helper threads (the public
// call, gl_preload_driver, is in gl_context.h): loaded while the program
// starts, and its shader compiler and code generator warmed beside the
// window's context while the program sets up its device and windows.
// Used by the context (gl_context.cpp) only.
namespace plat {

// Waits for the driver's load and lets go of the helper's hold (the
// context's own load keeps the driver while it uses it). Before the
// context is made.
void gl_preload_finish();

// Starts the warm-up once the window's context is current on this thread:
// a second context of the same pixel format, current on a helper without a
// surface, compiles and draws two small programs (plain and textured) into
// a framebuffer of its own, so that the compiler's and the code generator's
// one-time start is over when the window's context compiles its first
// programs. Nothing happens where that context cannot be made.
void gl_warm_up_start();
// Ends the warm-up: once the helper is done (or, with wait, after waiting
// for it) joins it and deletes its context. True when nothing is left.
bool gl_warm_up_end(bool wait);

}  // namespace plat
