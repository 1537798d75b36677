#include "emulator/support/shown_path.h"

#include <algorithm>

namespace korvane {

PathStyle PathStyle::of([[maybe_unused]] std::string_view name) {
#if defined(_WIN32)
  if (name.find('\\') == std::string_view::npos && name.find('/') != std::string_view::npos)
    return PathStyle('/');
#endif
  return PathStyle();
}

std::string PathStyle::show(const std::filesystem::path &path) const {
  std::string text = path.generic_string();
  while (text.size() > 2 && text.starts_with("./"))
    text.erase(0, 2);
  if (separator_ != '/')
    std::ranges::replace(text, '/', separator_);
  return text;
}

} // namespace korvane
