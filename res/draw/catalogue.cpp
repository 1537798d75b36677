#include "catalogue.h"

#include <array>
#include <string>

#include "shapes.h"

namespace {

constexpr BmpFormat k24{24, 0};
constexpr BmpFormat k8(int entries) { return {8, entries}; }
constexpr Start kOpaque = Start::Opaque;
constexpr Start kClear = Start::SeeThrough;

// clang-format off
constexpr std::array kPictures = {
//  number  name                        w    h    format    start    drawing                    variant
    Picture{272, "transponder-face",      887, 220, k8(255), kOpaque, draw_transponder_face,     0},
    Picture{273, "transponder-digits",     27, 360, k8(136), kOpaque, draw_transponder_digits,   0},
    Picture{274, "transponder-digit-mask", 27,  36, k8(254), kOpaque, draw_mask,                 0},
    Picture{275, "reply-lamp",             76, 103, k8(256), kClear,  draw_reply_lamp,           0},
    Picture{277, "mode-knob-off",         104,  63, k8(256), kClear,  draw_nothing,              0},
    Picture{278, "mode-knob-sby",         104,  63, k8(256), kClear,  draw_nothing,              1},
    Picture{279, "mode-knob-on",          104,  63, k8(256), kClear,  draw_nothing,              2},
    Picture{280, "mode-knob-alt",         104,  63, k8(256), kClear,  draw_nothing,              3},
    Picture{281, "mode-knob-tst",         104,  63, k8(256), kClear,  draw_nothing,              4},
    Picture{282, "audio-face",            719, 162, k8(256), kOpaque, draw_audio_face,           0},
    Picture{283, "marker-outer-lit",      125,  34, k8(256), kClear,  draw_marker_lamp,          0},
    Picture{284, "marker-middle-lit",     125,  34, k8(256), kClear,  draw_marker_lamp,          1},
    Picture{285, "marker-inner-lit",      125,  34, k8(256), kClear,  draw_marker_lamp,          2},
    Picture{294, "radio-face",            879, 358, k24,     kOpaque, draw_radio_face,           0},
    Picture{305, "radio-digits",           51, 750, k24,     kClear,  draw_radio_digits,         0},
    Picture{306, "radio-digit-mask",       51,  75, k8(8),   kOpaque, draw_mask,                 0},
    Picture{309, "fuel-face",             409, 409, k8(256), kClear,  draw_fuel_face,            0},
    Picture{310, "radio-leading-digits",  120, 750, k24,     kClear,  draw_radio_leading_digits, 0},
    Picture{311, "radio-leading-mask",    120,  75, k8(8),   kOpaque, draw_mask,                 0},
    Picture{312, "dme-face",              600, 134, k8(256), kOpaque, draw_dme_face,             0},
    Picture{314, "dme-source-nav1",        62,  34, k8(180), kClear,  draw_nothing,              0},
    Picture{315, "dme-source-nav2",        62,  34, k8(193), kClear,  draw_nothing,              1},
    Picture{316, "dme-power-off",          62,  29, k8(256), kClear,  draw_nothing,              0},
    Picture{317, "dme-power-on",           62,  29, k8(256), kClear,  draw_nothing,              1},
    Picture{320, "fuel-lamp-usd",         216,  35, k8(256), kOpaque, draw_fuel_lamps,           0},
    Picture{321, "fuel-lamp-rem",         216,  35, k8(256), kOpaque, draw_fuel_lamps,           1},
    Picture{322, "fuel-lamp-hm",          216,  35, k8(256), kOpaque, draw_fuel_lamps,           2},
    Picture{323, "fuel-lamp-req",         216,  35, k8(256), kOpaque, draw_fuel_lamps,           3},
    Picture{324, "fuel-lamp-res",         216,  35, k8(256), kOpaque, draw_fuel_lamps,           4},
    Picture{326, "fuel-button-released",   61,  30, k8(234), kOpaque, draw_fuel_button,          0},
    Picture{327, "fuel-button-pressed",    61,  30, k8(204), kOpaque, draw_fuel_button,          1},
    Picture{330, "adf-face",              578, 122, k8(229), kOpaque, draw_adf_face,             0},
};
// clang-format on
static_assert(kPictures.size() == 32, "the module carries 32 bitmaps");

} // namespace

std::span<const Picture> catalogue() { return kPictures; }

