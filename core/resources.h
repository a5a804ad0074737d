#pragma once
#include <cstddef>
#include <cstdint>

// The program's built-in resources: data compiled into the program, found by
// kind ("BINARY", "TEXT", ...) and number.

// The far model's box: a binary .x model of one mesh with normals, texture
// coordinates and five materials "fr_1.bmp", "bk_1.bmp", "rt_1.bmp",
// "lf_1.bmp" and "tp_1.bmp" (front, back, right, left and top faces of a
// unit box centred on the origin, bottom open).
constexpr int32_t resource_far_box = 204;
// The splash picture "splash.jpg" (a JPEG) behind the start screen and the
// busy display.
constexpr int32_t resource_splash = 238;
// The question picture "ques_tion.bmp" of the quit question.
constexpr int32_t resource_question = 128;
// The about window's text (TEXT).
constexpr int32_t resource_about_text = 114;
// The reference card of keys and controls (TEXT): plain text, lines ending
// in CR LF, made at build time (resources/make_keys_card.cpp).
constexpr int32_t resource_keys_card = 109;
// The start screen's six picture buttons "button1.dds" ... "button6.dds"
// (244-249).
constexpr int32_t resource_start_button_first = 244;
// The GPS unit's button skin "but_ton.bmp" (a 256 x 128 BMP).
constexpr int32_t resource_gps_button = 140;
// The knob skin "kn_ob.bmp" (a BMP).
constexpr int32_t resource_knob = 273;

// The menu bar's sixteen picture buttons: 185-199, 211, 213, 226, 227, 275
// (JPEGs, found by the numbers of the menu bar's table).

// The pictures made at build time (resources/make_gui_pictures.cpp), found
// as kind "BINARY". A button's picture carries its label in 5 x 7 dot
// capitals of square dots: lettering is the share of the picture's height
// the capitals take, lettering_across the same length (seven dots) as a
// share of its width (both 0: no lettering). They read where a dot takes a
// pixel or more both ways, that is where seven dots are drawn
// picture_lettering_legible_pixels or more up and across.
struct built_in_picture {
    int32_t number;
    const uint8_t* data;
    size_t size;
    float lettering;
    float lettering_across;
};
constexpr int picture_lettering_legible_pixels = 7;
extern const built_in_picture built_in_pictures[];
extern const size_t built_in_picture_count;

// The resource's bytes; false (outputs untouched) when there is none of
// that kind and number.
bool find_resource(const char* kind, int32_t number, const uint8_t** data, size_t* size);
