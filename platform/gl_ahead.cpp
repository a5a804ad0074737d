/*
 * Moves two one-time driver costs onto helper threads. gl_preload_driver opens the first readable
 * swrast_dri.so found in the driver folders on a thread held in g_preload, and gl_preload_finish
 * joins that thread and drops its handle before the window context is made. Once that context is
 * current, gl_warm_up_start reads its display and config, and a second thread in g_warm makes a
 * sibling 4.5 compatibility context with no surface, compiles and draws two small programs into a
 * framebuffer of its own, and releases the context. gl_warm_up_end joins that thread, waiting for
 * it or only once the atomic done flag is set, and destroys the sibling context on the calling
 * thread.
 */
#include "platform/gl_ahead.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/gl_context.h"

namespace plat {

namespace {

// ---- the driver's load ---------------------------------------------------------

// The driver file Mesa loads for any device: its drivers are one library
// under several names (the software rasteriser's among them), found in the
// folders LIBGL_DRIVERS_PATH names or else the system's.
std::string driver_file() {
    // The folders form one colon-separated list tried in order: the environment's entries first,
    // then the architecture folder when one is built in, then two fixed folders.
    std::string folders;
    if (const char* env = std::getenv("LIBGL_DRIVERS_PATH"))
        folders = env;
#if defined(QX_LIBRARY_ARCHITECTURE)
    folders += ":/usr/lib/" QX_LIBRARY_ARCHITECTURE "/dri";
#endif
    folders += ":/usr/lib64/dri:/usr/lib/dri";
    // Walks the list one segment at a time. With LIBGL_DRIVERS_PATH unset and no architecture
    // folder, folders is ":/usr/lib64/dri:/usr/lib/dri": the leading empty segment (start 0, end
    // 0) is skipped, and after the last segment end equals size, so start becomes size + 1 and the
    // loop stops.
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        if (end > start) {
            std::string file = folders.substr(start, end - start) + "/swrast_dri.so";
            // The first folder holding a file this process can read wins; an empty result means
            // none was found, which gl_preload_driver takes as nothing to load.
            if (access(file.c_str(), R_OK) == 0)
                return file;
        }
        start = end + 1;
    }
    return {};
}

// The helper loading the driver, and the library it holds until the
// context is made.
struct driver_preload {
    // Runs the dlopen; it is joined before library is read anywhere else.
    std::thread worker;
    // Written by the worker and read on the main thread only after finish() has joined it.
    void* library = nullptr;
    void finish() {
        if (worker.joinable())
            worker.join();
    }
    // Joining here keeps a load still running at exit from leaving a joinable std::thread, whose
    // destructor would call std::terminate.
    ~driver_preload() { finish(); }
};
driver_preload g_preload;

// ---- the warm-up -----------------------------------------------------------------

// The warm-up's context: GLX on an X display, else EGL.
struct warm_context {
    // Selects which group of fields is in use; the other group keeps its empty values.
    // find_warm_context fills the display and config on the main thread, and the helper fills in
    // the context.
    bool glx = false;
    Display* x_display = nullptr;
    GLXFBConfig x_config = nullptr;
    GLXContext x_context = nullptr;
    EGLDisplay e_display = EGL_NO_DISPLAY;
    EGLConfig e_config = nullptr;
    EGLContext e_context = EGL_NO_CONTEXT;
};

// One warm-up at a time: the worker, its completion flag and the context record it works on.
struct warm_up {
    std::thread worker;
    // Atomic because the helper sets it while the main thread polls it in gl_warm_up_end(false);
    // it is set only after the helper has released its context.
    std::atomic<bool> done{false};
    warm_context c;
    // Joins for the same reason as driver_preload's destructor.
    ~warm_up() {
        if (worker.joinable())
            worker.join();
    }
};
warm_up g_warm;

// Attribute 0 is a vec3 position and attribute 1 a vec2 coordinate, matching the vertex array in
// warm_draws; the fragment shaders read the uniform block at binding 0 and the sampler at unit 0,
// the points warm_draws binds.
constexpr const char* vertex_text = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv_in;
out vec2 uv;
void main() { uv = uv_in; gl_Position = vec4(position, 1.0); }
)";
constexpr const char* plain_text = R"(#version 450 core
in vec2 uv;
layout(std140, binding = 0) uniform colours { vec4 colour; };
out vec4 result;
void main() { result = colour * vec4(uv, 1.0, 1.0); }
)";
constexpr const char* textured_text = R"(#version 450 core
in vec2 uv;
layout(binding = 0) uniform sampler2D picture;
out vec4 result;
void main() { result = texture(picture, uv) * vec4(0.5, 0.5, 0.5, 1.0); }
)";

