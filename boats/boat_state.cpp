#include <cstring>

#include "boats/boat.h"
#include "scenery/land_access.h"
#include "boats/weapon.h"
#include "graphics/frame.h"
#include "graphics/light.h"
#include "graphics/mesh.h"
#include "graphics/release_frame.h"
#include "graphics/texture_cache.h"
#include "world/floater.h"
#include "world/wake.h"

// Release, halt and the sail set of a boat: the parts of the record that
// work on its frames.

namespace {

// The jib is rolled: its frames shrink in the two horizontal axes.
void scale_jib_frames(frame* const* frames, float f) {
    for (int i = 0; i < 3; ++i)
        if (frames[i])
            frames[i]->scale(f, 1.0f, f);
}

// The mainsail is lowered: its frames shrink in the vertical axis only.
void scale_main_frames(frame* const* frames, float f) {
    for (int i = 0; i < 3; ++i)
        if (frames[i])
            frames[i]->scale(1.0f, f, 1.0f);
}

// Scale of a sail just set: 0.8 to the tenth power.
constexpr float sail_set_scale = 0.107374184f;

}  // namespace

void boat::release(bool keep_eye) {
    if (keep_eye && eye_frame)
        eye_frame->detach();
    // The body frame, both wakes and the effect frames leave the land's
    // object list.
    unregister_land_object(body_frame);
    for (wake* w : wakes)
        unregister_land_object(w);
    unregister_land_object(bow_spray);
    for (frame* f : prop_bubbles)
        unregister_land_object(f);
    pilot_count = 0;
    for (pilot_figure*& p : pilots) {
        // The figure's animated model hangs under the pilot-figures frame,
        // released below.
        delete p;
        p = nullptr;
    }
    release_frame(&boat_light);
    // The held frames: sails and the other parts, the spinnaker, the
    // pilot figures' frame and the effects.
    for (int i = 0; i < 3; ++i) {
        release_frame(&main_frame[i]);
        release_frame(&jib_frame[i]);
        release_frame(&helm_frame[i]);
        release_frame(&radar_frame[i]);
        release_frame(&elevator_frame[i]);
    }
    for (int i = 0; i < 4; ++i) {
        release_frame(&prop_frame[i]);
        release_frame(&rudder_frame[i]);
        release_frame(&prop_bubbles[i]);
    }
    release_frame(&spinnaker_frame);
    release_frame(&pilots_frame);
    deck = nullptr;  // it hung under the pilot-figures frame
    release_frame(&bow_spray);
    for (frame*& s : smokes)
        release_frame(&s);
    smoke_count = 0;
    for (wake* w : wakes)
        if (w)
            w->release();
    for (weapon*& w : stations) {
        delete w;
        w = nullptr;
    }
    store_count = 0;
    current_station = 0;
    for (int32_t& w : target_words)
        w = 0;
    anchored = 0;
    // The hull box belongs to the hull just released: a boat loaded next
    // without a hull model starts from an empty box, not from this one.
    hull_min = hull_max = vec3{};
    std::memset(weapon_name, 0, sizeof weapon_name);
    weapon_pos = {};
    // The own cockpit panel hangs under the model frame: it goes first.
    if (cockpit)
        cockpit->release();

    // The body frame owns the model frame and through it the hull and
    // (unless kept) the eye.
    if (!keep_eye) {
        // An eye kept by an earlier release and not hung under a model
        // since has no owner but this record.
        if (eye_frame && eye_frame->parent == nullptr)
            release_frame(&eye_frame);
        eye_frame = nullptr;
    }
    release_frame(&body_frame);
    hull_mesh = nullptr;
    model_frame = nullptr;
    far_model = nullptr;  // it hung under the model frame
    release_texture(&glow_texture);
    release_texture(&rope_texture);
    for (boat_sound& s : sounds) {
        sound_release(&s.buffer);
        s = boat_sound{};
    }
}

void boat::halt() {
    // The velocities and turn rates of every motion mode, the buoyancy and
    // ballast of a submerged boat, and the damage that wrecked the boat.
    speed = 0;
    lateral_speed = smoothed_lateral_speed = 0;
    yaw_rate = moment_yaw_rate = 0;
    vertical_speed = 0;
    buoyancy_trim = 0;
    pitch_rate = roll_rate = 0;
    ballast_rate = 0;
    capsize_roll = 0;
    damage_points = 0;
    if (body_frame) {
        body_frame->set_velocity(0, 0, 0);
        body_frame->vertical_speed = 0;
        body_frame->pitch_rate = body_frame->yaw_rate = body_frame->roll_rate = 0;
        // Floating again at its own ride height, sampled from its box.
        body_frame->free = 1;
        body_frame->clearance = boat_alt;
        body_frame->sample_drop = 0;
    }
    submerged = 0;
    capsized = 0;
    if (model_frame)
        model_frame->set_orientation(0, 0, 0);
    if (body_frame)
        body_frame->set_orientation(heading, 0, 0);
    for (int32_t& w : target_words)
        w = 0;
}

void boat::take_down_jib() {
    jib_set = 0;
    jib_scale = 1.0f;
    load_jib_models();
}

void boat::take_down_main() {
    main_set = 0;
    main_scale = 1.0f;
    load_main_models();
}

void boat::hoist_jib() {
    if (spinnaker_set) {
        spinnaker_set = 0;
        if (spinnaker_frame)
            spinnaker_frame->release();
    }
    jib_set = 1;
    jib_scale = sail_set_scale;
    load_jib_models();
}

void boat::hoist_main() {
    main_set = 1;
    main_scale = sail_set_scale;
    load_main_models();
}

void boat::set_jib_fraction(float f) {
    if (!jib_frame[0])
        return;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    if (f < 0.1f) {
        take_down_jib();
    } else if (jib_set) {
        scale_jib_frames(jib_frame, f / jib_scale);
        jib_scale = f;
    } else {
        hoist_jib();
    }
}

void boat::set_main_fraction(float f) {
    if (!main_frame[0])
        return;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    if (f < 0.1f) {
        take_down_main();
    } else if (main_set) {
        scale_main_frames(main_frame, f / main_scale);
        main_scale = f;
    } else {
        hoist_main();
    }
}

void boat::reef_jib() {
    if (!jib_frame[0] || !jib_set)
        return;
    if (jib_scale > 0.1f) {
        jib_scale *= 0.8f;
        scale_jib_frames(jib_frame, 0.8f);
    } else {
        take_down_jib();
    }
}

void boat::reef_main() {
    if (!main_frame[0] || !main_set)
        return;
    if (main_scale > 0.1f) {
        main_scale *= 0.8f;
        scale_main_frames(main_frame, 0.8f);
    } else {
        take_down_main();
    }
}

void boat::unreef_jib() {
    if (!jib_frame[0])
        return;
    if (!jib_set) {
        hoist_jib();
    } else if (jib_scale < 0.85f) {
        jib_scale *= 1.25f;
        scale_jib_frames(jib_frame, 1.25f);
    }
}

void boat::unreef_main() {
    if (!main_frame[0])
        return;
    if (!main_set) {
        hoist_main();
    } else if (main_scale < 0.85f) {
        main_scale *= 1.25f;
        scale_main_frames(main_frame, 1.25f);
    }
}
