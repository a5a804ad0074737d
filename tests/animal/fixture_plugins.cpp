// Faulty animal libraries for the host's tests, built from this one file:
//   QX_FIXTURE_NO_UPDATE      has create_animal and delete_animal only;
//   QX_FIXTURE_EMPTY_RECORD   create_animal leaves the slot empty.
#include <cstdlib>

#include "plugins/animal/animal_motion.h"

#define QX_EXPORT extern "C" __attribute__((visibility("default")))

QX_EXPORT void create_animal(animal_motion** slot) {
#ifdef QX_FIXTURE_EMPTY_RECORD
    (void)slot;
#else
    if (slot && !*slot)
        *slot = static_cast<animal_motion*>(std::calloc(1, sizeof(animal_motion)));
#endif
}

QX_EXPORT void delete_animal(animal_motion** slot) {
    if (slot) {
        std::free(*slot);
        *slot = nullptr;
    }
}

#ifndef QX_FIXTURE_NO_UPDATE
QX_EXPORT void update_animal(animal_motion* m) { (void)m; }
#endif