// Compiles the shared vertex shader with the given fragment shader and links them; compile and
// link status are not queried. Deleting the shaders after linking only flags them, so they are
// freed with the program.
GLuint program_of(const char* fragment_text) {
    const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vs, 1, &vertex_text, nullptr);
    glCompileShader(vs);
    const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fs, 1, &fragment_text, nullptr);
    glCompileShader(fs);
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return p;
}

// Two programs drawn into a framebuffer of the context's own: the
// compiler's built-in functions are made and the code generator has
// compiled its first variants.
void warm_draws() {
    GLuint target = 0, colour = 0, depth = 0, texture = 0, ubo = 0, vao = 0, vbo = 0;
    // 64 by 64 colour and combined depth-stencil renderbuffers give the context a complete target,
    // since it is current with no drawable.
    glCreateRenderbuffers(1, &colour);
    glNamedRenderbufferStorage(colour, GL_RGBA8, 64, 64);
    glCreateRenderbuffers(1, &depth);
    glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, 64, 64);
    glCreateFramebuffers(1, &target);
    glNamedFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glNamedFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, 64, 64);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Four vertices of five floats each (x, y, z, u, v) form a strip covering all of clip space;
    // the stride is 5 * 4 = 20 bytes and the coordinate starts at byte 12.
    const float vertices[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, sizeof vertices, vertices, GL_STATIC_DRAW);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 5 * sizeof(float));
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glEnableVertexArrayAttrib(vao, 1);
    glVertexArrayAttribFormat(vao, 1, 2, GL_FLOAT, GL_FALSE, 3 * sizeof(float));
    glVertexArrayAttribBinding(vao, 1, 0);
    glBindVertexArray(vao);

    // Four floats, 16 bytes, fill the std140 block's one vec4.
    const float tint[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    glCreateBuffers(1, &ubo);
    glNamedBufferData(ubo, sizeof tint, tint, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
    // Sixteen 32-bit texels for the 4 by 4 texture, uploaded below as BGRA bytes.
    const uint32_t texels[16] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u,
                                 0xFFFF0000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu,
                                 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
    glTextureSubImage2D(texture, 0, 0, 0, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    glBindTextureUnit(0, texture);

    // Blending stays on for both draws.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLuint plain = program_of(plain_text);
    glUseProgram(plain);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    const GLuint textured = program_of(textured_text);
    glUseProgram(textured);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Waits until both draws have executed on this thread, so the work is done before the context
    // is released and done is set.
    glFinish();

    // Every object is unbound and deleted, so the context holds nothing of its own when the main
    // thread destroys it.
    glUseProgram(0);
    glDeleteProgram(plain);
    glDeleteProgram(textured);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ubo);
    glDeleteTextures(1, &texture);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &target);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
}

// The attributes the window's context was made with (gl_create): a 4.5
// compatibility context. The warm-up runs beside no other kind.
bool window_context_is_45() {
    // The version is packed as major * 10 + minor: 4.5 gives 45 and 4.6 gives 46, while
    // gl_create's 2.1 fallback gives 21 and turns the warm-up off.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major * 10 + minor >= 45;
}

// The helper's work on GLX: the context is made here, current without a
// drawable, used, and let go of (deleted by gl_warm_up_end).
void warm_on_glx(warm_context& c) {
    // The same version and profile gl_create asks SDL for.
    const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                              4,
                              GLX_CONTEXT_MINOR_VERSION_ARB,
                              5,
                              GLX_CONTEXT_PROFILE_MASK_ARB,
                              GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
                              None};
    // No share context, direct rendering requested. On any failure the function returns with
    // whatever context it got still in c, and gl_warm_up_end destroys it.
    c.x_context = glXCreateContextAttribsARB(c.x_display, c.x_config, nullptr, True, attributes);
    if (!c.x_context || !glXMakeContextCurrent(c.x_display, None, None, c.x_context))
        return;
    warm_draws();
    // Releasing the context before the thread ends lets the main thread destroy it after the join.
    glXMakeContextCurrent(c.x_display, None, None, nullptr);
}

