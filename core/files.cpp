/*
 * Deletes the plain files that a pattern lists, and returns how many deletions succeeded.
 */
#include "core/files.h"

#include "platform/files.h"

int delete_files(const char* pattern) {
    if (!pattern)
        return 0;
    int n = 0;
    for (const auto& e : plat::list_directory(pattern))
        if (!e.is_directory && plat::delete_file(e.name))
            ++n;
    return n;
}
