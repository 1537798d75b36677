// Paths in messages: named as the user named the file they are about, a
// leading "./" dropped, with the separators of that name.
#include "emulator/support/shown_path.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ShownPath, PathsKeepTheirFormWithoutALeadingDot) {
  const struct {
    const char *like, *path, *shown;
  } cases[] = {
      {"panel.cfg", "./Spots/Knob.xml", "Spots/Knob.xml"},
      {"panel.cfg", "././Spots", "Spots"},
      {"panel.cfg", ".", "."},
      {"panel.cfg", "./", "./"},
      {"panel/panel.cfg", "panel/Spots/Knob.xml", "panel/Spots/Knob.xml"},
      {"../../Cub/panel.cfg", "../../Cub/Spots", "../../Cub/Spots"},
      {"/sim/panel/panel.cfg", "/sim/panel/./Spots", "/sim/panel/./Spots"},
      // On Linux a backslash is a letter of a name, and stays one.
      {"panel.cfg", "Panel\\main.bmp", "Panel\\main.bmp"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PathStyle::of(c.like).show(c.path), c.shown) << c.like << " " << c.path;
}

} // namespace
} // namespace korvane