void warm_on_egl(warm_context& c) {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    // eglBindAPI applies to the calling thread, so it is set here on the helper before the context
    // is made.
    if (!eglBindAPI(EGL_OPENGL_API))
        return;
    c.e_context = eglCreateContext(c.e_display, c.e_config, EGL_NO_CONTEXT, attributes);
    // Making the context current with no surfaces relies on EGL_KHR_surfaceless_context, checked
    // in find_warm_context.
    if (c.e_context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(c.e_display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.e_context))
        return;
    warm_draws();
    eglMakeCurrent(c.e_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// The window context's display and pixel format, read on the main thread
// with the context current; false where the warm-up cannot run beside it.
bool find_warm_context(warm_context& c) {
    // Under SDL's x11 driver the window's context is taken as GLX; any other driver is tried as
    // EGL.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        GLXContext current = glXGetCurrentContext();
        Display* dpy = glXGetCurrentDisplay();
        if (!current || !dpy)
            return false;
        // The window context's config is looked up again by its ID on its screen, so the helper's
        // context gets the same pixel format.
        int id = 0;
        if (glXQueryContext(dpy, current, GLX_FBCONFIG_ID, &id) != Success)
            return false;
        int screen = 0;
        glXQueryContext(dpy, current, GLX_SCREEN, &screen);
        const int want[] = {GLX_FBCONFIG_ID, id, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, want, &count);
        if (!configs || count < 1) {
            if (configs)
                XFree(configs);
            return false;
        }
        // The fields are filled before the extension check; on false the caller drops c.
        c.glx = true;
        c.x_display = dpy;
        c.x_config = configs[0];
        XFree(configs);
        // glXCreateContextAttribsARB takes the profile attributes only with this extension.
        return epoxy_has_glx_extension(dpy, screen, "GLX_ARB_create_context_profile");
    }
    EGLDisplay dpy = eglGetCurrentDisplay();
    EGLContext current = eglGetCurrentContext();
    if (dpy == EGL_NO_DISPLAY || current == EGL_NO_CONTEXT ||
        !epoxy_has_egl_extension(dpy, "EGL_KHR_surfaceless_context"))
        return false;
    EGLint id = 0;
    if (!eglQueryContext(dpy, current, EGL_CONFIG_ID, &id))
        return false;
    const EGLint want[] = {EGL_CONFIG_ID, id, EGL_NONE};
    EGLint count = 0;
    // Asks for at most one config matching the ID; a count of 0 means none.
    if (!eglChooseConfig(dpy, want, &c.e_config, 1, &count) || count < 1)
        return false;
    c.glx = false;
    c.e_display = dpy;
    return true;
}

}  // namespace

void gl_preload_driver() {
    // Does nothing while a load is running, once a handle is held, or after gl_create has made the
    // context.
    if (g_preload.worker.joinable() || g_preload.library || gl_ready())
        return;
    // The path is found on the calling thread and captured by value into the helper, so this local
    // string may go out of scope while the load runs.
    std::string file = driver_file();
    if (file.empty())
        return;
    // The flags Mesa's own loader opens its drivers with, so that its load
    // finds this one as it is.
    g_preload.worker = std::thread([file] { g_preload.library = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL); });
}

void gl_preload_finish() {
    // Joins first so library holds the helper's result; dlclose then drops only this handle's
    // reference, and a driver the context opens itself stays loaded.
    g_preload.finish();
    if (g_preload.library) {
        dlclose(g_preload.library);
        g_preload.library = nullptr;
    }
}

void gl_warm_up_start() {
    // One helper at a time, and only beside a 4.5 or newer window context, which must be current
    // on the calling thread.
    if (g_warm.worker.joinable() || !window_context_is_45())
        return;
    warm_context c;
    if (!find_warm_context(c))
        return;
    // The helper works only on g_warm.c, copied before the thread starts; the main thread does not
    // touch it again until the join in gl_warm_up_end.
    g_warm.c = c;
    g_warm.done = false;
    g_warm.worker = std::thread([] {
        if (g_warm.c.glx)
            warm_on_glx(g_warm.c);
        else
            warm_on_egl(g_warm.c);
        g_warm.done = true;
    });
}

bool gl_warm_up_end(bool wait) {
    if (!g_warm.worker.joinable())
        return true;
    // Without wait, a helper still running leaves everything in place and the result is false, so
    // a caller such as gl_present does not block.
    if (!wait && !g_warm.done)
        return false;
    g_warm.worker.join();
    warm_context& c = g_warm.c;
    // Each context is destroyed only if the helper made one, with the display recorded beside it;
    // the record is then cleared for a later warm-up.
    if (c.x_context)
        glXDestroyContext(c.x_display, c.x_context);
    if (c.e_context != EGL_NO_CONTEXT)
        eglDestroyContext(c.e_display, c.e_context);
    c = warm_context{};
    return true;
}

}  // namespace plat
