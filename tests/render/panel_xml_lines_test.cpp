// Folder!Gauge lines of a panel found as XML gauges: names matched as the
// host's file system matches them, links that lead out of a folder refused
// as for backgrounds, a folder too large to look through named, and each
// file read once however many lines name it.
#include "emulator/panel/folder_files.h"
#include "emulator/panel/panel_layout.h"
#include "emulator/panel/picture_session.h"

#include "render_test_support.h"

#include <fstream>
#include <map>

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr const char *SmallGauge =
    "<Gauge><Size X=\"20\" Y=\"10\"/><Update/><Element><Polyline/></Element></Gauge>";

class XmlLines : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("korvane-xml-lines-" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "panel" / "Spots");
    fs::create_directories(root_ / "elsewhere");
    write("panel/Spots/Knob.xml", SmallGauge);
    write("elsewhere/Out.xml", SmallGauge);
    write("panel/Spots/Broken.xml", "<Gauge><Size X=\"20\"/></Gauge>");
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string &name, const std::string &text) {
    std::ofstream out(root_ / name, std::ios::binary);
    out << text;
  }
  fs::path folder() const { return root_ / "panel"; }

  // The panel planned with `lines` after a Korvane gauge in one window.
  Expected<PanelLayout, PanelErrors> plan(const std::string &lines) {
    auto config = parsePanelConfig("[Window00]\nsize_mm=400,400\ngauge00=Korvane!RadioDME, 0, 0\n" +
                                       lines,
                                   "p.cfg");
    EXPECT_TRUE(config) << config.error().message();
    return PanelLayout::plan(std::move(*config), host_->module(), *resources_, UnknownGauge::Error,
                             folder(), {folder()});
  }
  bool linked(const fs::path &target, const fs::path &link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
  }
  std::unique_ptr<ModuleResources> resources_;
  std::unique_ptr<Host> host_;
  fs::path root_;
};

TEST_F(XmlLines, FoundAsTheHostFindsThemAndRefusedThroughALinkOut) {
  KORVANE_NEEDS_RESOURCES();
  resources_ = test::openResources();
  host_ = test::makeRenderHost();
  ASSERT_TRUE(resources_ && host_);
  const bool links = linked(root_ / "elsewhere" / "Out.xml", folder() / "Spots" / "Out.xml") &&
                     linked(folder() / "Spots" / "Knob.xml", folder() / "Spots" / "Inside.xml") &&
                     linked(root_ / "elsewhere", folder() / "Away");
  const struct {
    const char *line;
    bool placed;
    const char *error; // the start of the error's text, or null
  } cases[] = {
      {"Spots!Knob", true, nullptr},
      {"spots!KNOB", true, nullptr},
      {"Spots!Missing", false, nullptr}, // another module's line: the reader's warning stands
      {"Spots!Inside", true, nullptr},   // a link that stays in the folder
      {"Spots!Out", false, "leads out of the folder through a link"},
      {"Away!Out", false, "leads out of the folder through a link"},
      {"Spots!Broken", false, "<Size> needs X and Y"},
  };
  for (const auto &c : cases) {
    if (!links && std::string_view(c.line).find("Out") != std::string_view::npos)
      continue;
    auto layout = plan(std::string("gauge01=") + c.line + ", 10, 10\n");
    if (c.error) {
      ASSERT_FALSE(layout) << c.line;
      ASSERT_EQ(layout.error().errors.size(), 1u) << layout.error().message();
      EXPECT_NE(layout.error().errors[0].text.find(c.error), std::string::npos)
          << c.line << ": " << layout.error().message();
      continue;
    }
    ASSERT_TRUE(layout) << c.line << ": " << layout.error().message();
    EXPECT_EQ(layout->xmlGauges().size(), c.placed ? 1u : 0u) << c.line;
    const bool warned = std::any_of(layout->warnings().begin(), layout->warnings().end(),
                                    [](const PanelError &w) { return w.file == "p.cfg"; });
    EXPECT_EQ(warned, !c.placed) << c.line;
  }
}

