// Bytes from outside (a device, FlightGear, a request body) as a message
// quotes them: printable ASCII as it is, every other byte as \xNN, and cut
// short with "..." past a limit.
//
//   printableText("E1 \x01+1");        // "E1 \x01+1" with \x01 written out
//   printableText(line, 40);           // at most 40 bytes of it, then "..."
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace korvane {

std::string printableText(std::string_view text, size_t limit = std::numeric_limits<size_t>::max());

} // namespace korvane