namespace {

// clang-format off
constexpr std::array kControlPictures = {
//  number  name                        w    h    format    start    drawing                          variant
    Picture{0, "trans-mode-off",          88,  88, k24,     kClear,  draw_control_transponder_mode,   0},
    Picture{0, "trans-mode-sby",          88,  88, k24,     kClear,  draw_control_transponder_mode,   1},
    Picture{0, "trans-mode-on",           88,  88, k24,     kClear,  draw_control_transponder_mode,   2},
    Picture{0, "trans-mode-alt",          88,  88, k24,     kClear,  draw_control_transponder_mode,   3},
    Picture{0, "trans-mode-tst",          88,  88, k24,     kClear,  draw_control_transponder_mode,   4},
    Picture{0, "trans-ident",             80,  74, k24,     kClear,  draw_control_ident,              0},
    Picture{0, "dme-knob-off",           100, 92, k24,     kClear,  draw_control_dme_knob,           0},
    Picture{0, "dme-knob-n1",            100, 92, k24,     kClear,  draw_control_dme_knob,           1},
    Picture{0, "dme-knob-n2",            100, 92, k24,     kClear,  draw_control_dme_knob,           2},
    Picture{0, "dme-source-nav1",         62,  34, k24,     kClear,  draw_control_rocker,             0},
    Picture{0, "dme-source-nav2",         62,  34, k24,     kClear,  draw_control_rocker,             1},
    Picture{0, "dme-power-off",           62,  29, k24,     kClear,  draw_control_rocker,             0},
    Picture{0, "dme-power-on",            62,  29, k24,     kClear,  draw_control_rocker,             1},
    Picture{0, "radio-volume-off",        64,  64, k24,     kClear,  draw_control_volume_knob,        0},
    Picture{0, "radio-volume-on",         64,  64, k24,     kClear,  draw_control_volume_knob,        1},
    Picture{0, "adf-volume-off",          34,  34, k24,     kClear,  draw_control_volume_knob,        0},
    Picture{0, "adf-volume-on",           34,  34, k24,     kClear,  draw_control_volume_knob,        1},
    Picture{0, "audio-source-hf",         48,  48, k24,     kClear,  draw_control_audio_source,       0},
    Picture{0, "audio-source-vhf1",       48,  48, k24,     kClear,  draw_control_audio_source,       1},
    Picture{0, "audio-source-vhf2",       48,  48, k24,     kClear,  draw_control_audio_source,       2},
    Picture{0, "audio-source-ext",        48,  48, k24,     kClear,  draw_control_audio_source,       3},
    Picture{0, "audio-marker-high",       44,  44, k24,     kClear,  draw_control_marker_selector,    0},
    Picture{0, "audio-marker-low",        44,  44, k24,     kClear,  draw_control_marker_selector,    1},
    Picture{0, "audio-marker-test",       44,  44, k24,     kClear,  draw_control_marker_selector,    2},
    Picture{0, "audio-marker-lamps",     132,  41, k24,     kClear,  draw_control_marker_test,        0},
    Picture{0, "audio-speaker-hf",     43,  35, k24,     kClear,  draw_control_audio_button,       0},
    Picture{0, "audio-speaker-vhf1",   43,  35, k24,     kClear,  draw_control_audio_button,       1},
    Picture{0, "audio-speaker-vhf2",   43,  35, k24,     kClear,  draw_control_audio_button,       2},
    Picture{0, "audio-speaker-nav1",   43,  35, k24,     kClear,  draw_control_audio_button,       3},
    Picture{0, "audio-speaker-nav2",   43,  35, k24,     kClear,  draw_control_audio_button,       4},
    Picture{0, "audio-speaker-adf1",   43,  35, k24,     kClear,  draw_control_audio_button,       5},
    Picture{0, "audio-speaker-adf2",   43,  35, k24,     kClear,  draw_control_audio_button,       6},
    Picture{0, "audio-speaker-mkr",    43,  35, k24,     kClear,  draw_control_audio_button,       7},
    Picture{0, "audio-phone-hf",       43,  35, k24,     kClear,  draw_control_audio_button,       8},
    Picture{0, "audio-phone-vhf1",     43,  35, k24,     kClear,  draw_control_audio_button,       9},
    Picture{0, "audio-phone-vhf2",     43,  35, k24,     kClear,  draw_control_audio_button,       10},
    Picture{0, "audio-phone-nav1",     43,  35, k24,     kClear,  draw_control_audio_button,       11},
    Picture{0, "audio-phone-nav2",     43,  35, k24,     kClear,  draw_control_audio_button,       12},
    Picture{0, "audio-phone-adf1",     43,  35, k24,     kClear,  draw_control_audio_button,       13},
    Picture{0, "audio-phone-adf2",     43,  35, k24,     kClear,  draw_control_audio_button,       14},
    Picture{0, "audio-phone-mkr",      43,  35, k24,     kClear,  draw_control_audio_button,       15},
};
// clang-format on

} // namespace

std::span<const Picture> control_pictures() { return kControlPictures; }

std::string file_name(const Picture &picture) {
  return std::to_string(picture.number) + "-" + picture.name + ".bmp";
}

void draw_mask(Canvas &canvas, const Fonts &, int) {
  canvas.fill(rect(0, 0, canvas.width(), canvas.height()), Rgb{1, 1, 1});
}

void draw_nothing(Canvas &, const Fonts &, int) {}