TEST_F(XmlLines, AMissingGaugeSaysWhichFileWasLookedForAndWhere) {
  KORVANE_NEEDS_RESOURCES();
  resources_ = test::openResources();
  host_ = test::makeRenderHost();
  ASSERT_TRUE(resources_ && host_);
  auto config = parsePanelConfig("[Window00]\nsize_mm=400,400\ngauge00=Korvane!RadioDME, 0, 0\n"
                                 "gauge01=Spots!Missing, 10, 10\n",
                                 "p.cfg");
  ASSERT_TRUE(config);
  const std::vector<fs::path> folders{folder(), root_ / "elsewhere"};
  auto layout = PanelLayout::plan(std::move(*config), host_->module(), *resources_,
                                  UnknownGauge::Error, folder(), folders);
  ASSERT_TRUE(layout) << layout.error().message();
  ASSERT_EQ(layout->warnings().size(), 1u);
  EXPECT_EQ(layout->warnings()[0].message(),
            "p.cfg:4: gauge Spots!Missing skipped: module 'Spots' is not Korvane, and no XML "
            "gauge " + (fs::path("Spots") / "Missing.xml").string() + " is in " +
                folder().string() + " or " + (root_ / "elsewhere").string());
}

TEST_F(XmlLines, ALookupThatGivesUpSaysSo) {
  KORVANE_NEEDS_RESOURCES();
  resources_ = test::openResources();
  host_ = test::makeRenderHost();
  ASSERT_TRUE(resources_ && host_);
  for (size_t i = 0; i <= FolderMaxListed; ++i)
    std::ofstream(folder() / "Spots" / ("filler-" + std::to_string(i) + ".txt"));
  auto layout = plan("gauge01=Spots!Nothing, 10, 10\n");
  ASSERT_TRUE(layout) << layout.error().message();
  EXPECT_TRUE(layout->xmlGauges().empty());
  const bool said =
      std::any_of(layout->warnings().begin(), layout->warnings().end(), [&](const PanelError &w) {
        return w.line == 4 && w.text.find("has more than 10000 entries") != std::string::npos;
      });
  EXPECT_TRUE(said);
  // The exact name needs no listing.
  auto exact = plan("gauge01=Spots!Knob, 10, 10\n");
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->xmlGauges().size(), 1u);
  // A background behind the same folder says so too.
  auto background = findInFolder(folder(), {"Spots", "MAIN.BMP"}, "panel folder");
  ASSERT_FALSE(background);
  EXPECT_EQ(background.error().miss, FolderMiss::GaveUp);
}

TEST_F(XmlLines, EachFileIsReadOnceWhateverTheLines) {
  KORVANE_NEEDS_RESOURCES();
  resources_ = test::openResources();
  host_ = test::makeRenderHost();
  ASSERT_TRUE(resources_ && host_);
  std::string lines;
  for (int i = 1; i <= 40; ++i)
    lines += "gauge" + std::to_string(i + 1) + "=" + (i % 2 ? "Spots!Knob" : "SPOTS!knob") +
             ", " + std::to_string(i) + ", 0\n";
  auto layout = plan(lines);
  ASSERT_TRUE(layout) << layout.error().message();
  ASSERT_EQ(layout->xmlGauges().size(), 40u);
  ASSERT_TRUE(layout->placeGauges(*host_));
  const XmlGauge *first = &host_->xmlGauge(layout->xmlGauges()[0].instance);
  for (const PlacedXmlGauge &g : layout->xmlGauges())
    EXPECT_EQ(&host_->xmlGauge(g.instance), first) << "line " << g.line;
  // The file's own warnings come once, and no line is left warned about.
  size_t fileWarnings = 0;
  for (const PanelError &w : layout->warnings()) {
    EXPECT_NE(w.file, "p.cfg") << w.message();
    fileWarnings += w.file.ends_with("Knob.xml");
  }
  EXPECT_EQ(fileWarnings, first->warnings.size());
  // A broken file is one error however many lines name it.
  auto broken = plan("gauge01=Spots!Broken, 0, 0\ngauge02=Spots!Broken, 5, 0\n");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().errors.size(), 1u) << broken.error().message();
}

