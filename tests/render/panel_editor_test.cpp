// Layout edits of a panel.cfg: by section and key, on every module's gauge
// lines, with undo and redo; the file written back differs from the one
// read only in the lines edited.
#include "emulator/panel/panel_editor.h"

#include "emulator/panel/panel_config.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <functional>
#include <sstream>

namespace korvane {
namespace {

// A cockpit's panel.cfg as aircraft ship them: CRLF endings, comments,
// other modules' gauges with parameters, keys the emulator does not read,
// a virtual cockpit section.
const char *const Cockpit = "// Panel of a light twin\r\n"
                            "[Window Titles]\r\n"
                            "Window00=Main Panel\r\n"
                            "\r\n"
                            "[Window00]\r\n"
                            "file=panel.bmp\r\n"
                            "size_mm=1024,768\r\n"
                            "gauge00=Other!Airspeed,  10, 20, 100, 100 // ASI\r\n"
                            "gauge01=Korvane!RadioAdf,   0, 623, 600\r\n"
                            "Gauge02=Other!Clock, 5,5,,,local\r\n"
                            "ident=MAIN_PANEL\r\n"
                            "\r\n"
                            "[VCockpit01]\r\n"
                            "size_mm=512,512\r\n"
                            "texture=$Radios\r\n"
                            "gauge00=Korvane!RadioTrans, 0, 0, 512, 127\r\n";

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The numbers of the lines that differ between two texts of as many lines.
std::vector<size_t> differing(const std::string &a, const std::string &b) {
  const auto x = linesOf(a), y = linesOf(b);
  EXPECT_EQ(x.size(), y.size());
  std::vector<size_t> lines;
  for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
    if (x[i] != y[i])
      lines.push_back(i + 1);
  return lines;
}

TEST(PanelEditor, FindsEveryGaugeLineOfEverySection) {
  const auto lines = gaugeLines(Cockpit);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].section, "Window00");
  EXPECT_EQ(lines[0].key, "gauge00");
  EXPECT_EQ(lines[0].module, "Other");
  EXPECT_EQ(lines[0].gauge, "Airspeed");
  EXPECT_EQ(lines[0].line, 8);
  EXPECT_EQ(lines[0].width, 100);
  EXPECT_EQ(std::string_view(Cockpit).substr(lines[1].begin, lines[1].end - lines[1].begin),
            "gauge01=Korvane!RadioAdf,   0, 623, 600");
  EXPECT_EQ(lines[2].key, "Gauge02");
  EXPECT_EQ(lines[2].x, 5);
  EXPECT_FALSE(lines[2].width); // an empty field
  EXPECT_EQ(lines[3].section, "VCockpit01");
  EXPECT_EQ(lines[3].height, 127);
}

TEST(PanelEditor, OnlyTheMovedAndResizedLinesDiffer) {
  PanelEditor editor = PanelEditor::open(Cockpit);
  ASSERT_TRUE(editor.move("window00", "GAUGE01", {.x = 12, .y = 600}));
  ASSERT_TRUE(editor.move("Window00", "gauge00", {.width = 150, .height = 150}));
  const std::string text = editor.text();
  EXPECT_EQ(differing(Cockpit, text), (std::vector<size_t>{8, 9}));
  EXPECT_NE(text.find("gauge00=Other!Airspeed,  10, 20, 150, 150 // ASI\r\n"), std::string::npos);
  EXPECT_NE(text.find("gauge01=Korvane!RadioAdf,   12, 600, 600\r\n"), std::string::npos);
  const auto changes = editor.changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].before, "gauge01=Korvane!RadioAdf,   0, 623, 600");
  EXPECT_EQ(changes[1].after, "gauge01=Korvane!RadioAdf,   12, 600, 600");

  // Moved back where it was: nothing differs from the file.
  ASSERT_TRUE(editor.move("Window00", "gauge01", {.x = 0, .y = 623}));
  EXPECT_EQ(differing(Cockpit, editor.text()), (std::vector<size_t>{8}));
}

