// The error of the rendering part: drawing a gauge, encoding or writing a
// picture.
#pragma once

#include <string>

namespace korvane {

struct RenderError {
  std::string text; // a sentence a user can act on, without a trailing newline
};

} // namespace korvane
