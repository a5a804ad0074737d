/*
 * Reads a beacon definition from text and drives a light mesh with it. parse_beacon_def splits the
 * text into numbers for an on/off step pattern, colour sectors by bearing and an optional mount;
 * load_def finds and reads the name's .def file and hands the result to apply_def. apply_def
 * copies the pattern, builds a bearing table with a wrap row at each end and can load a body mesh
 * from the mount, placed under a floater when the mount name contains "Float". animate moves a
 * timer through the steps, and render colours the light by the eye's bearing and shows or hides it
 * for the current step only while the frame draws.
 */
#include "scenery/blinker.h"

#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "graphics/mesh.h"
#include "platform/crand.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scenery/land.h"
#include "world/floater.h"

namespace {

constexpr float two_pi = 6.2831855f;
// A beacon file is a few hundred bytes.
constexpr size_t max_def_file = 1u << 20;

// The tokens are views into the given text, which must outlive the tokenizer.
class def_tokens {
public:
    explicit def_tokens(std::string_view t) : text_(t) {}
    // Skips separators, then takes the run up to the next separator; false once only separators
    // remain.
    bool next(std::string_view& tok) {
        while (pos_ < text_.size() && separator(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size())
            return false;
        size_t start = pos_;
        while (pos_ < text_.size() && !separator(text_[pos_]))
            ++pos_;
        tok = text_.substr(start, pos_ - start);
        return true;
    }
    bool number(float& v) {
        std::string_view tok;
        // NaN and infinite values are refused as well as text that does not parse.
        return next(tok) && plat::parse_f32(tok, v) && std::isfinite(v);
    }
    bool count(int64_t& v) {
        std::string_view tok;
        return next(tok) && plat::parse_i64(tok, v);
    }

private:
    // Whitespace and commas both separate tokens, so "1,2" and "1 2" read the same.
    static bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '\v' || c == '\f'; }
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

// The text holds a step count, that many (end time, flag) pairs, a sector count, that many rows of
// bearing, red, green and blue, and then an optional mount. Only a missing or bad step or sector
// fails; mount problems are logged and the beacon loads without a mount.
bool parse_beacon_def(std::string_view text, beacon_def& out, std::string& error) {
    out = beacon_def{};
    def_tokens t(text);
    int64_t s = 0;
    // A negative count reads no pairs and leaves step_count at 0.
    if (!t.count(s)) {
        error = "the step count is missing";
        return false;
    }
    // Every pair the file holds is read; only the first 31 are kept.
    for (int64_t i = 0; i < s; ++i) {
        float time, flag;
        if (!t.number(time) || !t.number(flag)) {
            error = "step " + std::to_string(i + 1) + " is missing or not a number";
            return false;
        }
        if (i < beacon_def::max_steps) {
            out.end_times[i] = time;
            // Any positive flag turns the light on for that step.
            out.on_flags[i] = flag > 0.0f ? 1 : 0;
        }
    }
    out.step_count = s > 0 ? static_cast<int32_t>(std::min<int64_t>(s, beacon_def::max_steps)) : 0;
    int64_t c = 0;
    if (!t.count(c)) {
        error = "the sector count is missing";
        return false;
    }
    for (int64_t i = 0; i < c; ++i) {
        float row[4];
        for (float& v : row)
            if (!t.number(v)) {
                error = "sector " + std::to_string(i + 1) + " is missing or not a number";
                return false;
            }
        if (i < beacon_def::max_sectors)
            std::memcpy(out.sectors[i], row, sizeof row);
    }
    out.sector_count = c > 0 ? static_cast<int32_t>(std::min<int64_t>(c, beacon_def::max_sectors)) : 0;
    // The mount: a file that ends here has none.
    int64_t k = 0;
    // A missing or zero mount count means no mount, and the parse still succeeds.
    if (!t.count(k) || k == 0)
        return true;
    std::string_view name;
    float m[12];
    // The && stops reading at the first missing token.
    bool numbers = t.next(name);
    for (float& v : m)
        numbers = numbers && t.number(v);
    if (!numbers) {
        log_printf("Beacon file: the mount's name or numbers are missing; no mount\n");
        return true;
    }
    // The name must pass the name check within sizeof mount_name - 3 characters, or the beacon
    // gets no mount.
    if (!plat::is_safe_name(name, sizeof out.mount_name - 3)) {
        log_printf("Beacon file: mount name \"%.*s\" is not a plain file name; no mount\n",
                   static_cast<int>(std::min<size_t>(name.size(), 64)), name.data());
        return true;
    }
    out.has_mount = true;
    plat::copy_bounded(out.mount_name, name);
    // Twelve numbers: body position, body rotation, light position, light rotation, three each, in
    // that order.
    std::memcpy(out.mount, m, sizeof m);
    return true;
}

// ---------------------------------------------------------------- blinker

blinker::blinker() { timer = static_cast<float>(crt::rand_unit() * 3.0); }

plat::result blinker::create(frame* parent, blinker** out) { return make_frame(parent, out); }

void blinker::load_def(const char* name, mesh* light_mesh, float kx, float ky, float kz) {
    light = light_mesh;
    // The light is stored even without a name; a missing file or name check failure returns
    // quietly.
    if (!name)
        return;
    char path[260];
    std::snprintf(path, sizeof path, "%s.def", name);
    if (!plat::is_safe_name(path) || !find_model_file(path))
        return;
    std::string text;
    if (!plat::read_file(path, text, max_def_file)) {
        log_printf("Beacon file %s could not be read\n", path);
        return;
    }
    beacon_def def;
    std::string error;
    // On a parse error nothing is applied, so the pattern already in place stays.
    if (!parse_beacon_def(text, def, error)) {
        log_printf("Beacon file %s: %s; the beacon keeps its pattern\n", path, error.c_str());
        return;
    }
    apply_def(def, light_mesh, kx, ky, kz);
}

void blinker::apply_def(const beacon_def& def, mesh* light_mesh, float kx, float ky, float kz) {
    light = light_mesh;
    // An empty step list keeps the current pattern; sectors below are rebuilt in every case.
    if (def.step_count > 0) {
        step_count = def.step_count;
        for (int32_t i = 0; i < capacity; ++i) {
            end_times[i] = i < def.step_count ? def.end_times[i] : 0.0f;
            on_flags[i] = i < def.step_count ? def.on_flags[i] : 0;
        }
        // The pattern starts over from step 0, while the timer keeps its value.
        current_step = 0;
    }
    const int32_t c = std::min(def.sector_count, beacon_def::max_sectors);
    for (int32_t i = 1; i <= c; ++i) {
        // One wrap into 0..2π: -0.5 becomes about 5.78.
        float b = def.sectors[i - 1][0];
        if (b < 0.0f)
            b += two_pi;
        else if (b > two_pi)
            b -= two_pi;
        bearings[i] = b;
        red[i] = def.sectors[i - 1][1];
        green[i] = def.sectors[i - 1][2];
        blue[i] = def.sectors[i - 1][3];
    }
    if (c > 0) {
        // Two wrap rows: the last sector again a turn before and a turn after.
        bearings[0] = bearings[c] - two_pi;
        bearings[c + 1] = bearings[c] + two_pi;
        for (int32_t i : {0, c + 1}) {
            red[i] = red[c];
            green[i] = green[c];
            blue[i] = blue[c];
        }
        row_count = c + 2;
    } else {
        row_count = 0;
    }

    if (!def.has_mount)
        return;
    float m[12];
    const float k[3] = {kx, ky, kz};
    // Each triple is multiplied by kx, ky and kz component by component, rotations included.
    for (int i = 0; i < 12; ++i)
        m[i] = def.mount[i] * k[i % 3];
    std::string model = std::string(def.mount_name) + ".x";
    char resolved[260];
    plat::copy_bounded(resolved, model);
    // If the lookup finds the model, its resolved path is used; otherwise the bare name plus ".x".
    if (find_model_file(resolved))
        model = resolved;
    // A case-sensitive match anywhere in the name.
    if (std::strstr(def.mount_name, "Float")) {
        floater* f = nullptr;
        if (create_floater(this, &f) != plat::ok)
            return;
        mesh* body = nullptr;
        if (create_mesh_detached(&body) == plat::ok) {
            body->load(model);
            f->add_child(body);
            body->rotate(m[3], m[4], m[5]);
            body->set_position(m[0], m[1], m[2]);
        }
        if (light) {
            // The light is moved under the floater so it rides with the body.
            f->add_child(light);
            light->rotate(m[9], m[10], m[11]);
            light->set_position(m[6], m[7], m[8]);
        }
        f->clearance = m[4];
        f->update_bbox(true);
        return;
    }
    mesh* body = nullptr;
    if (create_mesh(this, &body) == plat::ok) {
        body->load(model);
        body->rotate(m[3], m[4], m[5]);
        body->set_position(m[0], m[1], m[2]);
    }
    if (light) {
        light->rotate(m[9], m[10], m[11]);
        light->set_position(m[6], m[7], m[8]);
        // Places the light after the body in this frame's children.
        move_child_to_end(light);
    }
}

void blinker::animate() {
    if (in_range && step_count > 0) {
        timer += smoothed_step;
        const int32_t steps = std::min(step_count, capacity);
        if (current_step < 0 || current_step >= steps)
            current_step = 0;
        // end_times count from the start of the pattern: with 0.5 and 1.0, a timer of 0.6 reaches
        // step 1, and 1.05 wraps to step 0 with 0.05 left. Each call advances at most one step.
        if (timer > end_times[current_step]) {
            if (++current_step >= steps) {
                current_step = 0;
                timer -= end_times[steps - 1];
            }
        }
    }
    frame::animate();
}

// Returns -1 when no pair of rows holds the bearing, as with no sectors.
int32_t blinker::row_for_bearing(float b) const {
    // Row i and i + 1 bound a sector: the last row has no successor.
    for (int32_t i = 0; i + 1 < std::min(row_count, capacity); ++i)
        if (bearings[i] <= b && b <= bearings[i + 1])
            return i;
    return -1;
}

void blinker::render() {
    if (light && row_count > 0) {
        const vec3 p = light->world_position();
        // Angle from +z toward +x of the eye as seen from the light: an eye straight along +x
        // gives π/2.
        float b = std::atan2(eye_position.x - p.x, eye_position.z - p.z);
        if (b < 0.0f)
            b += two_pi;
        current_bearing = b;
        int32_t row = row_for_bearing(b);
        // Without a matching row the light keeps its last colour.
        if (row >= 0)
            light->set_color(red[row], green[row], blue[row], 255.0f);
    }
    const int32_t step = current_step >= 0 && current_step < capacity ? current_step : 0;
    // The step's flag holds only for this frame's draw; the light is switched back on afterwards.
    if (light)
        light->enabled = on_flags[step] > 0;
    frame::render();
    if (light)
        light->enabled = true;
}
