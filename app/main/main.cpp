#include <SDL2/SDL.h>

#include <string>

#include "app/app.h"

int main(int argc, char** argv) {
    app_start start;
    if (char* base = SDL_GetBasePath()) {
        start.root = base;
        SDL_free(base);
    }
    return app_main(start);
}
