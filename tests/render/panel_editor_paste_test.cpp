// Gauge lines pasted into a section and moved to another: each one edit,
// the lines as they were written, only their keys and places another, and
// nothing else of the file changed.
#include "emulator/panel/panel_editor.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane {
namespace {

// Two windows and a texture with CR LF endings, tabs, comments, a line
// without a size, a click-spot line, a window without a Korvane gauge, a
// section without gauge lines and a last line without an ending.
const std::string Head = "// radios\r\n[Window00]\r\nsize_mm=600,400\r\n; the stack\r\n";
const std::string Adf = "gauge00=Korvane!RadioAdf,\t0,\t10\t// no size\r\n";
const std::string Knobs = "gauge01=KorvaneControls!RadioAdf, 20, 30, 100, 40 ; knobs\r\n";
const std::string Clock = "gauge02=Other!Clock, 5,5,,,local\r\n";
const std::string Other = "\r\n[Window01]\r\nsize_mm=300,200\r\ngauge03=Other!Thing, 1, 2\r\n"
                          "gauge00=Other!Gps, 0,0\r\n";
const std::string Empty = "\r\n[VCockpit02]\r\ntexture=$Empty\r\nsize_mm=100,100";
const std::string Panel = Head + Adf + Knobs + Clock + Other + Empty;

struct Case {
  const char *what;
  std::function<void(PanelEditor &)> edit;
  std::string expected;
  int steps = 1; // the edits made
};

// Each edit is one undo step; carried to the file as read it is the same
// edit; saved and undone it gives the file back byte for byte.
void check(const Case &c) {
  SCOPED_TRACE(c.what);
  PanelEditor editor = PanelEditor::open(Panel);
  c.edit(editor);
  EXPECT_EQ(editor.text(), c.expected);
  PanelEditor fresh = PanelEditor::open(Panel);
  EXPECT_TRUE(fresh.carry(editor).empty());
  EXPECT_EQ(fresh.text(), c.expected);
  editor.saved();
  for (int i = 0; i < c.steps; ++i)
    ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), Panel);
  EXPECT_FALSE(editor.canUndo());
  for (int i = 0; i < c.steps; ++i)
    ASSERT_TRUE(editor.redo());
  EXPECT_EQ(editor.text(), c.expected);
}

std::function<void(PanelEditor &)>
paste(const char *section, std::vector<PanelEditor::Pasted> lines, std::vector<std::string> keys) {
  return [=](PanelEditor &e) {
    auto done = e.paste(section, lines);
    ASSERT_TRUE(done) << done.error().text;
    EXPECT_EQ(*done, keys);
  };
}

std::function<void(PanelEditor &)> transfer(std::vector<PanelEditor::Transfer> lines,
                                            const char *to, std::vector<std::string> keys) {
  return [=](PanelEditor &e) {
    auto done = e.transfer(lines, to);
    ASSERT_TRUE(done) << done.error().text;
    EXPECT_EQ(*done, keys);
  };
}

TEST(PanelEditorPaste, PastedLinesKeepTheirTextUnderANewKey) {
  const std::string adf = "gauge00=Korvane!RadioAdf,\t0,\t10\t// no size";
  const std::string knobs = "gauge01=KorvaneControls!RadioAdf, 20, 30, 100, 40 ; knobs";
  const Case cases[] = {
      {"into a window without a Korvane gauge, at a place",
       paste("Window01", {{adf, 40, 50}}, {"gauge04"}),
       Head + Adf + Knobs + Clock + Other + "gauge04=Korvane!RadioAdf,\t40,\t50\t// no size\r\n" +
           Empty},
      {"a gauge and its click spot into their own window, in order",
       paste("window00", {{adf, 30, 40}, {knobs, 50, 60}}, {"gauge03", "gauge04"}),
       Head + Adf + Knobs + Clock + "gauge03=Korvane!RadioAdf,\t30,\t40\t// no size\r\n" +
           "gauge04=KorvaneControls!RadioAdf, 50, 60, 100, 40 ; knobs\r\n" + Other + Empty},
      {"as it stands, after the last line of the file",
       paste("VCockpit02", {{"gauge02=Other!Clock, 5,5,,,local"}}, {"gauge00"}),
       Head + Adf + Knobs + Clock + Other + Empty + "\r\ngauge00=Other!Clock, 5,5,,,local"},
      {"a line without a size, from another panel",
       paste("Window01", {{"Gauge17 =Other!Gps2, 0,0", 7}}, {"gauge04"}),
       Head + Adf + Knobs + Clock + Other + "gauge04=Other!Gps2, 7,0\r\n" + Empty},
      {"pasted, then moved",
       [&](PanelEditor &e) {
         paste("Window01", {{adf}}, {"gauge04"})(e);
         ASSERT_TRUE(e.move("Window01", "gauge04", {.y = 90}));
         ASSERT_TRUE(e.undo()); // the move: one step of its own
         ASSERT_TRUE(e.redo());
       },
       Head + Adf + Knobs + Clock + Other + "gauge04=Korvane!RadioAdf,\t0,\t90\t// no size\r\n" +
           Empty,
       2},
  };
  for (const Case &c : cases)
    check(c);
}

