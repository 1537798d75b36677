// The error of the resource part: reading a module file's resource section,
// finding a resource, decoding a bitmap or a version resource.
#pragma once

#include <string>

namespace korvane {

struct ResourceError {
  std::string text; // a sentence a user can act on, without a trailing newline
};

} // namespace korvane
