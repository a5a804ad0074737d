// qx_make_keys_card <output.cpp>: writes the reference card of keys and
// controls (plain text, lines ending in CR LF) as a C++ byte array, the
// program's TEXT resource 109.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct row {
    const char* name;
    const char* key;
};
struct section {
    const char* title;
    std::vector<row> rows;
};

// The card repeats some keys as the key handlers have them: F2 both chases
// and leaves the view, T is both the weapon sight and the telescope.
const std::vector<section> card = {
    {"Controls",
     {{"Helm Left", "Left"}, {"Helm Right", "Right"}, {"Center Helm", "Space"}, {"Increase RPM", "+"},
      {"Decrease RPM", "-"}, {"Zero RPM", "*"}, {"Bow Th. Left", "Shift + Left"}, {"Bow Th. Right", "Shift + Right"},
      {"Stern Th. Left", "Ctrl + Left"}, {"Stern Th. Right", "Ctrl + Right"}, {"Left Engine Up", "Shift + Insert"},
      {"Left Engine Dn", "Shift + Delete"}, {"Right Engine Up", "Shift + PgUp"}, {"Right Engine Dn", "Shift + PgDn"},
      {"Both Engines Up", "Shift + Home"}, {"Both Engines Dn", "Shift + End"}, {"Raise Main", "PgUp"},
      {"Lower Main", "PgDn"}, {"Raise Jib", "Ins"}, {"Lower Jib", "Del"}, {"Auto Pilot", "A"},
      {"Auto Sail", "Shift + S"}, {"Anchor", "Shift + A"}, {"Dock", "Shift + D"}, {"Horn", "H"}, {"Light", "L"},
      {"Fix Boat", "F7"}}},
    {"Weapons", {{"Shoot", "Backspace"}, {"Select weapon", "Shift + Backsp"}, {"Weapon Sight", "T"}}},
    {"Views",
     {{"Pilot View", "F1"}, {"Chase View", "F2"}, {"Leave View", "F2"}, {"Remote Control", "F8"},
      {"Change boat", "Tab"}, {"Change view", "Shift + Tab"}}},
    {"Tools",
     {{"Telescope", "T"}, {"Panel", "P"}, {"Compass", "C"}, {"Sextant", "Shift + T"}, {"Map", "M"}, {"Radar", "R"},
      {"Echosounder", "E"}, {"GPS", "G"}, {"Joystick ON/OFF", "J"}, {"FPS mode", "F"}, {"Chat mode", "F9"},
      {"Sails", "S"}, {"Dive", "D"}, {"Boats", "B"}, {"Weather", "W"}, {"Options", "O"}, {"Keys", "K"},
      {"Quit Program", "Q"}, {"Close Dialog", "Escape"}, {"Wireframe", "Shift + W"}}},
    {"Camera",
     {{"Look Left", "Numpad4"}, {"Look Right", "Numpad6"}, {"Look Up", "Numpad8"}, {"Look Down", "Numpad2"},
      {"Look Ahead", "Numpad5"}, {"Move Left", "Numpad1"}, {"Move Right", "Numpad3"}, {"Move Forward", "Numpad9"},
      {"Move Back", "Numpad7"}, {"Move Up", "Numpad."}, {"Move Down", "Numpad0"}, {"Move Forward", "Home"},
      {"Move Back", "End"}, {"Zoom Camera", "Z"}, {"Unzoom Camera", "X"}}},
    {"Mouse Wheel", {{"Move Fwd/Back", "Roll"}, {"Zoom In/Out", "Shift + Roll"}, {"Fine Move", "Ctrl + Roll"}}},
    {"Mouse Pick",
     {{"Move Item", "Drag Left Mouse Button"}, {"Move Symetric", "Shift + Drag Mouse"},
      {"Move Asymmetric", "Ctrl + Drag Mouse"}}},
    {"Time", {{"Decrease Rate", "F3"}, {"Increase Rate", "F4"}, {"Freeze", "F10"}, {"Animate Objects", "F11"}}},
};

// The keys stand in one column after the names.
constexpr size_t key_column = 18;

std::string card_text() {
    const char* eol = "\r\n";
    std::string t;
    for (size_t s = 0; s < card.size(); ++s) {
        if (s > 0)
            t += std::string(eol) + eol;
        t += card[s].title;
        t += eol;
        t += std::string(27, '-') + eol + eol;
        for (const row& r : card[s].rows) {
            std::string line = r.name;
            line.resize(std::max(line.size() + 1, key_column), ' ');
            t += line + r.key + eol;
        }
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qx_make_keys_card <output.cpp>\n");
        return 2;
    }
    const std::string text = card_text();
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
