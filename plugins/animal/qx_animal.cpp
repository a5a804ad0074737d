// The animal plug-in: moves one flying animal (a bird) in a loop of climbing
// with flapping wings and gliding down, steered toward its home point.
// Everything the flight needs lives in the record the host hands in; the
// only state of the library itself is its random generator.
#include "plugins/animal/animal_motion.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#define QX_ANIMAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float two_pi = 2.0f * pi;

// How far from home, along east or north, the animal may fly before the
// host is told it is out of range.
constexpr float home_range = 1000.0f;

// The classic C-runtime generator, private to this loaded copy of the
// library and never seeded: every copy starts from state 1, so every copy
// gives its first record the same start values.
uint32_t random_state = 1;

int next_random() {
    random_state = random_state * 214013u + 2531011u;
    return static_cast<int>((random_state >> 16) & 0x7fff);
}

// A uniform value in [0, 1].
float random_unit() {
    return static_cast<float>(next_random()) / 32767.0f;
}

// The altitude the glide ends at and the climb counts from.
float altitude_limit(const animal_motion& m) {
    return std::fmax(m.home_y + 10.0f, m.reference_height);
}

// Keeps the heading in [-pi, pi]: one turn either way covers every step the
// host makes; a longer step falls back to the exact remainder.
float wrap_heading(float heading) {
    if (heading > pi)
        heading -= two_pi;
    if (heading < -pi)
        heading += two_pi;
    if (std::isfinite(heading) && (heading > pi || heading < -pi))
        heading = std::remainder(heading, two_pi);
    return heading;
}

// One step along the heading with the drift, then the turn toward home.
// The climb circles: its steering adds the circle offset to the heading.
void move(animal_motion& m, float dt, float offset) {
    m.position_x += (std::sin(m.heading) * m.forward_speed + m.drift_x) * dt;
    m.position_z += (std::cos(m.heading) * m.forward_speed + m.drift_z) * dt;
    m.position_y += m.climb_rate * dt;

    const float dx = m.position_x - m.home_x;
    const float dz = m.position_z - m.home_z;
    if (std::fabs(dx) > home_range || std::fabs(dz) > home_range)
        m.out_of_range = 1;

    const float s = std::sin(m.heading + offset - std::atan2(dx, dz));
    m.heading = wrap_heading(m.heading + s * dt);
    m.roll = -s;
}

void initialise(animal_motion& m) {
    // The record arrives zeroed; the draws keep this order.
    m.position_x = (1.0f - 2.0f * random_unit()) * 500.0f;
    m.position_y = random_unit() * 100.0f;
    m.position_z = (1.0f - 2.0f * random_unit()) * 500.0f;
    m.circle_offset = pi / 2.0f;
    m.heading = (1.0f - 2.0f * random_unit()) * pi;
    m.animation_frame = random_unit() * 40.0f;
    m.state = animal_start_climb;
}

void advance(animal_motion& m) {
    const float dt = m.time_step;
    m.play_call = 0;
    switch (m.state) {
    case animal_start_climb:
        m.circle_offset = -m.circle_offset;
        m.forward_speed = 10.0f;
        m.climb_rate = 20.0f;
        m.frame_rate = 150.0f;
        m.pitch = -0.5f;
        if (m.home_y > m.reference_height)
            m.play_call = 1;
        m.state = animal_climb;
        break;
    case animal_climb:
        move(m, dt, m.circle_offset);
        m.animation_frame += dt * m.frame_rate;
        if (m.animation_frame > 40.0f)
            m.animation_frame -= 40.0f;
        // A step longer than one flap cycle still leaves the phase in range.
        if (std::isfinite(m.animation_frame) && m.animation_frame > 40.0f)
            m.animation_frame = std::fmod(m.animation_frame, 40.0f);
        if (m.position_y > altitude_limit(m) + 100.0f)
            m.state = animal_start_glide;
        break;
    case animal_start_glide:
        m.pitch = 0.0f;
        m.forward_speed = 50.0f;
        m.climb_rate = -10.0f;
        m.frame_rate = 50.0f;
        m.state = animal_glide;
        break;
    case animal_glide:
        move(m, dt, 0.0f);
        m.animation_frame = std::fmin(m.animation_frame + dt * m.frame_rate, 50.0f);
        if (m.position_y < altitude_limit(m))
            m.state = animal_start_climb;
        break;
    }
}

}  // namespace

QX_ANIMAL_EXPORT void create_animal(animal_motion** slot) {
    if (!slot || *slot)
        return;
    auto* m = static_cast<animal_motion*>(std::calloc(1, sizeof(animal_motion)));
    if (m)
        initialise(*m);
    *slot = m;
}

QX_ANIMAL_EXPORT void update_animal(animal_motion* record) {
    if (record)
        advance(*record);
}

QX_ANIMAL_EXPORT void delete_animal(animal_motion** slot) {
    if (!slot || !*slot)
        return;
    std::free(*slot);
    *slot = nullptr;
}
