// The host's handling of key events: what clicks on a module's rectangles
// and calculator code ("(>K:COM_RADIO_WHOLE_INC)") send.
//
// keyEventInfos() is the table of every event the emulator acts on, by the
// host's name; docs/scenario.md lists it. The eight ADF events that the
// module declares keep the host's numbers (0x10070 ...); the others are
// named by calculator code and carry numbers of the emulator's own, from
// 0x20000 up.
//
// The events act on the host variables the gauges read:
//  - ADF: each digit event changes one digit group of host variables 16
//    (hundreds in bits 8-11, tens in 4-7, units in 0-3) and 18 (thousands in
//    bits 8-11, tenths in 0-3), in BCD, leaving the other bits alone. The
//    thousands-and-hundreds group steps the two-digit value thousands * 10 +
//    hundreds through 1 to 17 (100 to 1799.9 kHz) and wraps at both ends;
//    the other digits wrap from 9 to 0 and 0 to 9 without carrying. A group
//    that holds no valid value (a digit above 9, or 0 and 18 and up for the
//    hundreds group) steps to the bottom (up) or the top (down) of its
//    range. ADF1_WHOLE_INC and _DEC step the frequency by 1 kHz with carry.
//  - COM1, COM2 (23, 870), 118.000 to 136.975 MHz in 25 kHz channels, and
//    NAV1, NAV2 (24, 27), 108.00 to 117.95 MHz in 50 kHz channels: WHOLE
//    steps the MHz and wraps within the band, keeping the fraction; FRACT
//    steps one channel and wraps within the MHz; FRACT_..._CARRY carries
//    into the MHz and wraps at the band's ends; _SET takes the BCD value as
//    its argument. The BCD variables hold 10 kHz: 118.025 MHz reads 0x1802.
//    The emulator keeps each radio's exact frequency beside it, so the next
//    step starts from 118.025, not from 118.020; a value set from outside
//    is taken as the channel its digits show (x2 and x7 as x25 and x75).
//  - Transponder (38): XPNDR_1000_INC ... XPNDR_1_DEC step one octal digit
//    0 to 7 with wrap and no carry; XPNDR_SET takes the BCD code.
//    XPNDR_IDENT_ON and _OFF set A:TRANSPONDER IDENT; XPNDR_IDENT_ON does
//    nothing while A:TRANSPONDER STATE is 0 (off), and cycle() ends the
//    ident IdentSeconds after it began, as a transponder does.
//  - Audio panel: COM1_ and COM2_TRANSMIT_SELECT make that radio the one
//    that transmits (A:COM TRANSMIT:1 and :2), PILOT_TRANSMITTER_SET the
//    one its argument names (0 COM1, 1 COM2, any other none); the _RECEIVE_SELECT, _IDENT_
//    TOGGLE, MARKER_SOUND_TOGGLE, MARKER_BEACON_SENSITIVITY_HIGH and
//    MARKER_BEACON_TEST_MUTE events toggle the A: switch they name (COM
//    RECEIVE:n, NAV SOUND:n, ADF SOUND:n, MARKER SOUND, MARKER BEACON
//    SENSITIVITY HIGH, MARKER BEACON TEST MUTE), all in unit bool.
//  - ADF1_RADIO_SWAP swaps the active frequency (16, 18) with the standby
//    one, which the emulator keeps whole (thousands and tenths too) and
//    shows in 17 (hundreds, tens, units).
//
//   KeyEvents events;
//   events.handle(AdfTensUp, 0, vars);   // 16: 0x350 -> 0x360
//
// handle returns false for an event the emulator does not act on (or a
// _SET argument that is no valid value); the Host records every event it
// receives either way.
#pragma once

#include "emulator/cockpit/host_variables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvane {

constexpr uint32_t AdfHundredsUp = 0x10070;
constexpr uint32_t AdfHundredsDown = 0x10082;
constexpr uint32_t AdfTensUp = 0x10071;
constexpr uint32_t AdfTensDown = 0x10083;
constexpr uint32_t AdfUnitsUp = 0x10072;
constexpr uint32_t AdfUnitsDown = 0x10084;
constexpr uint32_t AdfTenthsUp = 0x10396;
constexpr uint32_t AdfTenthsDown = 0x10395;

struct KeyEventInfo {
  uint32_t id;
  std::string_view name;        // the host's name, as calculator code writes it
  std::string_view description; // what it does, as run reports it
};

std::span<const KeyEventInfo> keyEventInfos();
const KeyEventInfo *findKeyEventInfo(uint32_t id);
// The event's number by its host name (as written, upper case).
std::optional<uint32_t> findKeyEvent(std::string_view name);

// How long an ident lasts.
constexpr double IdentSeconds = 18;

class KeyEvents {
public:
  bool handle(uint32_t event, double argument, VariableTable &variables);
  // Called by the host at the start of every cycle: an ident that has
  // lasted IdentSeconds ends (one set from outside counts from the first
  // cycle that sees it).
  void cycle(VariableTable &variables);

private:
  void swapAdf(VariableTable &variables);
  // The ADF standby frequency as the active one's two words hold it, and
  // the value host variable 17 was given for it (its hundreds, tens and
  // units); when 17 no longer holds that value, it is read anew.
  struct AdfFrequency {
    uint32_t active = 0x200, extended = 0;
    double written = 0x200;
  };
  AdfFrequency adfStandby_;
  // A radio's exact frequency in kHz and the BCD value it was written as;
  // when the variable no longer holds that value, its digits are read anew.
  struct Exact {
    int32_t khz = 0;
    double written = -1;
  };
  std::array<Exact, 4> radios_{};    // COM1, COM2, NAV1, NAV2
  std::optional<double> identStart_; // the tick the ident began at
};

} // namespace korvane
