#pragma once
#include <cstdint>

class frame;

// One animal of the scene (fish, birds, whales): what the scene's list and
// its per-frame update need. The animal itself (its folder, model, built-in
// motion and plug-in) derives from this record; until it does, the program
// makes no animals (make_animal answers null) and the list stays empty.
class animal {
public:
    virtual ~animal() = default;
    // Loads the animal of folder "animals\<name>\" (null: the same one
    // again); false when it cannot be loaded.
    virtual bool load(const char* name) = 0;
    // The per-frame motion.
    virtual void update() = 0;
    // The 3D sound's position and velocity (every 100 ms).
    virtual void update_sound() = 0;

    char name[40] = {};          // folder name under "animals\"
    uint8_t dead = 0;            // set when it is to be removed
    frame* body = nullptr;       // the animal's frame, not owned here
};

// Makes a new, unloaded animal; null when animals cannot be made.
using animal_maker = animal* (*)();
extern animal_maker make_animal;