TEST(PanelEditorPaste, ALineMovedToAnotherWindowLeavesItsOwn) {
  const Case cases[] = {
      {"a gauge with its click spot, at new places",
       transfer({{"Window00", "gauge00", 40, 50}, {"Window00", "gauge01", 60, 70}}, "window01",
                {"gauge04", "gauge05"}),
       Head + Clock + Other + "gauge04=Korvane!RadioAdf,\t40,\t50\t// no size\r\n" +
           "gauge05=KorvaneControls!RadioAdf, 60, 70, 100, 40 ; knobs\r\n" + Empty},
      {"as it stands, into a section without gauge lines",
       transfer({{"Window00", "GAUGE02"}}, "VCockpit02", {"gauge00"}),
       Head + Adf + Knobs + Other + Empty + "\r\ngauge00=Other!Clock, 5,5,,,local"},
      {"moved back and forth, the line's number edited on the way",
       [&](PanelEditor &e) {
         ASSERT_TRUE(e.move("Window01", "gauge03", {.x = 9}));
         transfer({{"Window01", "gauge03"}}, "Window00", {"gauge03"})(e);
         transfer({{"Window00", "gauge03", 11}}, "Window01", {"gauge04"})(e);
       },
       Head + Adf + Knobs + Clock +
           "\r\n[Window01]\r\nsize_mm=300,200\r\n"
           "gauge00=Other!Gps, 0,0\r\ngauge04=Other!Thing, 11, 2\r\n" +
           Empty,
       3},
  };
  for (const Case &c : cases)
    check(c);
}

TEST(PanelEditorPaste, RefusesWhatIsNoGaugeLineOrDoesNotFit) {
  using Lines = std::vector<PanelEditor::Pasted>;
  const struct {
    const char *what;
    std::string section;
    Lines lines;
    int status;
    std::string says;
  } cases[] = {
      {"a second line",
       "Window00",
       {{"gauge00=Other!A, 0, 0\r\n[Window09]"}},
       400,
       "pasted line 1 is one line of printable ASCII and tabs: 0x0D at column 22"},
      {"a line feed",
       "Window00",
       {{"gauge00=Other!A, 0, 0\ngauge01=Other!B, 0, 0"}},
       400,
       "0x0A at column 22"},
      {"a section header", "Window00", {{"[Window01]"}}, 400, "reads KEY=MODULE!GAUGE, X, Y"},
      {"another key", "Window00", {{"size_mm=1,2"}}, 400, "reads KEY=MODULE!GAUGE"},
      {"no module", "Window00", {{"gauge00=Clock, 1, 2"}}, 400, "reads KEY=MODULE!GAUGE"},
      {"a Korvane line the reader refuses",
       "Window00",
       {{"gauge00=Korvane!RadioAdf   0, 0"}},
       400,
       "does not read: pasted line:2: a comma is missing"},
      {"a place for a line without numbers",
       "Window00",
       {{"gauge00=Other!Thing", 1, 2}},
       400,
       "has no X and Y to place it by"},
      {"not ASCII",
       "Window00",
       {{"gauge00=Other!A, 0, 0 // H\xc3\xb6he"}},
       400,
       "0xC3 at column 27"},
      {"empty", "Window00", {{""}}, 400, "is 1 to 1024 characters long, not 0"},
      {"too long",
       "Window00",
       {{"gauge00=Other!A, 0, 0 //" + std::string(1001, 'x')}},
       400,
       "not 1025"},
      {"out of range",
       "Window00",
       {{"gauge00=Other!A, 0, 0"}, {"gauge01=Other!B, 0, 0", 1, 40000}},
       400,
       "pasted line 2 y 40000 out of range"},
      {"no lines", "Window00", {}, 400, "paste 1 to 256 lines at once, not 0"},
      {"too many lines", "Window00", Lines(257, {"gauge00=Other!A, 0, 0"}), 400, "not 257"},
      {"no such section", "Window07", {{"gauge00=Other!A, 0, 0"}}, 404, "no section [Window07]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PanelEditor editor = PanelEditor::open(Panel);
    auto done = editor.paste(c.section, c.lines);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().status, c.status);
    EXPECT_NE(done.error().text.find(c.says), std::string::npos) << done.error().text;
    EXPECT_EQ(editor.text(), Panel);
    EXPECT_FALSE(editor.canUndo());
  }

  // A full panel takes no more lines, pasted or moved.
  PanelEditor editor = PanelEditor::open(Panel);
  ASSERT_TRUE(editor.paste("Window01", Lines(256, {"gauge00=Other!A, 0, 0"})));
  const std::string full = editor.text();
  EXPECT_EQ(editor.paste("Window01", Lines{{"gauge00=Other!A, 0, 0"}}).error().text,
            "no more than 256 gauges can be added");
  EXPECT_EQ(editor.transfer(std::vector<PanelEditor::Transfer>{{"Window00", "gauge00"}}, "Window01")
                .error()
                .status,
            400);
  EXPECT_EQ(editor.text(), full);
}

