// RadioCom1Nav1_1: the COM1/NAV1 radio. The left head shows the COM1
// frequency (host variable 23), the right head the NAV1 frequency (variable
// 24), each on four rolling digit drums that are hidden while the head's
// power switch, SW_COM1_ON or SW_NAV1_ON, is 0. The gauge sets both switches
// to 1 once and from then on only reads them. Layout and behaviour are shared
// with the COM2/NAV2 radio (gauges/common/radio_head.h); this file holds the
// names, variables and state that are this gauge's own.
#include "gauges/common/radio_head.h"
#include "module/element_list.h"
#include "module/gauge_table.h"

// ---- State (module-wide, shared by every instance) -----------------------

int32_t RadioCom1Nav1FirstTime = 1;
double RadioCom1Nav1SwitchValue = 0.0;
int8_t RadioCom1Nav1ComOn = 1;
int8_t RadioCom1Nav1NavOn = 1;

namespace {

constexpr int32_t RadioCom1Nav1ComFrequency = 23; // COM1, BCD
constexpr int32_t RadioCom1Nav1NavFrequency = 24; // NAV1, BCD

const RadioHeadPair RadioCom1Nav1Heads = {
    .firstTime = &RadioCom1Nav1FirstTime,
    .switchValue = &RadioCom1Nav1SwitchValue,
    .com = KORVANE_RADIO_HEAD_SWITCH("SW_COM1_ON", &RadioCom1Nav1ComOn),
    .nav = KORVANE_RADIO_HEAD_SWITCH("SW_NAV1_ON", &RadioCom1Nav1NavOn),
};

} // namespace

// ---- Callbacks ------------------------------------------------------------

// Gauge callback, before the digits of every cycle. On the first pre-update
// registers SW_COM1_ON and SW_NAV1_ON and sets both to 1; on every pre-update
// copies them into the on bytes, keeping a byte whose read fails.
void RadioCom1Nav1Callback(GaugeHeader *, int32_t service, uintptr_t) {
  RadioHeadsPreUpdate(RadioCom1Nav1Heads, service);
}

// Digit callbacks, called after the gauge callback, each once its element's
// frequency variable is refreshed: the drum's BCD nibble, with the element
// hidden while its head's on byte is 0.
// clang-format off
double RadioCom1Nav1ComDigit1(MovingImageElement *e) { return RadioHeadDigit(e, 12, RadioCom1Nav1ComOn); }
double RadioCom1Nav1ComDigit2(MovingImageElement *e) { return RadioHeadDigit(e,  8, RadioCom1Nav1ComOn); }
double RadioCom1Nav1ComDigit3(MovingImageElement *e) { return RadioHeadDigit(e,  4, RadioCom1Nav1ComOn); }
double RadioCom1Nav1ComDigit4(MovingImageElement *e) { return RadioHeadDigit(e,  0, RadioCom1Nav1ComOn); }
double RadioCom1Nav1NavDigit1(MovingImageElement *e) { return RadioHeadDigit(e, 12, RadioCom1Nav1NavOn); }
double RadioCom1Nav1NavDigit2(MovingImageElement *e) { return RadioHeadDigit(e,  8, RadioCom1Nav1NavOn); }
double RadioCom1Nav1NavDigit3(MovingImageElement *e) { return RadioHeadDigit(e,  4, RadioCom1Nav1NavOn); }
double RadioCom1Nav1NavDigit4(MovingImageElement *e) { return RadioHeadDigit(e,  0, RadioCom1Nav1NavOn); }
// clang-format on

// ---- Declarations ---------------------------------------------------------

namespace {

// In the chain's order: NAV digits 4 to 1, then COM digits 4 to 1.
constexpr MovingImageCallback RadioCom1Nav1DigitCallbacks[RadioDigitSlots] = {
    RadioCom1Nav1NavDigit4, RadioCom1Nav1NavDigit3, RadioCom1Nav1NavDigit2, RadioCom1Nav1NavDigit1,
    RadioCom1Nav1ComDigit4, RadioCom1Nav1ComDigit3, RadioCom1Nav1ComDigit2, RadioCom1Nav1ComDigit1,
};

constinit RadioHeadChain RadioCom1Nav1Chain =
    RadioHeadChainOf(&RadioCom1Nav1Chain, &RadioCom1Nav1Gauge, RadioCom1Nav1ComFrequency,
                     RadioCom1Nav1NavFrequency, RadioCom1Nav1DigitCallbacks);

} // namespace

GaugeHeader RadioCom1Nav1Gauge = {
    .version = GaugeHeaderVersion,
    .name = "RadioCom1Nav1_1",
    .elements = &RadioCom1Nav1Chain.root,
    KORVANE_ELEMENT_LIST_ROUTINES,
    .reserved = nullptr,
    .size = RadioHeadGaugeSize,
    .size2 = 0,
    .mouse = RadioHeadMouse,
    .callback = RadioCom1Nav1Callback,
};