TEST(PanelEditor, SeveralLinesMoveAsOneEdit) {
  PanelEditor editor = PanelEditor::open(Cockpit);
  const PanelEditor::Move moves[] = {
      {.section = "Window00", .key = "gauge01", .place = {.x = 12}},
      {.section = "VCockpit01", .key = "gauge00", .place = {.x = 3, .y = 4}},
      {.section = "Window00", .key = "gauge01", .place = {.y = 600}}, // named again: both apply
  };
  ASSERT_TRUE(editor.move(moves));
  const std::string moved = editor.text();
  EXPECT_EQ(differing(Cockpit, moved), (std::vector<size_t>{9, 16}));
  EXPECT_NE(moved.find("gauge01=Korvane!RadioAdf,   12, 600, 600\r\n"), std::string::npos);
  EXPECT_NE(moved.find("gauge00=Korvane!RadioTrans, 3, 4, 512, 127\r\n"), std::string::npos);
  // One undo takes all of it back, one redo makes it again.
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), Cockpit);
  EXPECT_FALSE(editor.canUndo());
  ASSERT_TRUE(editor.redo());
  EXPECT_EQ(editor.text(), moved);

  // One move that cannot be made: none is, and the history is as it was.
  const PanelEditor::Move bad[] = {
      {.section = "Window00", .key = "gauge00", .place = {.x = 1}},
      {.section = "Window00", .key = "gauge09", .place = {.x = 1}},
  };
  const auto refused = editor.move(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 404);
  EXPECT_EQ(editor.text(), moved);
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), Cockpit);
  EXPECT_FALSE(editor.move(std::span<const PanelEditor::Move>()));
}

TEST(PanelEditor, UndoRedoAddAndRemove) {
  PanelEditor editor = PanelEditor::open(Cockpit);
  EXPECT_FALSE(editor.undo());
  auto key = editor.add("VCockpit01", "Korvane!RadioDME", 0, 130);
  ASSERT_TRUE(key) << key.error().text;
  EXPECT_EQ(*key, "gauge01");
  EXPECT_NE(editor.text().find("gauge00=Korvane!RadioTrans, 0, 0, 512, 127\r\n"
                               "gauge01=Korvane!RadioDME, 0, 130\r\n"),
            std::string::npos);
  ASSERT_TRUE(editor.remove("Window00", "Gauge02"));
  EXPECT_EQ(editor.text().find("Other!Clock"), std::string::npos);
  EXPECT_EQ(editor.changes().size(), 2u);
  ASSERT_TRUE(editor.undo());
  EXPECT_NE(editor.text().find("Gauge02=Other!Clock, 5,5,,,local\r\n"), std::string::npos);
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), Cockpit);
  ASSERT_TRUE(editor.redo());
  EXPECT_NE(editor.text().find("RadioDME"), std::string::npos);
  // A new edit drops what could be redone.
  ASSERT_TRUE(editor.move("Window00", "gauge00", {.x = 1}));
  EXPECT_FALSE(editor.canRedo());
  // The added line moves too, and a saved file is what changes are counted from.
  ASSERT_TRUE(editor.move("VCockpit01", "gauge01", {.x = 7}));
  EXPECT_NE(editor.text().find("gauge01=Korvane!RadioDME, 7, 130\r\n"), std::string::npos);
  editor.saved();
  EXPECT_EQ(editor.file(), editor.text());
  EXPECT_TRUE(editor.changes().empty());
  EXPECT_EQ(editor.gauges().size(), 5u);
}

// A save keeps the history: an undo after it is a change of the file as
// saved, and undoing every edit gives back the file as read.
TEST(PanelEditor, TheHistoryOutlivesASave) {
  PanelEditor editor = PanelEditor::open(Cockpit);
  ASSERT_TRUE(editor.move("Window00", "gauge01", {.x = 12}));
  ASSERT_TRUE(editor.add("VCockpit01", "Korvane!RadioDME", 0, 130));
  ASSERT_TRUE(editor.resizeWindow("Window00", 800, 600));
  editor.saved();
  const std::string saved = editor.file();
  EXPECT_TRUE(editor.canUndo());
  EXPECT_TRUE(editor.changes().empty());
  for (const PanelEditor::Gauge &g : editor.gauges())
    EXPECT_FALSE(g.changed) << g.key;

  ASSERT_TRUE(editor.undo()); // the size
  ASSERT_TRUE(editor.undo()); // the added line
  auto changes = editor.changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].before, "gauge01=Korvane!RadioDME, 0, 130");
  EXPECT_EQ(changes[0].after, "");
  EXPECT_EQ(changes[1].key, "size_mm");
  EXPECT_EQ(changes[1].before, "size_mm=800,600");
  EXPECT_EQ(changes[1].after, "size_mm=1024,768");
  ASSERT_TRUE(editor.undo()); // the move
  EXPECT_EQ(editor.text(), Cockpit);
  EXPECT_EQ(editor.changes().size(), 3u);
  EXPECT_TRUE(editor.gauges()[1].changed);
  editor.saved();
  EXPECT_EQ(editor.file(), Cockpit);
  // And forth again to the first save.
  while (editor.redo()) {
  }
  EXPECT_EQ(editor.text(), saved);
  EXPECT_EQ(editor.changes().size(), 3u);
}