TEST(PanelEditorPaste, RefusesAMoveThatCannotBeMade) {
  using Lines = std::vector<PanelEditor::Transfer>;
  const struct {
    const char *what;
    Lines lines;
    std::string to;
    int status;
    std::string says;
  } cases[] = {
      {"no such line", {{"Window00", "gauge09"}}, "Window01", 404, "no gauge line gauge09"},
      {"no such section", {{"Window00", "gauge00"}}, "Window07", 404, "no section [Window07]"},
      {"its own window",
       {{"Window01", "gauge03"}},
       "WINDOW01",
       400,
       "gauge03 is in [Window01] already"},
      {"one line twice",
       {{"Window00", "gauge00"}, {"window00", "GAUGE00"}},
       "Window01",
       400,
       "named twice"},
      {"out of range", {{"Window00", "gauge00", -40000}}, "Window01", 400, "x -40000 out of range"},
      {"no lines", {}, "Window01", 400, "move 1 to 256 lines"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PanelEditor editor = PanelEditor::open(Panel);
    auto done = editor.transfer(c.lines, c.to);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().status, c.status);
    EXPECT_NE(done.error().text.find(c.says), std::string::npos) << done.error().text;
    EXPECT_EQ(editor.text(), Panel);
    EXPECT_FALSE(editor.canUndo());
  }
}

// Edits whose file is the file as saved list no change, however their
// lines were taken out and put back.
TEST(PanelEditorPaste, EditsThatGiveTheFileBackChangeNothing) {
  const struct {
    const char *what;
    std::function<void(PanelEditor &)> edit;
  } cases[] = {
      {"the first line sent to the back",
       [](PanelEditor &e) { ASSERT_TRUE(e.toBack("Window00", "gauge00")); }},
      {"the last line brought to the front",
       [](PanelEditor &e) { ASSERT_TRUE(e.toFront("Window00", "gauge02")); }},
      {"moved there and back, saved, undone",
       [](PanelEditor &e) {
         ASSERT_TRUE(e.toFront("Window00", "gauge00"));
         e.saved();
         ASSERT_TRUE(e.toBack("Window00", "gauge00"));
         e.saved();
         ASSERT_TRUE(e.undo());
         ASSERT_TRUE(e.undo());
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PanelEditor editor = PanelEditor::open(Panel);
    c.edit(editor);
    EXPECT_EQ(editor.text(), editor.file());
    EXPECT_TRUE(editor.changes().empty());
  }
  // A real change among them is listed.
  PanelEditor editor = PanelEditor::open(Panel);
  ASSERT_TRUE(editor.toBack("Window00", "gauge00"));
  ASSERT_TRUE(editor.move("Window00", "gauge02", {.x = 9}));
  EXPECT_FALSE(editor.changes().empty());
}

// A cut: the lines removed as one edit, or none of them.
TEST(PanelEditorPaste, SeveralLinesAreRemovedAsOneEdit) {
  using Names = std::vector<PanelEditor::LineName>;
  check({"a gauge, its click spot and a line of another window",
         [](PanelEditor &e) {
           ASSERT_TRUE(e.remove(
               Names{{"Window00", "gauge00"}, {"window00", "GAUGE01"}, {"Window01", "gauge00"}}));
         },
         Head + Clock + "\r\n[Window01]\r\nsize_mm=300,200\r\ngauge03=Other!Thing, 1, 2\r\n" +
             Empty});
  const struct {
    const char *what;
    Names lines;
    int status;
  } refused[] = {
      {"one not there", {{"Window00", "gauge00"}, {"Window01", "gauge09"}}, 404},
      {"one twice", {{"Window00", "gauge00"}, {"Window00", "gauge00"}}, 400},
      {"none", {}, 400},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    PanelEditor editor = PanelEditor::open(Panel);
    auto done = editor.remove(c.lines);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().status, c.status);
    EXPECT_EQ(editor.text(), Panel);
  }
}

} // namespace
} // namespace korvane
