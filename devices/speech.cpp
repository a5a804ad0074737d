#include "devices/speech.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "core/log.h"
#include "devices/sound.h"
#include "platform/library.h"
#include "platform/text.h"
#include "platform/timing.h"

int32_t speech_voice = 0;
uint8_t speech_available = 0;
int32_t speech_voice_count = 0;
const char* speech_data_path = nullptr;

namespace {

// espeak-ng is loaded when speech starts (after the first start screen
// frame), not with the program: it and the libraries it needs would add to
// every start before the first frame.
struct espeak_library {
    decltype(&::espeak_ng_InitializePath) espeak_ng_InitializePath = nullptr;
    decltype(&::espeak_ng_Initialize) espeak_ng_Initialize = nullptr;
    decltype(&::espeak_ng_ClearErrorContext) espeak_ng_ClearErrorContext = nullptr;
    decltype(&::espeak_ng_InitializeOutput) espeak_ng_InitializeOutput = nullptr;
    decltype(&::espeak_SetSynthCallback) espeak_SetSynthCallback = nullptr;
    decltype(&::espeak_ng_GetSampleRate) espeak_ng_GetSampleRate = nullptr;
    decltype(&::espeak_ListVoices) espeak_ListVoices = nullptr;
    decltype(&::espeak_SetVoiceByName) espeak_SetVoiceByName = nullptr;
    decltype(&::espeak_Synth) espeak_Synth = nullptr;
    bool ready = false;  // loaded with every function found
};

espeak_library load_espeak() {
    espeak_library l;
    const char* why = "";
    void* library = plat::open_library("libespeak-ng.so.1", &why);
    if (!library) {
        log_printf("espeak-ng cannot be loaded: %s", why);
        return l;
    }
    l.ready =
        plat::find_symbol(library, "espeak_ng_InitializePath", l.espeak_ng_InitializePath) &&
        plat::find_symbol(library, "espeak_ng_Initialize", l.espeak_ng_Initialize) &&
        plat::find_symbol(library, "espeak_ng_ClearErrorContext", l.espeak_ng_ClearErrorContext) &&
        plat::find_symbol(library, "espeak_ng_InitializeOutput", l.espeak_ng_InitializeOutput) &&
        plat::find_symbol(library, "espeak_SetSynthCallback", l.espeak_SetSynthCallback) &&
        plat::find_symbol(library, "espeak_ng_GetSampleRate", l.espeak_ng_GetSampleRate) &&
        plat::find_symbol(library, "espeak_ListVoices", l.espeak_ListVoices) &&
        plat::find_symbol(library, "espeak_SetVoiceByName", l.espeak_SetVoiceByName) &&
        plat::find_symbol(library, "espeak_Synth", l.espeak_Synth);
    if (!l.ready)
        log_printf("espeak-ng lacks a function speech needs");
    return l;  // the library stays loaded to the end
}

const espeak_library& espeak() {
    static const espeak_library library = load_espeak();
    return library;
}

struct voice_entry {
    std::string name;      // espeak-ng's voice name
    std::string language;  // its first language
};

// A piece of work for the worker: speak to the stream or render to a vector.
struct job {
    std::string text;  // UTF-8
    std::string voice_name;
    uint64_t generation = 0;
    std::vector<int16_t>* target = nullptr;  // render: filled, then done is set
    bool* done = nullptr;
};

struct speech_state {
    voice_entry voices[speech_max_voices];
    int rate = 22050;
    plat::audio::stream* stream = nullptr;
    std::thread worker;
    std::mutex lock;
    std::condition_variable wake;
    bool has_job = false;
    bool quit = false;
    job pending;
    std::atomic<uint64_t> generation{0};
    // Read by the synthesis callback on the worker only.
    const job* current = nullptr;
} s;

std::string latin1_to_utf8(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) {
            out += static_cast<char>(*p);
        } else if (*p < 0xA0) {
            out += ' ';  // the 1252 punctuation block: spoken as a pause
        } else {
            out += static_cast<char>(0xC0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    return out;
}

// espeak-ng's synthesis callback, on the worker: hands samples to the
// render target or the stream; a newer job aborts it.
int on_samples(short* wav, int count, espeak_EVENT*) {
    const job* j = s.current;
    if (!j || j->generation != s.generation.load())
        return 1;
    if (!wav || count <= 0)
        return 0;
    if (j->target) {
        j->target->insert(j->target->end(), wav, wav + count);
        return 0;
    }
    while (!plat::audio::stream_queue(s.stream, wav, count)) {
        if (j->generation != s.generation.load())
            return 1;
        plat::sleep_ms(5);
    }
    return 0;
}

void run() {
    for (;;) {
        job j;
        {
            std::unique_lock<std::mutex> hold(s.lock);
            s.wake.wait(hold, [] { return s.has_job || s.quit; });
            if (s.quit)
                return;
            j = s.pending;
            s.has_job = false;
        }
        if (j.generation == s.generation.load() && (j.target || s.stream)) {
            s.current = &j;
            if (espeak().espeak_SetVoiceByName(j.voice_name.c_str()) == EE_OK)
                espeak().espeak_Synth(j.text.c_str(), j.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
            s.current = nullptr;
        }
        if (j.done) {
            std::lock_guard<std::mutex> hold(s.lock);
            *j.done = true;
            s.wake.notify_all();
        }
    }
}

// The user's language and region as espeak-ng names them ("en-gb" of
// "en_GB.UTF-8"), lower case; "en" for the C locale.
std::string user_language() {
    const char* v = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if ((v = std::getenv(name)) && *v)
            break;
    std::string l;
    for (const char* p = v ? v : ""; *p && *p != '.' && *p != '@'; ++p)
        l += *p == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return l.empty() || l == "c" || l == "posix" ? "en" : l;
}

// 0: the voice speaks the user's language and region, 1: the language,
// 2: another.
int closeness(const std::string& voice_language, const std::string& user) {
    if (voice_language == user)
        return 0;
    const std::string lang = user.substr(0, user.find('-'));
    if (voice_language.compare(0, lang.size(), lang) == 0 &&
        (voice_language.size() == lang.size() || voice_language[lang.size()] == '-'))
        return 1;
    return 2;
}

bool post(job j) {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.worker.joinable())
        return false;
    s.pending = std::move(j);
    s.has_job = true;
    s.wake.notify_all();
    return true;
}

bool voice_ok(int32_t voice) { return speech_available && voice >= 0 && voice < speech_voice_count; }

// espeak-ng starts once in a run: after espeak_ng_Terminate its library
// cannot be started again (its event thread then hangs the next
// Terminate), so speech_shutdown keeps the engine loaded until the program
// ends.
bool g_engine_started = false;

bool start_engine() {
    if (g_engine_started)
        return true;
    if (!espeak().ready)
        return false;
    espeak().espeak_ng_InitializePath(speech_data_path);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    if (espeak().espeak_ng_Initialize(&context) != ENS_OK) {
        espeak().espeak_ng_ClearErrorContext(&context);
        return false;
    }
    if (espeak().espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK)
        return false;
    g_engine_started = true;
    return true;
}

}  // namespace

void speech_init() {
    speech_shutdown();
    if (!start_engine())
        return;
    espeak().espeak_SetSynthCallback(on_samples);
    s.rate = espeak().espeak_ng_GetSampleRate();

    // The voices of the user's language and region first, then those of
    // the language, then the rest, each in espeak-ng's order.
    const espeak_VOICE** list = espeak().espeak_ListVoices(nullptr);
    const std::string lang = user_language();
    for (int pass = 0; pass < 3 && list; ++pass)
        for (const espeak_VOICE** v = list; *v && speech_voice_count < speech_max_voices; ++v) {
            if (!(*v)->name || !(*v)->identifier || !(*v)->languages || std::strncmp((*v)->identifier, "mb/", 3) == 0)
                continue;
            const std::string first = (*v)->languages + 1;  // after the priority byte
            if (closeness(first, lang) != pass)
                continue;
            voice_entry& e = s.voices[speech_voice_count++];
            e.name = (*v)->name;
            e.language = first;
        }
    if (speech_voice_count == 0)
        return;
    if (sound_ready)
        s.stream = plat::audio::create_stream(static_cast<uint32_t>(s.rate), 1);
    s.quit = false;
    s.has_job = false;
    s.worker = std::thread(run);
    speech_available = 1;
}

void speech_voice_description(int32_t n, char* out, int32_t size) {
    if (!out || size <= 0 || n < 0 || n >= speech_voice_count)
        return;
    const voice_entry& v = s.voices[n];
    plat::copy_bounded(out, static_cast<size_t>(size), v.name + " (" + v.language + ")");
}

void speech_say(const char* text, int32_t voice) {
    if (!voice_ok(voice) || !text || !*text)
        return;
    job j;
    j.text = latin1_to_utf8(text);
    j.voice_name = s.voices[voice].name;
    j.generation = ++s.generation;
    plat::audio::stream_stop(s.stream);
    post(std::move(j));
}

void speech_stop() {
    if (!speech_available)
        return;
    ++s.generation;
    plat::audio::stream_stop(s.stream);
}

bool speech_render(const char* text, int32_t voice, std::vector<int16_t>& out) {
    out.clear();
    if (!voice_ok(voice) || !text || !*text)
        return false;
    bool done = false;
    job j;
    j.text = latin1_to_utf8(text);
    j.voice_name = s.voices[voice].name;
    j.generation = ++s.generation;
    j.target = &out;
    j.done = &done;
    plat::audio::stream_stop(s.stream);
    if (!post(std::move(j)))
        return false;
    std::unique_lock<std::mutex> hold(s.lock);
    s.wake.wait(hold, [&] { return done || !s.worker.joinable(); });
    return !out.empty();
}

int speech_sample_rate() { return s.rate; }

void speech_shutdown() {
    if (s.worker.joinable()) {
        ++s.generation;
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.quit = true;
            s.wake.notify_all();
        }
        s.worker.join();
    }
    plat::audio::release_stream(s.stream);
    s.stream = nullptr;
    for (voice_entry& v : s.voices)
        v = voice_entry{};
    speech_voice_count = 0;
    speech_available = 0;
}
