/* The animal plug-in interface, shared by the plug-in library and the
 * simulator that loads it.
 *
 * The simulator loads one copy of the library from each animal folder
 * (animals/<name>/QX_ANIMAL_LIBRARY_FILE) with dlopen and binds the three
 * entry points by name with dlsym; it never links against the library.
 * The library allocates and frees the motion record; the simulator only
 * holds the pointer, fills the inputs before each update and reads the
 * results after it.
 *
 * The record's layout is fixed: 100 bytes, little-endian, at the offsets
 * checked below. Plain C so that either side may be written in C or C++. */
#ifndef QX_ANIMAL_MOTION_H
#define QX_ANIMAL_MOTION_H

#include <stddef.h>
#include <stdint.h>

/* The library's file name inside an animal folder. The build names the
 * library from this line. */
#define QX_ANIMAL_LIBRARY_FILE "qx_animal.so"

/* The entry points' names, as looked up with dlsym. */
#define QX_CREATE_ANIMAL_NAME "create_animal"
#define QX_UPDATE_ANIMAL_NAME "update_animal"
#define QX_DELETE_ANIMAL_NAME "delete_animal"

#ifdef __cplusplus
extern "C" {
#endif

/* States of the flight loop (animal_motion.state). */
enum {
    animal_start_climb = 0,
    animal_climb = 1,
    animal_start_glide = 2,
    animal_glide = 3
};

typedef struct animal_motion {
    /* Inputs, written by the host before every update. */
    float time_step;         /*  0: seconds since the previous update */
    float time_of_day;       /*  4: hours (unused by the library) */
    float reference_height;  /*  8: lowest altitude the flight respects (the sea level) */
    float terrain_height;    /* 12: terrain height under the animal (unused) */
    float drift_x;           /* 16: added to the east velocity (wind), per second */
    float drift_z;           /* 20: added to the north velocity (wind), per second */
    float host_value_1;      /* 24: current x (unused by the library) */
    float host_value_2;      /* 28: current z (unused by the library) */
    uint8_t host_flag_1;     /* 32: night (unused by the library) */
    uint8_t host_flag_2;     /* 33: precipitation (unused by the library) */
    uint8_t padding_1[2];    /* 34: zero */
    float home_x;            /* 36: home point, east (the viewer's position) */
    float home_y;            /* 40: home point, altitude */
    float home_z;            /* 44: home point, north */

    /* Results, written by the library. */
    float position_x;        /* 48: east */
    float position_y;        /* 52: altitude */
    float position_z;        /* 56: north */
    float pitch;             /* 60: radians */
    float heading;           /* 64: radians, kept in [-pi, pi] */
    float roll;              /* 68: radians */
    float animation_frame;   /* 72: flap phase, 0..40 climbing, up to 50 gliding */
    uint8_t play_call;       /* 76: 1 in the one update in which a climb starts
                                    while home_y is above reference_height */
    uint8_t out_of_range;    /* 77: 1 once the animal has been more than 1000
                                    from home along east or north; stays 1 */
    uint8_t padding_2[2];    /* 78: zero */

    /* The library's own state. */
    int32_t state;           /* 80: animal_start_climb .. animal_glide */
    float forward_speed;     /* 84: per second */
    float climb_rate;        /* 88: per second, negative when sinking */
    float frame_rate;        /* 92: animation frames per second */
    float circle_offset;     /* 96: added to the heading while steering in the climb */
} animal_motion;

#ifdef __cplusplus
#define QX_ANIMAL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QX_ANIMAL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

QX_ANIMAL_STATIC_ASSERT(sizeof(float) == 4, "float must be 32-bit");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, time_step) == 0, "time_step offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, time_of_day) == 4, "time_of_day offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, reference_height) == 8, "reference_height offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, terrain_height) == 12, "terrain_height offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, drift_x) == 16, "drift_x offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, drift_z) == 20, "drift_z offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, host_value_1) == 24, "host_value_1 offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, host_value_2) == 28, "host_value_2 offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, host_flag_1) == 32, "host_flag_1 offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, host_flag_2) == 33, "host_flag_2 offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, padding_1) == 34, "padding_1 offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, home_x) == 36, "home_x offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, home_y) == 40, "home_y offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, home_z) == 44, "home_z offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, position_x) == 48, "position_x offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, position_y) == 52, "position_y offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, position_z) == 56, "position_z offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, pitch) == 60, "pitch offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, heading) == 64, "heading offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, roll) == 68, "roll offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, animation_frame) == 72, "animation_frame offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, play_call) == 76, "play_call offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, out_of_range) == 77, "out_of_range offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, padding_2) == 78, "padding_2 offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, state) == 80, "state offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, forward_speed) == 84, "forward_speed offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, climb_rate) == 88, "climb_rate offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, frame_rate) == 92, "frame_rate offset");
QX_ANIMAL_STATIC_ASSERT(offsetof(animal_motion, circle_offset) == 96, "circle_offset offset");
QX_ANIMAL_STATIC_ASSERT(sizeof(animal_motion) == 100, "animal_motion is 100 bytes");
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
QX_ANIMAL_STATIC_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record is little-endian");
#endif

/* The entry points, as the host binds them. Each takes one pointer and
 * returns nothing.
 *   create_animal(slot): when *slot is null, allocates and initialises a
 *     record and stores it in *slot (null if the allocation fails); a slot
 *     that already holds a record is left alone.
 *   update_animal(record): advances the record by its time step.
 *   delete_animal(slot): frees *slot and sets it to null.
 * Null pointers are ignored. */
typedef void (*create_animal_fn)(animal_motion** slot);
typedef void (*update_animal_fn)(animal_motion* record);
typedef void (*delete_animal_fn)(animal_motion** slot);

#ifdef __cplusplus
}
#endif

#endif /* QX_ANIMAL_MOTION_H */
