// qx_make_keys_card <output.cpp>: writes the reference card of keys and
// controls (plain text, lines ending in CR LF) as a C++ byte array, the
// program's TEXT resource 109.
#include <cstdio>
#include <string>

#include "core/key_table.h"

// The card is written from the program's key table (core/key_table.cpp),
// the one the key handlers read.

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qx_make_keys_card <output.cpp>\n");
        return 2;
    }
    const std::string text = keys_card_text();
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(f, "// Made by qx_make_keys_card.\n#include <cstddef>\n#include <cstdint>\n");
    std::fprintf(f, "extern const uint8_t keys_card_text[];\nextern const size_t keys_card_text_size;\n");
    std::fprintf(f, "const uint8_t keys_card_text[] = {");
    for (size_t i = 0; i < text.size(); ++i)
        std::fprintf(f, "%s%u,", i % 20 == 0 ? "\n    " : "", static_cast<unsigned char>(text[i]));
    std::fprintf(f, "\n    0};\nconst size_t keys_card_text_size = %zu;\n", text.size() + 1);
    return std::fclose(f) == 0 ? 0 : 1;
}
