// Draws a placed gauge instance as the host draws it after an update cycle:
// its element tree in tree order, from the values its callbacks returned,
// with the module's bitmaps.
//
//   GaugeView view(host.instance(id));
//   host.cycles(1);
//   view.update(host.instance(id), host.activeFailures());   // after every cycle
//   auto image = view.draw(host.instance(id), resources, host.selection());
//
//   GaugePicture kept;                                       // drawn again in part
//   auto boxes = view.redraw(host.instance(id), resources, host.selection(), kept);
//   // kept.image() is what draw() gives; *boxes holds every pixel that changed
//   GaugePicture placed(Size{600, 149}); // redrawn, scaleImage(draw(), 600, 149)
//
// The view keeps only what each element shows; it is handed the instance on
// each call, since the Host may move its instances when it places more.
//
// Drawing again in part: a GaugePicture remembers what each element looked
// like when it was drawn (its bitmap, strip offset, text, highlight, colours
// and the box of gauge pixels it covers). redraw() compares that with what
// each element looks like now; where an element looks different, its old
// box and its new box are made undrawn and every element that overlaps them
// is drawn again there, clipped, in tree order. Each element draws only
// inside its box, so the picture is the same as a fresh drawing, pixel for
// pixel. A scaled picture draws again the gauge pixels its changed pixels
// are averaged from, then scales them. Of each box drawn again, only the
// part whose pixels changed is handed back, for the window to show again.
//
// What each kind shows:
//   static image  its bitmap at its position;
//   icon          bitmap resource + i for a value in [i, i + 1), 0 <= i < the
//                 icon count; any other value (-1, NaN, too large) shows none;
//   moving image  the strip (resource) seen through the mask (resource + 1)
//                 placed at the element's position: the value, clamped to the
//                 vertical range (NaN taken as its lower end), selects the strip
//                 offset in proportion, from 0 at the lower end to
//                 strip height - mask height at the upper end, rounded to whole
//                 pixels (value v of range 0-9 shows cell v); the same across
//                 for a horizontal range;
//   string        its text (see text.h), the characters of a highlight record
//                 in the highlight colour while the host's selection is the
//                 record's selection id.
// Pure-black bitmap pixels are left undrawn; an element whose hide bit
// (0x40000000) is set after its callback is not drawn.
//
// Failures: while a key of an element's failure list is active, the first
// such record in list order applies its action:
//   0 none     drawn as usual;
//   1 freeze   drawn with the value, text and visibility it had in the cycle
//              before the failure began;
//   2 zero     drawn as if its value were 0: a moving image at position 0, a
//              string empty; an icon, whose value chooses a bitmap rather than
//              measuring anything, shows none of its bitmaps;
//   3 no draw  not drawn.
// Other action numbers act as 0.
#pragma once

#include "emulator/core/gauge_instance.h"
#include "emulator/render/image.h"
#include "emulator/render/module_resources.h"
#include "emulator/render/render_error.h"
#include "emulator/render/text.h"
#include "emulator/support/expected.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvane {

// The action of the first record of `list` whose key is active; 0 for none.
int32_t activeFailureAction(const FailureRecord *list, const std::set<int32_t> &active);

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size &) const = default;
};

// What an element puts on its gauge, as far as its pixels depend on it: two
// elements that look the same draw the same pixels.
struct ElementLook {
  bool drawn = false;       // the rest is left as it is when not drawn
  int32_t kind = 0;         // ElementKind
  Box place;                // where it draws: bitmap, mask window or text box
  int resource = -1;        // bitmap (static image, icon) or strip (moving image)
  int across = 0, down = 0; // a moving image's strip offset
  std::string text;         // a string's text, its style and its highlighted characters
  TextStyle style{};
  std::optional<HighlightRange> highlight;
  bool operator==(const ElementLook &) const = default;
};

// A gauge as drawn by GaugeView::redraw, with what each element looked like:
// at its own size, or scaled to a place (see scale.h) as a panel shows it.
// Either way it is the only picture of the gauge kept: what is drawn again
// is drawn in a small box of its own and scaled into the picture.
class GaugePicture {
public:
  GaugePicture() = default; // at the gauge's own size
  explicit GaugePicture(Size place) : place_(place) {}

  // Pixels nothing was drawn on stay undrawn.
  const Image &image() const { return image_; }

private:
  friend class GaugeView;
  Size place_; // 0 x 0: the gauge's own size
  Size own_;   // the gauge's own size when image_ was drawn
  Image image_;
  std::vector<ElementLook> looks_; // element n is looks_[n - 1]
};

class GaugeView {
public:
  explicit GaugeView(const GaugeInstance &instance);

  // Takes what each element shows from the instance's last cycle.
  void update(const GaugeInstance &instance, const std::set<int32_t> &activeFailures);

  // The gauge's own pixel size: its background bitmap's.
  static Expected<Size, RenderError> size(const GaugeInstance &instance,
                                          ModuleResources &resources);

  // The gauge at its own size, drawn anew.
  Expected<Image, RenderError> draw(const GaugeInstance &instance, ModuleResources &resources,
                                    int32_t selection) const;

  // Brings `picture` up to what draw() would give, scaled to its place if
  // it has one, drawing again only where an element looks different from
  // when `picture` was last drawn (all of it the first time). Returns boxes
  // of picture pixels that hold every pixel that changed, each the smallest
  // around the changed pixels in it and overlapping none of the others;
  // none when nothing changed.
  Expected<std::vector<Box>, RenderError> redraw(const GaugeInstance &instance,
                                                 ModuleResources &resources, int32_t selection,
                                                 GaugePicture &picture) const;

private:
  struct Shown {
    bool drawn = true;
    double value = 0, horizontal = 0;
    std::string text;
  };
  Expected<ElementLook, RenderError> look(const GaugeInstance &instance, ModuleResources &resources,
                                          int number, int32_t selection) const;
  // Draws an element on `surface`, which holds the gauge pixels of `area`.
  static Expected<void, RenderError> drawElement(const GaugeInstance &instance, Image &surface,
                                                 ModuleResources &resources, int number,
                                                 const ElementLook &look, const Box &area);

  std::vector<Shown> shown_; // element n is shown_[n - 1]
};

} // namespace korvane
