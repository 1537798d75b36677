// What the two COM/NAV radio gauges share: the faceplate layout of their two
// radio heads, the behaviour of a digit drum and the power-switch handling.
//
// Each gauge has a communication head on the left and a navigation head on
// the right, each showing a BCD frequency (123.45 arrives as 0x2345, the
// hundreds digit 1 left out) on four rolling digit drums that are hidden
// while the head's named power switch is 0. A gauge supplies its own state,
// switch names, host variables and callback names; everything here is the
// same for both and written once.
#pragma once

#include "host/records.h"

#include <cstdint>
#include <iterator>

// ---- Layout ----------------------------------------------------------------

constexpr int32_t RadioHeadFaceplateBitmap = 294; // both heads, 879 x 358
constexpr uint32_t RadioHeadGaugeSize = 879;      // the faceplate's width
constexpr int32_t RadioHeadDigitY = 52;           // every drum's top edge
constexpr int32_t RadioHeadDigitStrip = 305;      // cells 0 to 9; mask 306
constexpr int32_t RadioHeadLeadingStrip = 310;    // cells 10 to 19; mask 311

// Failure records of the COM and the NAV digits.
inline constexpr FailureRecord RadioHeadComFailures[] = {
    {.key = 20, .action = 3},
    {.key = 21, .action = 3},
    {.key = 9, .action = 0},
    {.key = 0, .action = 0}, // end
};

inline constexpr FailureRecord RadioHeadNavFailures[] = {
    {.key = 20, .action = 3},
    {.key = 21, .action = 3},
    {.key = 15, .action = 0},
    {.key = 0, .action = 0}, // end
};

// The two heads. Each has its own frequency variable, power switch and
// failure list.
enum RadioHead { RadioHeadCom, RadioHeadNav };

// Where a digit drum sits and which head it belongs to.
struct RadioDigitPlace {
  int32_t strip; // the mask is strip + 1
  int32_t x;
  RadioHead head;
};

// The eight drums in the order the element chain lists them after the
// faceplate. Digit 1 is the leading drum (the fixed 1 and the megahertz
// tens), digit 4 the second decimal.
constexpr int RadioDigitSlots = 8;
inline constexpr RadioDigitPlace RadioDigitPlaces[] = {
    {RadioHeadDigitStrip, 727, RadioHeadNav},   // NAV digit 4
    {RadioHeadDigitStrip, 676, RadioHeadNav},   // NAV digit 3
    {RadioHeadDigitStrip, 602, RadioHeadNav},   // NAV digit 2
    {RadioHeadLeadingStrip, 482, RadioHeadNav}, // NAV digit 1
    {RadioHeadDigitStrip, 285, RadioHeadCom},   // COM digit 4
    {RadioHeadDigitStrip, 234, RadioHeadCom},   // COM digit 3
    {RadioHeadDigitStrip, 161, RadioHeadCom},   // COM digit 2
    {RadioHeadLeadingStrip, 41, RadioHeadCom},  // COM digit 1
};
static_assert(std::size(RadioDigitPlaces) == RadioDigitSlots);

// A gauge's element tree: a single chain from the faceplate through the
// drums in the order above. Each element's next list names the element
// after it: after[0] is the faceplate's, after[i + 1] drum i's; the last
// drum has none.
struct RadioHeadChain {
  StaticImageElement faceplate;
  MovingImageElement drums[RadioDigitSlots];
  ElementHeader *after[RadioDigitSlots][2];
  ElementHeader *root;
};

// The chain of `gauge`: the COM drums positioned by host variable
// `comFrequency`, the NAV drums by `navFrequency`, drum i by callbacks[i].
// Its records point at each other, so it is built for the static `self`
// that it initialises (constant initialisation, no code runs at load).
constexpr RadioHeadChain RadioHeadChainOf(RadioHeadChain *self, GaugeHeader *gauge,
                                          int32_t comFrequency, int32_t navFrequency,
                                          const MovingImageCallback (&callbacks)[RadioDigitSlots]) {
  RadioHeadChain chain{};
  chain.faceplate = {
      .header = {.kind = ElementStaticImage,
                 .resource = RadioHeadFaceplateBitmap,
                 .x = 0,
                 .y = 0,
                 .gauge = gauge,
                 .next = self->after[0],
                 .imageFlags = 0x1},
  };
  for (int i = 0; i < RadioDigitSlots; ++i) {
    const RadioDigitPlace &place = RadioDigitPlaces[i];
    const bool com = place.head == RadioHeadCom;
    chain.drums[i] = {
        .header = {.kind = ElementMovingImage,
                   .resource = place.strip,
                   .x = place.x,
                   .y = RadioHeadDigitY,
                   .gauge = gauge,
                   .next = i + 1 < RadioDigitSlots ? self->after[i + 1] : nullptr,
                   .failures = com ? RadioHeadComFailures : RadioHeadNavFailures,
                   .imageFlags = 0x7},
        .xSource = {.id = 0},
        .xMin = 0,
        .xMax = 0,
        .ySource = {.id = com ? comFrequency : navFrequency},
        .yMin = 0,
        .yMax = 9,
        .xCallback = nullptr,
        .yCallback = callbacks[i],
    };
    chain.after[i][0] = &self->drums[i].header;
    chain.after[i][1] = nullptr;
  }
  chain.root = &self->faceplate.header;
  return chain;
}

// No click areas: one parent over the whole gauge, without a tooltip.
inline constexpr MouseRect RadioHeadMouse[] = {
    {.kind = MouseRectParent, .cursor = -1, .tooltip = 0}, // whole gauge
    {.kind = MouseRectEndParent, .cursor = -1},
    {.kind = MouseRectEnd, .cursor = -1},
};

// ---- Behaviour -------------------------------------------------------------

// One head's power switch: its named variable, the calculator code that sets
// it to 1 and the code that reads it, and the on byte (1 on, 0 off) that the
// head's digits follow.
struct RadioHeadSwitch {
  const char *name;
  const char *setOnCode;
  const char *readCode;
  int8_t *on;
};

// Builds a RadioHeadSwitch from the switch's name, a string literal, so that
// the three texts cannot disagree.
#define KORVANE_RADIO_HEAD_SWITCH(NAME, ON)                                                        \
  {                                                                                                \
    .name = NAME, .setOnCode = "1 (>L:" NAME ", number)", .readCode = "(L:" NAME ", number)",      \
    .on = ON                                                                                       \
  }

// A radio gauge's own state for its two heads.
struct RadioHeadPair {
  int32_t *firstTime;  // the gauge's first-time flag
  double *switchValue; // the result double of every calculator call
  RadioHeadSwitch com;
  RadioHeadSwitch nav;
};

// The gauge callback's work, for service `service`. On the first pre-update
// it registers both switches and sets both to 1, COM before NAV; on every
// pre-update it then reads COM and NAV into their on bytes, each read on its
// own, a failed read keeping its byte. Other services do nothing.
void RadioHeadsPreUpdate(const RadioHeadPair &radio, int32_t service);

// A digit callback's work: hides `digit` while `on` is 0 (shows it otherwise)
// and returns the BCD nibble of its vertical source variable at `shift`,
// 0 to 15 unchanged, hidden or not, so that a head switched on again stands
// at its current frequency.
double RadioHeadDigit(MovingImageElement *digit, int shift, int8_t on);