// Edits not saved go over to a new text of the file where their lines are
// as they were; the others are given back, with the line they were made on.
TEST(PanelEditor, EditsAreCarriedToANewTextWhereTheirLinesAreUnchanged) {
  PanelEditor edited = PanelEditor::open(Cockpit);
  ASSERT_TRUE(edited.move("Window00", "gauge01", {.x = 12}));      // line kept on disk
  ASSERT_TRUE(edited.move("Window00", "gauge00", {.width = 150})); // line changed on disk
  ASSERT_TRUE(edited.remove("Window00", "Gauge02"));               // line kept
  ASSERT_TRUE(edited.add("VCockpit01", "Korvane!RadioDME", 0, 130));
  ASSERT_TRUE(edited.resizeWindow("VCockpit01", 256, 256));
  std::string onDisk = Cockpit;
  const auto replace = [&](const std::string &from, const std::string &to) {
    onDisk.replace(onDisk.find(from), from.size(), to);
  };
  replace("// Panel of a light twin", "// Panel of a light twin, by hand");
  replace("gauge00=Other!Airspeed,  10, 20, 100, 100", "gauge00=Other!Airspeed,  10, 25, 100, 100");

  PanelEditor fresh = PanelEditor::open(onDisk);
  const auto left = fresh.carry(edited);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].section, "Window00");
  EXPECT_EQ(left[0].key, "gauge00");
  EXPECT_EQ(left[0].before, "gauge00=Other!Airspeed,  10, 20, 100, 100 // ASI");
  std::string expected = onDisk;
  onDisk = expected;
  replace("gauge01=Korvane!RadioAdf,   0, 623", "gauge01=Korvane!RadioAdf,   12, 623");
  replace("Gauge02=Other!Clock, 5,5,,,local\r\n", "");
  replace("size_mm=512,512", "size_mm=256,256");
  replace("0, 0, 512, 127\r\n", "0, 0, 512, 127\r\ngauge01=Korvane!RadioDME, 0, 130\r\n");
  EXPECT_EQ(fresh.text(), onDisk);
  EXPECT_EQ(fresh.file(), expected);
  EXPECT_EQ(fresh.changes().size(), 4u);
  // Each carried edit is an edit of its own, undone as it was made.
  while (fresh.undo()) {
  }
  EXPECT_EQ(fresh.text(), expected);

  // A section gone, or a size_mm line changed: left behind.
  PanelEditor sized = PanelEditor::open(Cockpit);
  ASSERT_TRUE(sized.resizeWindow("Window00", 800, 600));
  for (const char *other :
       {"[Window01]\r\ngauge00=Korvane!RadioAdf, 0, 0\r\n", "[Window00]\r\nsize_mm=1000,768\r\n"}) {
    PanelEditor again = PanelEditor::open(other);
    EXPECT_EQ(again.carry(sized).size(), 1u) << other;
    EXPECT_EQ(again.text(), other);
  }
}

TEST(PanelEditor, AWindowIsResizedByItsSizeMm) {
  PanelEditor editor = PanelEditor::open(Cockpit);
  ASSERT_TRUE(editor.resizeWindow("window00", 800, 600));
  EXPECT_EQ(differing(Cockpit, editor.text()), (std::vector<size_t>{7}));
  EXPECT_NE(editor.text().find("\r\nsize_mm=800,600\r\n"), std::string::npos);
  ASSERT_EQ(editor.changes().size(), 1u);
  EXPECT_EQ(editor.changes()[0].before, "size_mm=1024,768");
  EXPECT_EQ(editor.resizeWindow("Window09", 1, 1).error().status, 404);
  EXPECT_EQ(editor.resizeWindow("Window00", 0, 1).error().status, 400);
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.text(), Cockpit);
  // A section without one gets a size_mm line after its header.
  PanelEditor bare = PanelEditor::open("[Window00]\r\ngauge00=Korvane!RadioAdf, 0, 0\r\n");
  ASSERT_TRUE(bare.resizeWindow("Window00", 700, 500));
  EXPECT_EQ(bare.text(), "[Window00]\r\nsize_mm=700,500\r\ngauge00=Korvane!RadioAdf, 0, 0\r\n");
  // Given twice, the reader reads the first: that is the one edited.
  PanelEditor twice = PanelEditor::open("[Window00]\nsize_mm=1,1\nSIZE_MM=2,2\n");
  ASSERT_TRUE(twice.resizeWindow("Window00", 700, 500));
  EXPECT_EQ(twice.text(), "[Window00]\nsize_mm=700,500\nSIZE_MM=2,2\n");
}

