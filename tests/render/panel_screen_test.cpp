// Where a window sits on the host's screen: window_pos, window_size and
// position read as the host reads them, and set by the editor with only
// their numbers changed, in the form and with the decimals they are
// written in; lines a section lacks are added after its keys.
#include "emulator/panel/panel_config.h"
#include "emulator/panel/panel_editor.h"
#include "emulator/panel/panel_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane {
namespace {

// CR LF, tabs, a comment after the numbers; fractions in Window01, pixels
// in Window02, no screen lines in Window00, a texture.
const std::string Panel = "[Window Titles]\r\n"
                          "Window00=Main\r\n"
                          "Window01=Radios\r\n"
                          "\r\n"
                          "[Window00]\r\n"
                          "size_mm=1024,768\r\n"
                          "ident=MAIN_PANEL\r\n"
                          "gauge00=Korvane!RadioAdf, 0, 0, 600\r\n"
                          "\r\n"
                          "[Window01]\r\n"
                          "size_mm=600\r\n"
                          "window_pos=\t0.682, 0.42 // right of the main panel\r\n"
                          "window_size= 0.226,0.482\r\n"
                          "position=8\r\n"
                          "gauge00=Korvane!RadioTrans, 0, 0\r\n"
                          "\r\n"
                          "[Window02]\r\n"
                          "window_pos=1200,40\r\n"
                          "window_size=300,300\r\n"
                          "gauge00=Other!Clock, 0,0\r\n"
                          "\r\n"
                          "[VCockpit01]\r\n"
                          "size_mm=512,512\r\n"
                          "gauge00=Korvane!RadioDME, 0, 0\r\n";

// Swaps the first occurrence of from only. When from is absent it records a test failure and
// returns the text unchanged, so a fixture that no longer holds the expected bytes is reported
// here by its missing piece and not just as a puzzling mismatch later.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Checks the pair reader on its own first, then the same values through the whole panel parser,
// where a line that does not read becomes a warning instead of an error.
TEST(PanelScreen, TheReaderReadsWindowPlacesInBothForms) {
  const struct {
    const char *value;
    // An empty optional means the value must be refused. One large number is enough to make a pair
    // pixels: "0.5, 300.25" is Pixels although its x alone could be a fraction, while "0,0" and
    // "-.5,+1" count as fractions.
    std::optional<ScreenPair> pair;
  } cases[] = {
      {"0.682,0.42", ScreenPair{ScreenForm::Fraction, 0.682, 0.42, 3, 2}},
      {" 0.682 ,\t0.42 ,", ScreenPair{ScreenForm::Fraction, 0.682, 0.42, 3, 2}},
      {"-.5,+1", ScreenPair{ScreenForm::Fraction, -0.5, 1, 1, 0}},
      {"0,0", ScreenPair{ScreenForm::Fraction, 0, 0, 0, 0}},
      {"1200, 40", ScreenPair{ScreenForm::Pixels, 1200, 40, 0, 0}},
      {"0.5, 300.25", ScreenPair{ScreenForm::Pixels, 0.5, 300.25, 1, 2}},
      {"0.5", std::nullopt},
      {"0.5,0.5,0.5", std::nullopt},
      {"a,b", std::nullopt},
      {"1e3,2", std::nullopt},
      {"5.,2", std::nullopt},
      {"0x10,2", std::nullopt},
      {"1234567890,2", std::nullopt},
      {"nan,1", std::nullopt},
      {"", std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto got = readScreenPair(cases[i].value);
    // This must stop the test on a mismatch: the lines below dereference both optionals, and the
    // skip after it relies on the two agreeing.
    ASSERT_EQ(got.has_value(), cases[i].pair.has_value()) << "case " << i;
    if (!got)
      continue;
    EXPECT_EQ(got->form, cases[i].pair->form) << "case " << i;
    EXPECT_DOUBLE_EQ(got->x, cases[i].pair->x) << "case " << i;
    EXPECT_DOUBLE_EQ(got->y, cases[i].pair->y) << "case " << i;
    // The decimals are the digits written after the point, not those the value needs: "0.682"
    // gives 3 and "+1" gives 0. The editor needs them to write a changed number back in the same
    // style.
    EXPECT_EQ(got->xDecimals, cases[i].pair->xDecimals) << "case " << i;
    EXPECT_EQ(got->yDecimals, cases[i].pair->yDecimals) << "case " << i;
  }

  auto config = parsePanelConfig(Panel, "panel.cfg");
  ASSERT_TRUE(config);
  // Windows are indexed in file order, and [Window Titles] is not one of them, so index 1 is
  // [Window01] and index 2 is [Window02].
  const PanelWindow &radios = config->windows[1];
  ASSERT_TRUE(radios.windowPos && radios.windowSize);
  EXPECT_DOUBLE_EQ(radios.windowPos->x, 0.682);
  EXPECT_EQ(radios.windowSize->form, ScreenForm::Fraction);
  EXPECT_EQ(radios.position, 8);
  EXPECT_EQ(config->windows[2].windowPos->form, ScreenForm::Pixels);
  EXPECT_FALSE(config->windows[0].windowPos);

  // Lines that do not read are warnings, read as absent.
  auto bad = parsePanelConfig("[Window00]\nwindow_pos=left\nwindow_size=0,0.5\n"
                              "gauge00=Korvane!RadioAdf, 0, 0\n",
                              "panel.cfg");
  // A bad screen line does not fail the parse; the window is kept with the field left empty.
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->windows[0].windowPos);
  // The value "0,0.5" is refused because a window needs a width above 0. That rule belongs to
  // window_size and not to the pair reader, which accepts "0,0" above, as a window_pos may well be
  // 0.
  EXPECT_FALSE(bad->windows[0].windowSize);
  ASSERT_EQ(bad->warnings.size(), 2u);
  EXPECT_EQ(bad->warnings[0].message(),
            "panel.cfg:2: expected window_pos=X,Y of fractions of the screen (as 0.682,0.42) or "
            "of pixels up to 8192, got 'left': ignored");
  EXPECT_EQ(bad->warnings[1].line, 3);
}

TEST(PanelScreen, NumbersAreWrittenWithTheirDecimals) {
  EXPECT_EQ(screenNumberText(0.5, 3), "0.500");
  // Rounding -0.0001 to 3 decimals leaves a negative zero, which plain formatting would print as
  // "-0.000"; the sign has to be dropped.
  EXPECT_EQ(screenNumberText(-0.0001, 3), "0.000");
  EXPECT_EQ(screenNumberText(1210, 0), "1210");
  EXPECT_EQ(screenDecimals(0.4213), 4);
  EXPECT_EQ(screenDecimals(1210), 0);
  // A third has no finite decimal form, so the count stops at the cap.
  EXPECT_EQ(screenDecimals(1.0 / 3), ScreenMaxDecimals);
  // The largest double in full (a refusal shows what was given).
  EXPECT_EQ(screenNumberText(1.7976931348623157e308, 2).size(), 312u);
}

TEST(PanelScreen, AnEditChangesOnlyItsNumbersAndIsUndone) {
  using Place = PanelEditor::ScreenPlace;
  // Each number is written with the larger of the decimals it had and those the new value needs.
  // For x written as 0.682, 0.5 becomes 0.500 but 0.6823 takes 4 decimals; y, written as 0.42,
  // keeps its own 2. The from strings include the tab, the space and the start of the comment to
  // show that these survive. The section "window02" is found despite its lower case.
  const struct {
    const char *section;
    Place place;
    std::string from, to; // the bytes that change
  } cases[] = {
      // Fractions keep their decimals, or take those of the number given.
      {"Window01", {.pos = {{0.5, 0.25}}}, "=\t0.682, 0.42 //", "=\t0.500, 0.25 //"},
      {"Window01", {.pos = {{0.6823, 0.42}}}, "=\t0.682, 0.42 //", "=\t0.6823, 0.42 //"},
      {"Window01", {.size = {{0.3, 0.5}}}, "window_size= 0.226,0.482", "window_size= 0.300,0.500"},
      {"Window01", {.position = 2}, "position=8", "position=2"},
      // Pixels stay pixels.
      {"window02", {.pos = {{1210, 45}}}, "window_pos=1200,40", "window_pos=1210,45"},
      {"Window02", {.size = {{320.5, 300}}}, "window_size=300,300", "window_size=320.5,300"},
      // Added after the section's last key before its gauges, in the
      // form of the file's first screen line (fractions, 3 decimals).
      {"Window00",
       {.pos = {{0, 0.7}}},
       "MAIN_PANEL\r\n",
       "MAIN_PANEL\r\nwindow_pos=0.000,0.700\r\n"},
      {"Window00", {.position = 4}, "MAIN_PANEL\r\n", "MAIN_PANEL\r\nposition=4\r\n"},
      {"Window00",
       {.pos = {{0.25, 0.5}}, .size = {{0.5, 0.25}}},
       "MAIN_PANEL\r\n",
       "MAIN_PANEL\r\nwindow_pos=0.250,0.500\r\nwindow_size=0.500,0.250\r\n"},
      // Several lines of a section, one edit.
      {"Window01",
       {.pos = {{0.1, 0.2}}, .size = {{0.2, 0.1}}, .position = 0},
       "\t0.682, 0.42 // right of the main panel\r\nwindow_size= 0.226,0.482\r\nposition=8",
       "\t0.100, 0.20 // right of the main panel\r\nwindow_size= 0.200,0.100\r\nposition=0"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    PanelEditor editor = PanelEditor::open(Panel);
    const auto done = editor.placeOnScreen(cases[i].section, cases[i].place);
    ASSERT_TRUE(done) << "case " << i << ": " << done.error().text;
    // The expected text is built from the original file, so comparing it whole also catches any
    // byte changed outside the edited place.
    const std::string edited = replaced(Panel, cases[i].from, cases[i].to);
    EXPECT_EQ(editor.text(), edited) << "case " << i;
    EXPECT_FALSE(editor.changes().empty()) << "case " << i;
    // The four gauges include the one of another maker and the one in [VCockpit01]. Moving a
    // window must not mark a gauge as changed.
    EXPECT_TRUE(editor.gauges().size() == 4 && !editor.gauges()[0].changed) << "case " << i;
    // What is written reads back as it was set.
    auto config = parsePanelConfig(editor.text(), "panel.cfg");
    ASSERT_TRUE(config) << "case " << i;
    const PanelWindow *w = config->find(cases[i].section);
    if (cases[i].place.pos) {
      ASSERT_TRUE(w->windowPos) << "case " << i;
      // The value survives the round trip because the decimals grow to fit it; with 3 decimals,
      // 0.6823 would read back as 0.682.
      EXPECT_DOUBLE_EQ(w->windowPos->x, cases[i].place.pos->x) << "case " << i;
      EXPECT_DOUBLE_EQ(w->windowPos->y, cases[i].place.pos->y) << "case " << i;
    }
    if (cases[i].place.size) {
      EXPECT_DOUBLE_EQ(w->windowSize->x, cases[i].place.size->x) << "case " << i;
    }
    // Position 0 is a real place, the top-left, and one case sets it, so a position that was not
    // given has to stay distinct from 0.
    if (cases[i].place.position) {
      EXPECT_EQ(w->position, cases[i].place.position) << "case " << i;
    }
    // One undo must take back the whole call, even in the last case, where three lines change at
    // once.
    ASSERT_TRUE(editor.undo()) << "case " << i;
    EXPECT_EQ(editor.text(), Panel) << "case " << i;
    EXPECT_TRUE(editor.changes().empty()) << "case " << i;
    ASSERT_TRUE(editor.redo()) << "case " << i;
    EXPECT_EQ(editor.text(), edited) << "case " << i;
  }
}

TEST(PanelScreen, AFileOfPixelsGetsPixelLines) {
  const std::string text = "[Window00]\n"
                           "gauge00=Korvane!RadioAdf, 0, 0\n"
                           "[Window01]\n"
                           "visible=0\n"
                           "window_pos=10,1000\n"
                           "gauge00=Korvane!RadioDME, 0, 0\n";
  PanelEditor editor = PanelEditor::open(text);
  // Window00 has no screen lines of its own, so it takes its form from the file's first one, the
  // 10,1000 of Window01.
  EXPECT_EQ(editor.screenForms(),
            (std::vector<ScreenForm>{ScreenForm::Pixels, ScreenForm::Pixels}));
  // A section without keys takes its lines after its header.
  ASSERT_TRUE(editor.placeOnScreen("Window00", {.pos = {{12, 34}}, .size = {{640, 480}}}));
  ASSERT_TRUE(editor.placeOnScreen("Window01", {.size = {{300, 200}}}));
  EXPECT_EQ(editor.text(), "[Window00]\n"
                           "window_pos=12,34\n"
                           "window_size=640,480\n"
                           "gauge00=Korvane!RadioAdf, 0, 0\n"
                           "[Window01]\n"
                           "visible=0\n"
                           "window_pos=10,1000\n"
                           "window_size=300,200\n"
                           "gauge00=Korvane!RadioDME, 0, 0\n");
  // The second edit again, on the line it added: still one line.
  ASSERT_TRUE(editor.placeOnScreen("Window01", {.size = {{310, 200}}}));
  EXPECT_NE(editor.text().find("window_size=310,200\ngauge00=Korvane!RadioDME"), std::string::npos);
  // Three edits were made, so three undos are needed, newest first: 310 back to 300, then the line
  // added to Window01, then the two added to Window00.
  ASSERT_TRUE(editor.undo());
  ASSERT_TRUE(editor.undo());
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), text);

