// The drawing of every picture of the module, one function per kind of
// picture. Each paints the whole canvas it is given, which the catalogue has
// created at the picture's size; `variant` tells apart the pictures of one
// icon set (which lamp is lit, whether a button is pressed).
#pragma once

#include "canvas.h"
#include "text.h"

using DrawFunction = void (*)(Canvas &canvas, const Fonts &fonts, int variant);

// Plain pictures.
void draw_mask(Canvas &canvas, const Fonts &fonts, int variant);    // uniform (1, 1, 1)
void draw_nothing(Canvas &canvas, const Fonts &fonts, int variant); // all see-through

// Transponder.
void draw_transponder_face(Canvas &canvas, const Fonts &fonts, int variant);
void draw_transponder_digits(Canvas &canvas, const Fonts &fonts, int variant);
void draw_reply_lamp(Canvas &canvas, const Fonts &fonts, int variant);

// DME indicator.
void draw_dme_face(Canvas &canvas, const Fonts &fonts, int variant);

// Audio and marker panel; variant 0, 1, 2: outer, middle, inner lamp lit.
void draw_audio_face(Canvas &canvas, const Fonts &fonts, int variant);
void draw_marker_lamp(Canvas &canvas, const Fonts &fonts, int variant);

// COM/NAV radios.
void draw_radio_face(Canvas &canvas, const Fonts &fonts, int variant);
void draw_radio_digits(Canvas &canvas, const Fonts &fonts, int variant);
void draw_radio_leading_digits(Canvas &canvas, const Fonts &fonts, int variant);

// ADF receiver.
void draw_adf_face(Canvas &canvas, const Fonts &fonts, int variant);

// Click spots' position pictures (control_art.cpp); variant: the position.
void draw_control_transponder_mode(Canvas &canvas, const Fonts &fonts, int variant);
void draw_control_dme_knob(Canvas &canvas, const Fonts &fonts, int variant);
void draw_control_volume_knob(Canvas &canvas, const Fonts &fonts, int variant);
void draw_control_rocker(Canvas &canvas, const Fonts &fonts, int variant);
void draw_control_marker_test(Canvas &canvas, const Fonts &fonts, int variant);
void draw_control_audio_source(Canvas &canvas, const Fonts &fonts, int variant);
void draw_control_marker_selector(Canvas &canvas, const Fonts &fonts, int variant);
void draw_control_audio_button(Canvas &canvas, const Fonts &fonts, int variant);
void draw_control_ident(Canvas &canvas, const Fonts &fonts, int variant);

// Fuel computer; lamps variant n: lamp n lit; button variant 0 released,
// 1 pressed.
void draw_fuel_face(Canvas &canvas, const Fonts &fonts, int variant);
void draw_fuel_lamps(Canvas &canvas, const Fonts &fonts, int variant);
void draw_fuel_button(Canvas &canvas, const Fonts &fonts, int variant);