// Every line the reader reads is edited as it reads it: lines of no module,
// signed numbers, comments after `;`; and one such edit never drops the others.
TEST(PanelEditor, EditsEveryLineTheReaderReads) {
  const std::string file = "[Window00]\r\n"
                           "htmlgauge00=Folder/thing.html, 0, 400, 100, 100\r\n"
                           "gauge01=Korvane!RadioAdf, 0, 0 ; keep me\r\n"
                           "gauge02=Korvane!RadioDME, +5, 200\r\n"
                           "gauge03=Korvane!RadioTrans, -0, 300, 600 ; keep me too\r\n"
                           "size_mm=600,400 ; c\r\n";
  struct Case {
    const char *key;
    GaugePlace place;
    const char *line; // as written after the edit
  };
  const Case cases[] = {
      {"htmlgauge00", {.x = 10, .y = 410}, "htmlgauge00=Folder/thing.html, 10, 410, 100, 100"},
      {"gauge01", {.width = 600}, "gauge01=Korvane!RadioAdf, 0, 0, 600 ; keep me"},
      {"gauge02", {.x = 7}, "gauge02=Korvane!RadioDME, 7, 200"},
      {"gauge03", {.y = 310}, "gauge03=Korvane!RadioTrans, -0, 310, 600 ; keep me too"},
  };
  PanelEditor editor = PanelEditor::open(file);
  for (const Case &c : cases) {
    const auto moved = editor.move("Window00", c.key, c.place);
    ASSERT_TRUE(moved) << c.key << ": " << moved.error().text;
  }
  ASSERT_TRUE(editor.resizeWindow("Window00", 640, 480));
  const std::string text = editor.text();
  for (const Case &c : cases)
    EXPECT_NE(text.find(std::string(c.line) + "\r\n"), std::string::npos) << c.key << "\n" << text;
  EXPECT_NE(text.find("size_mm=640,480 ; c\r\n"), std::string::npos) << text;
  EXPECT_EQ(differing(file, text), (std::vector<size_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(editor.changes().size(), 5u);
  // The reader reads back what the editor shows.
  const auto read = parsePanelConfig(text, "panel.cfg");
  ASSERT_TRUE(read) << read.error().message();
  for (const PanelEditor::Gauge &g : editor.gauges()) {
    const auto line = std::ranges::find(read->windows[0].gauges, g.key, &PanelGauge::key);
    ASSERT_NE(line, read->windows[0].gauges.end());
    EXPECT_EQ(panelNumber(line->xText), g.x) << g.key;
    EXPECT_EQ(panelNumber(line->yText), g.y) << g.key;
    EXPECT_EQ(panelNumber(line->widthText), g.width) << g.key;
  }
}

// A key added is one that no line of its section has, however long the
// section's own keys are.
TEST(PanelEditor, AddedKeysAreUnique) {
  const char *const sections[] = {
      "gauge9999=Korvane!RadioAdf, 0, 0\n",
      "gauge9999=Korvane!RadioAdf, 0, 0\ngauge10000=Korvane!RadioAdf, 0, 0\n",
      "Gauge 10000=Korvane!RadioAdf, 0, 0\n",
      "gauge99999999999999999999=Korvane!RadioAdf, 0, 0\ngauge00=Korvane!RadioAdf, 0, 0\n",
      "gauge2147483647=Korvane!RadioAdf, 0, 0\n",
      "gauge01=Korvane!RadioAdf, 0, 0\ngauge00=Korvane!RadioAdf, 0, 0\n",
  };
  for (const char *lines : sections) {
    PanelEditor editor = PanelEditor::open(std::string("[Window00]\n") + lines);
    for (int i = 0; i < 3; ++i) {
      auto key = editor.add("Window00", "Korvane!RadioDME", 0, i);
      ASSERT_TRUE(key) << key.error().text;
    }
    const auto read = parsePanelConfig(editor.text(), "panel.cfg");
    ASSERT_TRUE(read) << read.error().message();
    std::vector<std::string> keys;
    for (const PanelGauge &g : read->windows[0].gauges)
      keys.push_back(panelName(g.key));
    std::ranges::sort(keys);
    EXPECT_EQ(std::ranges::adjacent_find(keys), keys.end()) << editor.text();
    EXPECT_EQ(keys.size(), editor.gauges().size());
  }
}

// An edit taken back leaves the history as it was before the edit: what
// could be redone still can, and the oldest step of a full history stays.
TEST(PanelEditor, AnEditTakenBackLeavesTheHistoryAsItWas) {
  PanelEditor editor = PanelEditor::open(Cockpit);
  ASSERT_TRUE(editor.move("Window00", "gauge01", {.x = 1}));
  ASSERT_TRUE(editor.move("Window00", "gauge01", {.x = 2}));
  ASSERT_TRUE(editor.undo());
  const std::string before = editor.text();
  ASSERT_TRUE(editor.add("Window00", "Korvane!RadioDME", 0, 0));
  EXPECT_FALSE(editor.canRedo());
  editor.takeBack();
  EXPECT_EQ(editor.text(), before);
  ASSERT_TRUE(editor.canRedo());
  ASSERT_TRUE(editor.redo());
  EXPECT_NE(editor.text().find("RadioAdf,   2, 623"), std::string::npos);
  editor.takeBack(); // a redo is no edit: nothing is taken back
  EXPECT_NE(editor.text().find("RadioAdf,   2, 623"), std::string::npos);

  // A full history: the step that made room comes back with it.
  PanelEditor full = PanelEditor::open(Cockpit);
  int steps = 0;
  while (full.move("Window00", "gauge01", {.x = steps % 2 == 0 ? 5 : 6}) && ++steps < 1000) {
  }
  ASSERT_TRUE(full.resizeWindow("Window00", 10, 10));
  full.takeBack();
  int undone = 0;
  while (full.undo())
    ++undone;
  EXPECT_EQ(undone, 1000);
  EXPECT_EQ(full.text(), Cockpit);
}

#if defined(__GLIBC__)
// The history holds each step's change, not the layout: a hundred moves on
// a panel of 40,000 lines take far less memory than one copy of it.
TEST(PanelEditor, HistoryMemoryStaysSmallOnALargePanel) {
  std::string file = "[Window00]\n";
  for (int i = 0; i < 40000; ++i)
    file += "gauge" + std::to_string(i) + "=Other!Lamp, " + std::to_string(i % 800) + ", " +
            std::to_string(i / 800) + ", 10, 10 // a lamp\n";
  PanelEditor editor = PanelEditor::open(file);
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(editor.move("Window00", "gauge" + std::to_string(i * 7), {.x = 5000 + i}));
  const size_t grown = mallinfo2().uordblks - std::min(before, mallinfo2().uordblks);
  EXPECT_LT(grown, file.size() / 4) << "the file has " << file.size() << " bytes";
  EXPECT_EQ(editor.changes().size(), 100u);
}
#endif

// A radio stack with CR LF endings, tabs, comments, an empty field, lines
// without a size or numbers, and a last line without an ending.
const char *const Stack = "// radios\r\n"
                          "[Window00]\r\n"
                          "size_mm=600,400\r\n"
                          "; the stack\r\n"
                          "gauge00=Korvane!RadioAdf,\t0,\t10\t// no size\r\n"
                          "gauge01=Other!Clock, 5,5,,,local ; param\r\n"
                          "gauge02=Korvane!RadioTrans, 0, 300, 600\r\n"
                          "gauge04=Other!Thing\r\n"
                          "ident=RADIOS\r\n"
                          "\r\n"
                          "[Window01]\r\n"
                          "gauge07=Korvane!RadioDME, 0, 0, 600, 67";

// A duplicate is the line's own text under the next free key, after the
// section's last gauge line: blanks, tabs, parameters and comments kept,
// the file's endings, and nothing else of the file changed.
TEST(PanelEditor, ADuplicateCopiesTheLineAsWritten) {
  const std::string panel = Stack;
  const std::string after = "gauge04=Other!Thing\r\n";
  struct Case {
    const char *what;
    std::function<void(PanelEditor &)> edits;
    std::string from, to; // the text replaced in the file
  };
  const auto dup = [](const char *section, const char *key, const char *expected) {
    return [=](PanelEditor &e) {
      auto copy = e.duplicate(section, key);
      ASSERT_TRUE(copy) << copy.error().text;
      EXPECT_EQ(*copy, expected);
    };
  };
  const Case cases[] = {
      {"tabs and a comment, no size", dup("Window00", "GAUGE00", "gauge05"), after,
       after + "gauge05=Korvane!RadioAdf,\t0,\t10\t// no size\r\n"},
      {"empty fields and a parameter", dup("window00", "gauge01", "gauge05"), after,
       after + "gauge05=Other!Clock, 5,5,,,local ; param\r\n"},
      {"a line without numbers", dup("Window00", "gauge04", "gauge05"), after,
       after + "gauge05=Other!Thing\r\n"},
      {"the last line, without an ending", dup("Window01", "gauge07", "gauge08"), "600, 67",
       "600, 67\r\ngauge08=Korvane!RadioDME, 0, 0, 600, 67"},
      {"the copy moved",
       [&](PanelEditor &e) {
         dup("Window00", "gauge00", "gauge05")(e);
         ASSERT_TRUE(e.move("Window00", "gauge05", {.x = 40, .width = 90}));
       },
       after, after + "gauge05=Korvane!RadioAdf,\t40,\t10, 90\t// no size\r\n"},
      {"a line moved, then copied",
       [&](PanelEditor &e) {
         ASSERT_TRUE(e.move("Window00", "gauge02", {.x = 20}));
         dup("Window00", "gauge02", "gauge05")(e);
       },
       "0, 300, 600\r\n" + after,
       "20, 300, 600\r\n" + after + "gauge05=Korvane!RadioTrans, 20, 300, 600\r\n"},
      {"two copies",
       [&](PanelEditor &e) {
         dup("Window00", "gauge02", "gauge05")(e);
         dup("Window00", "gauge05", "gauge06")(e);
       },
       after,
       after + "gauge05=Korvane!RadioTrans, 0, 300, 600\r\n"
               "gauge06=Korvane!RadioTrans, 0, 300, 600\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PanelEditor editor = PanelEditor::open(panel);
    c.edits(editor);
    std::string expected = panel;
    expected.replace(expected.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(editor.text(), expected);
    // Carried to the file as read, the copy is the same copy.
    PanelEditor fresh = PanelEditor::open(panel);
    EXPECT_TRUE(fresh.carry(editor).empty());
    EXPECT_EQ(fresh.text(), expected);
    // Saved and undone: the file as it was, byte for byte; redone: the copy.
    editor.saved();
    while (editor.undo()) {
    }
    EXPECT_EQ(editor.text(), panel);
    while (editor.redo()) {
    }
    EXPECT_EQ(editor.text(), expected);
  }

  PanelEditor editor = PanelEditor::open(panel);
  EXPECT_EQ(editor.duplicate("Window00", "gauge09").error().status, 404);
  EXPECT_EQ(editor.duplicate("Window09", "gauge00").error().status, 404);
  ASSERT_TRUE(editor.remove("Window00", "gauge00"));
  EXPECT_EQ(editor.duplicate("Window00", "gauge00").error().status, 404);
  // Copies count with the lines added: a bound on them all.
  size_t copies = 0;
  while (editor.duplicate("Window00", "gauge01"))
    ++copies;
  EXPECT_EQ(copies, 256u);
  EXPECT_EQ(editor.duplicate("Window00", "gauge01").error().status, 400);
}

// Z-order is line order: a line brought to the front becomes the section's
// last gauge line, sent to the back its first, as it stands and under its
// own key; nothing else of the file changes.
TEST(PanelEditor, ZOrderMovesTheLineItself) {
  const std::string adf = "gauge00=Korvane!RadioAdf,\t0,\t10\t// no size\r\n";
  const std::string clock = "gauge01=Other!Clock, 5,5,,,local ; param\r\n";
  const std::string trans = "gauge02=Korvane!RadioTrans, 0, 300, 600\r\n";
  const std::string thing = "gauge04=Other!Thing\r\n";
  const std::string head = "// radios\r\n[Window00]\r\nsize_mm=600,400\r\n; the stack\r\n";
  const std::string tail = "ident=RADIOS\r\n\r\n[Window01]\r\ngauge07=Korvane!RadioDME, 0, 0, 600, 67";
  ASSERT_EQ(head + adf + clock + trans + thing + tail, Stack);
  struct Case {
    const char *what;
    std::function<void(PanelEditor &)> edits;
    std::string expected;
  };
  const auto front = [](const char *section, const char *key) {
    return [=](PanelEditor &e) { ASSERT_TRUE(e.toFront(section, key)); };
  };
  const auto back = [](const char *section, const char *key) {
    return [=](PanelEditor &e) { ASSERT_TRUE(e.toBack(section, key)); };
  };
  const Case cases[] = {
      {"to the front", front("Window00", "gauge00"), head + clock + trans + thing + adf + tail},
      {"to the back, after the comment", back("window00", "GAUGE04"),
       head + thing + adf + clock + trans + tail},
      {"the front line to the front", front("Window00", "gauge04"), Stack},
      {"the last line of the file to the front", front("Window01", "gauge07"), Stack},
      {"the last sent back is the first",
       [&](PanelEditor &e) {
         back("Window00", "gauge02")(e);
         back("Window00", "gauge01")(e);
       },
       head + clock + trans + adf + thing + tail},
      {"to the front, then moved",
       [&](PanelEditor &e) {
         front("Window00", "gauge00")(e);
         ASSERT_TRUE(e.move("Window00", "gauge00", {.x = 30}));
       },
       head + clock + trans + thing + "gauge00=Korvane!RadioAdf,\t30,\t10\t// no size\r\n" + tail},
      {"in front of a copy",
       [&](PanelEditor &e) {
         ASSERT_TRUE(e.duplicate("Window00", "gauge01"));
         front("Window00", "gauge02")(e);
       },
       head + adf + clock + thing + "gauge05=Other!Clock, 5,5,,,local ; param\r\n" + trans + tail},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PanelEditor editor = PanelEditor::open(Stack);
    c.edits(editor);
    EXPECT_EQ(editor.text(), c.expected);
    PanelEditor fresh = PanelEditor::open(Stack);
    EXPECT_TRUE(fresh.carry(editor).empty());
    EXPECT_EQ(fresh.text(), c.expected);
    editor.saved();
    while (editor.undo()) {
    }
    EXPECT_EQ(editor.text(), Stack);
    while (editor.redo()) {
    }
    EXPECT_EQ(editor.text(), c.expected);
  }
  PanelEditor editor = PanelEditor::open(Stack);
  EXPECT_EQ(editor.toFront("Window00", "gauge09").error().status, 404);
  EXPECT_EQ(editor.toBack("Window09", "gauge00").error().status, 404);
  EXPECT_EQ(editor.text(), Stack);
}

TEST(PanelEditor, RefusesWhatItCannotWrite) {
  PanelEditor editor = PanelEditor::open(Cockpit);
  struct Case {
    const char *section, *key;
    GaugePlace place;
    int status;
    const char *text;
  };
  const Case cases[] = {
      {"Window00", "gauge09", {.x = 1}, 404, "no gauge line gauge09 in [Window00]"},
      {"Window07", "gauge00", {.x = 1}, 404, "no gauge line gauge00 in [Window07]"},
      {"Window00", "gauge00", {}, 400, "give at least one of x, y, width and height"},
      {"Window00", "gauge00", {.x = 9000}, 400, "x 9000 out of range -8192 to 8192"},
      {"Window00", "gauge00", {.width = 0}, 400, "width 0 out of range 1 to 8192"},
      {"Window00", "Gauge02", {.height = 4}, 400, "a height needs a width: the line gives none"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto moved = editor.move(cases[i].section, cases[i].key, cases[i].place);
    ASSERT_FALSE(moved) << "case " << i;
    EXPECT_EQ(moved.error().status, cases[i].status) << "case " << i;
    EXPECT_EQ(moved.error().text, cases[i].text) << "case " << i;
  }
  EXPECT_EQ(editor.add("Window09", "Korvane!RadioDME", 0, 0).error().status, 404);
  EXPECT_EQ(editor.add("Window00", "RadioDME", 0, 0).error().status, 400);
  EXPECT_EQ(editor.add("Window00", "Korvane!Radio\nDME", 0, 0).error().status, 400);
  EXPECT_EQ(editor.text(), Cockpit);
}

} // namespace
} // namespace korvane