  // Lines that do not read would not read with new numbers: refused.
  const std::string malformed = "[Window00]\nwindow_pos=1,2,3\nposition=1,2\n"
                                "gauge00=Korvane!RadioAdf, 0, 0\n";
  PanelEditor refusing = PanelEditor::open(malformed);
  // The parser treats such a line as absent, but the editor must not: adding a second window_pos
  // beside the malformed one would leave two in the section.
  const auto pos = refusing.placeOnScreen("Window00", {.pos = {{0.1, 0.2}}});
  ASSERT_FALSE(pos);
  EXPECT_EQ(pos.error().text, "the window_pos line of [Window00] does not read as X,Y "
                              "('window_pos=1,2,3'): write it so by hand first");
  EXPECT_FALSE(refusing.placeOnScreen("Window00", {.position = 4}));
  EXPECT_EQ(refusing.text(), malformed);
  EXPECT_FALSE(refusing.canUndo());
}

TEST(PanelScreen, ARefusedValueChangesNothing) {
  // NaN compares false with every bound, so a check for "below the minimum or above the maximum"
  // would let it through; it needs a case of its own.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using Place = PanelEditor::ScreenPlace;
  // The range follows the form the window already has: 2.5 is refused in Window01 as a fraction
  // and not taken for pixels, while Window02 is held to the pixel range. A width of 0.0000001 is
  // above 0 but would be written as 0.000000 and read back as no width, so it is refused too. An
  // unknown section gives 404, the other refusals 400.
  const struct {
    const char *section;
    Place place;
    int status;
    const char *text;
  } cases[] = {
      {"Window01",
       {.pos = {{nan, 0.5}}},
       400,
       "window_pos x must be a fraction of the screen from -1 to 2, not a number past any screen"},
      {"Window01", {.pos = {{0.5, inf}}}, 400, "window_pos y must be a fraction"},
      {"Window01",
       {.pos = {{2.5, 0.5}}},
       400,
       "window_pos x must be a fraction of the screen from -1 to 2, not 2.5"},
      {"Window01",
       {.size = {{0, 0.5}}},
       400,
       "window_size width must be a fraction of the screen from more than 0 to 2, not 0"},
      {"Window01", {.size = {{0.5, -0.1}}}, 400, "window_size height must be"},
      {"Window01",
       {.size = {{0.0000001, 0.5}}},
       400,
       "window_size width 0.00000010 is 0 written with 6 decimals"},
      {"Window02",
       {.pos = {{9000, 0}}},
       400,
       "window_pos x must be pixels from -8192 to 8192, not 9000"},
      {"Window02", {.size = {{300, 1e300}}}, 400, "window_size height must be pixels"},
      {"Window01",
       {.position = 9},
       400,
       "position must be 0 (top-left) to 8 (bottom-right), not 9"},
      {"Window01", {.position = -1}, 400, "position must be 0"},
      {"Window01", {}, 400, "give at least one of x and y, width and height, and position"},
      {"VCockpit01",
       {.pos = {{0, 0}}},
       400,
       "[VCockpit01] is a virtual-cockpit texture: it has no place on the screen"},
      {"Window09", {.pos = {{0, 0}}}, 404, "the panel has no section [Window09]"},
      // One bad number of several: none is written.
      {"Window01", {.pos = {{0.1, 0.1}}, .size = {{0.1, 0.1}}, .position = 12}, 400, "position"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    PanelEditor editor = PanelEditor::open(Panel);
    const auto done = editor.placeOnScreen(cases[i].section, cases[i].place);
    ASSERT_FALSE(done) << "case " << i;
    EXPECT_EQ(done.error().status, cases[i].status) << "case " << i;
    // The texts in the table are only the beginnings of the messages, so some cases stop at the
    // part that tells them apart.
    EXPECT_TRUE(done.error().text.starts_with(cases[i].text))
        << "case " << i << ": " << done.error().text;
    // In the last case the pos and size are good and only the position is bad, so all values have
    // to be checked before the first is written.
    EXPECT_EQ(editor.text(), Panel) << "case " << i;
    EXPECT_FALSE(editor.canUndo()) << "case " << i;
  }
}

TEST(PanelScreen, EditsAreCarriedOverAChangedFileAndKeptAcrossSaves) {
  PanelEditor editor = PanelEditor::open(Panel);
  ASSERT_TRUE(editor.placeOnScreen("Window01", {.pos = {{0.5, 0.5}}}));
  ASSERT_TRUE(editor.placeOnScreen("Window00", {.size = {{0.4, 0.3}}}));

  // Another line changed on disk: both edits carried, the change kept.
  const std::string changed = replaced(Panel, "RadioTrans, 0, 0", "RadioTrans, 0, 10");
  PanelEditor fresh = PanelEditor::open(changed);
  // The carry returns the edits it could not apply; an empty result means both went over.
  EXPECT_TRUE(fresh.carry(editor).empty());
  EXPECT_EQ(fresh.text(), replaced(replaced(changed, "\t0.682, 0.42 //", "\t0.500, 0.50 //"),
                                   "MAIN_PANEL\r\n", "MAIN_PANEL\r\nwindow_size=0.400,0.300\r\n"));

  // The line itself changed on disk, or a window_size given there by
  // hand: neither edit is carried, and the file stays as it is.
  const std::string moved = replaced(replaced(Panel, "0.682, 0.42", "0.7, 0.42"), "MAIN_PANEL\r\n",
                                     "MAIN_PANEL\r\nwindow_size=0.2,0.2\r\n");
  PanelEditor other = PanelEditor::open(moved);
  const auto left = other.carry(editor);
  // An edit is carried only if its line is still as it was when edited. Here x is now 0.7 instead
  // of 0.682, and the window_size that the second edit would add already exists.
  ASSERT_EQ(left.size(), 2u);
  // The edit of Window01 comes first because it was made first, although Window00 stands earlier
  // in the file.
  EXPECT_EQ(left[0].key, "window_pos");
  // The edit left behind holds its full line, tab and comment included but without the line end.
  EXPECT_EQ(left[0].after, "window_pos=\t0.500, 0.50 // right of the main panel");
  EXPECT_EQ(other.text(), moved);

  // Saved, then undone: the original bytes again, to be saved.
  editor.saved();
  // Saving makes the current text the one that changes are measured against, but keeps the undo
  // history.
  EXPECT_TRUE(editor.changes().empty());
  ASSERT_TRUE(editor.undo());
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), Panel);
  // Undoing past the save puts the text at odds with what was saved, so both edits count as
  // changes again, now in the opposite direction.
  EXPECT_EQ(editor.changes().size(), 2u);
}

} // namespace
} // namespace korvane
