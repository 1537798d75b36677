// How messages name files: every path in the separators of the name the user
// gave for the file they are about (a panel as typed on the command line),
// so that one run's messages read alike. Paths built from that name (files
// beside the panel, the folders the XML gauges are looked for in) keep its
// form, relative or absolute; only their separators are made the same, and
// a leading "./" is dropped.
//
//   const PathStyle style = PathStyle::of("C:\\Sim\\panel\\panel.cfg");
//   style.show(folder / "Broken" / "Knob.xml")  // "C:\Sim\panel\Broken\Knob.xml"
//   PathStyle::of("panel.cfg").show("./Broken/Knob.xml")  // "Broken/Knob.xml" (Linux)
//
// On Windows a name that holds '\' is shown with '\', one that holds only
// '/' with '/', and a bare name with '\'; elsewhere '\' is a letter of a
// name, and '/' the separator.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

class PathStyle {
public:
  PathStyle() = default; // the system's separator
  static PathStyle of(std::string_view name);

  std::string show(const std::filesystem::path &path) const;

private:
  explicit PathStyle(char separator) : separator_(separator) {}
#if defined(_WIN32)
  char separator_ = '\\';
#else
  char separator_ = '/';
#endif
};

} // namespace korvane
