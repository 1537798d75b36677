// RadioCom2Nav2: the COM2/NAV2 radio, the twin of the COM1/NAV1 radio. The
// left head shows the COM2 frequency (host variable 870), the right head the
// NAV2 frequency (variable 27), each on four rolling digit drums that are
// hidden while the head's power switch, SW_COM2_ON or SW_NAV2_ON, is 0. The
// gauge sets both switches to 1 once and from then on only reads them.
// Layout and behaviour are shared with the COM1/NAV1 radio
// (gauges/common/radio_head.h); this file holds the names, variables and
// state that are this gauge's own, none of them shared with the other radio.
#include "gauges/common/radio_head.h"
#include "module/element_list.h"
#include "module/gauge_table.h"

// ---- State (module-wide, shared by every instance) -----------------------

int32_t RadioCom2Nav2FirstTime = 1;
double RadioCom2Nav2SwitchValue = 0.0;
int8_t RadioCom2Nav2ComOn = 1;
int8_t RadioCom2Nav2NavOn = 1;

namespace {

constexpr int32_t RadioCom2Nav2ComFrequency = 870; // COM2, BCD
constexpr int32_t RadioCom2Nav2NavFrequency = 27;  // NAV2, BCD

const RadioHeadPair RadioCom2Nav2Heads = {
    .firstTime = &RadioCom2Nav2FirstTime,
    .switchValue = &RadioCom2Nav2SwitchValue,
    .com = KORVANE_RADIO_HEAD_SWITCH("SW_COM2_ON", &RadioCom2Nav2ComOn),
    .nav = KORVANE_RADIO_HEAD_SWITCH("SW_NAV2_ON", &RadioCom2Nav2NavOn),
};

} // namespace

// ---- Callbacks ------------------------------------------------------------

// Gauge callback, before the digits of every cycle. On the first pre-update
// registers SW_COM2_ON and SW_NAV2_ON and sets both to 1; on every pre-update
// copies them into the on bytes, keeping a byte whose read fails.
void RadioCom2Nav2Callback(GaugeHeader *, int32_t service, uintptr_t) {
  RadioHeadsPreUpdate(RadioCom2Nav2Heads, service);
}

// Digit callbacks, called after the gauge callback, each once its element's
// frequency variable is refreshed: the drum's BCD nibble, with the element
// hidden while its head's on byte is 0.
// clang-format off
double RadioCom2Nav2ComDigit1(MovingImageElement *e) { return RadioHeadDigit(e, 12, RadioCom2Nav2ComOn); }
double RadioCom2Nav2ComDigit2(MovingImageElement *e) { return RadioHeadDigit(e,  8, RadioCom2Nav2ComOn); }
double RadioCom2Nav2ComDigit3(MovingImageElement *e) { return RadioHeadDigit(e,  4, RadioCom2Nav2ComOn); }
double RadioCom2Nav2ComDigit4(MovingImageElement *e) { return RadioHeadDigit(e,  0, RadioCom2Nav2ComOn); }
double RadioCom2Nav2NavDigit1(MovingImageElement *e) { return RadioHeadDigit(e, 12, RadioCom2Nav2NavOn); }
double RadioCom2Nav2NavDigit2(MovingImageElement *e) { return RadioHeadDigit(e,  8, RadioCom2Nav2NavOn); }
double RadioCom2Nav2NavDigit3(MovingImageElement *e) { return RadioHeadDigit(e,  4, RadioCom2Nav2NavOn); }
double RadioCom2Nav2NavDigit4(MovingImageElement *e) { return RadioHeadDigit(e,  0, RadioCom2Nav2NavOn); }
// clang-format on

// ---- Declarations ---------------------------------------------------------

namespace {

// In the chain's order: NAV digits 4 to 1, then COM digits 4 to 1.
constexpr MovingImageCallback RadioCom2Nav2DigitCallbacks[RadioDigitSlots] = {
    RadioCom2Nav2NavDigit4, RadioCom2Nav2NavDigit3, RadioCom2Nav2NavDigit2, RadioCom2Nav2NavDigit1,
    RadioCom2Nav2ComDigit4, RadioCom2Nav2ComDigit3, RadioCom2Nav2ComDigit2, RadioCom2Nav2ComDigit1,
};

constinit RadioHeadChain RadioCom2Nav2Chain =
    RadioHeadChainOf(&RadioCom2Nav2Chain, &RadioCom2Nav2Gauge, RadioCom2Nav2ComFrequency,
                     RadioCom2Nav2NavFrequency, RadioCom2Nav2DigitCallbacks);

} // namespace

GaugeHeader RadioCom2Nav2Gauge = {
    .version = GaugeHeaderVersion,
    .name = "RadioCom2Nav2",
    .elements = &RadioCom2Nav2Chain.root,
    KORVANE_ELEMENT_LIST_ROUTINES,
    .reserved = nullptr,
    .size = RadioHeadGaugeSize,
    .size2 = 0,
    .mouse = RadioHeadMouse,
    .callback = RadioCom2Nav2Callback,
};