TEST_F(XmlLines, BitmapsThatCannotBeDrawnAreWarningsAndTheRestDraws) {
  KORVANE_NEEDS_RESOURCES();
  resources_ = test::openResources();
  host_ = test::makeRenderHost();
  ASSERT_TRUE(resources_ && host_);
  write("panel/Spots/big.bmp", test::solidBmp(2049, 2048, {9, 9, 9}));
  write("panel/Spots/lamp.bmp", test::solidBmp(4, 4, {0, 200, 0}));
  write("panel/Spots/broken.bmp", "BM");
  write("elsewhere/away.bmp", test::solidBmp(4, 4, {1, 2, 3}));
  const bool link = linked(root_ / "elsewhere" / "away.bmp", folder() / "Spots" / "away.bmp");
  write("panel/Spots/Drawn.xml", "<Gauge><Size X=\"20\" Y=\"10\"/>\n"
                                 "<Image Name=\"missing.bmp\"/>\n"
                                 "<Image Name=\"big.bmp\"/>\n"
                                 "<Image Name=\"broken.bmp\"/>\n"
                                 "<Image Name=\"away.bmp\"/>\n"
                                 "<Element><Position X=\"8\"/><Image Name=\"Lamp.BMP\"/></Element>\n"
                                 "</Gauge>");
  auto layout = plan("gauge01=Spots!Drawn, 300, 0\n");
  ASSERT_TRUE(layout) << layout.error().message();
  std::map<int, std::string> warnings; // by line of Drawn.xml
  for (const PanelError &w : layout->warnings())
    if (w.file.ends_with("Drawn.xml"))
      warnings[w.line] = w.text;
  EXPECT_TRUE(warnings[2].starts_with("bitmap 'missing.bmp' not drawn: no such file in the "
                                      "gauge's folder "))
      << warnings[2];
  EXPECT_EQ(warnings[3], "bitmap 'big.bmp' not drawn: bitmap: size 2049 x 2048, more than the "
                         "4194304 pixels a picture may have");
  EXPECT_TRUE(warnings[4].starts_with("bitmap 'broken.bmp' not drawn: ")) << warnings[4];
  if (link) {
    EXPECT_EQ(warnings[5], "bitmap 'away.bmp' not drawn: leads out of the gauge's folder through "
                           "a link");
  }
  EXPECT_EQ(warnings.count(6), 0u) << "the lamp is found without regard to case";

  // Drawn over the DME: the lamp alone shows, in its place.
  ASSERT_TRUE(layout->placeGauges(*host_));
  PictureSession session(*host_, *resources_, std::move(*layout), {});
  auto frame = session.drawWindow(0);
  ASSERT_TRUE(frame) << frame.error().text;
  EXPECT_EQ((*frame)->at(309, 1), (Rgb{0, 200, 0}));
  EXPECT_EQ((*frame)->at(305, 1), (Rgb{}));
}

// A bitmap named by many XML gauges is decoded once for the panel (24 gauges
// naming the same four 2048 x 2048 bitmaps once took 1.19 GB), and the
// bitmaps of all its XML gauges are held to MaxPanelXmlArtPixels: one past
// it is a warning at its line, and is not drawn.
TEST_F(XmlLines, ABitmapIsDecodedOncePerPanelAndThePanelsBitmapsAreBounded) {
  KORVANE_NEEDS_RESOURCES();
  resources_ = test::openResources();
  host_ = test::makeRenderHost();
  ASSERT_TRUE(resources_ && host_);
  const int side = 2048; // each bitmap XmlMaxImagePixels
  static_assert(int64_t{2048} * 2048 == XmlMaxImagePixels);
  const int64_t fit = MaxPanelXmlArtPixels / XmlMaxImagePixels;
  std::string lines;
  for (int64_t i = 0; i <= fit; ++i) {
    const std::string n = std::to_string(i);
    write("panel/Spots/b" + n + ".bmp", test::stripedBmp(side, side));
    // Each names its own bitmap, and the first gauge's.
    write("panel/Spots/G" + n + ".xml", "<Gauge><Size X=\"20\" Y=\"10\"/>\n<Image Name=\"b" +
                                            n + ".bmp\"/>\n<Image Name=\"B0.bmp\"/>\n</Gauge>");
    lines += "gauge" + std::to_string(i + 1) + "=Spots!G" + n + ", 0, 0\n";
  }
  auto layout = plan(lines);
  ASSERT_TRUE(layout) << layout.error().message();
  ASSERT_EQ(layout->xmlGauges().size(), static_cast<size_t>(fit + 1));
  const Bitmap *first = layout->xmlGauges()[0].art->bitmaps.at("b0.bmp").get();
  ASSERT_NE(first, nullptr);
  for (const PlacedXmlGauge &g : layout->xmlGauges())
    EXPECT_EQ(g.art->bitmaps.at("B0.bmp").get(), first) << "line " << g.line << ": one decoding";
  std::vector<std::string> warnings;
  for (const PanelError &w : layout->warnings())
    if (w.text.starts_with("bitmap"))
      warnings.push_back(w.message());
  const std::string last = std::to_string(fit);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          (folder() / "Spots" / ("G" + last + ".xml")).generic_string() +
                          ":2: bitmap 'b" + last + ".bmp' not drawn: its 4194304 pixels would "
                          "take the bitmaps of this panel's XML gauges past 33554432, the most "
                          "they may have together"}));
  EXPECT_EQ(layout->xmlGauges().back().art->bitmaps.count("b" + last + ".bmp"), 0u);
}

} // namespace
} // namespace korvane
