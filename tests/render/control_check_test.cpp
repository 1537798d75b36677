// Every control of a placed panel pressed once: on the example panel each
// gauge's knobs work and say what they changed in a person's units; a
// click spot whose clicks change nothing is named as dead.
#include "emulator/panel/control_check.h"

#include "render_test_support.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;

class ControlCheck : public ::testing::Test {
protected:
  void SetUp() override {
    KORVANE_NEEDS_RESOURCES();
    resources_ = test::openResources();
    host_ = test::makeRenderHost();
    ASSERT_TRUE(resources_ && host_);
  }
  std::vector<ControlPress> press(const std::string &text, const fs::path &folder) {
    auto layout =
        PanelLayout::read(text, "p.cfg", host_->module(), *resources_, UnknownGauge::Error, folder,
                          {folder, fs::path(KORVANE_TEST_MODULE_PATH).parent_path()});
    EXPECT_TRUE(layout) << layout.error().message();
    if (!layout || !layout->placeGauges(*host_))
      return {};
    EXPECT_TRUE(host_->cycles(1));
    return pressEveryControl(*host_, *layout);
  }
  std::unique_ptr<ModuleResources> resources_;
  std::unique_ptr<Host> host_;
};

TEST_F(ControlCheck, EveryGaugeOfTheExamplePanelHasControlsThatWork) {
  std::ifstream in(KORVANE_TEST_SOURCE_DIR "/examples/panel.cfg");
  std::stringstream text;
  text << in.rdbuf();
  const auto presses = press(text.str(), KORVANE_TEST_SOURCE_DIR "/examples");
  EXPECT_TRUE(deadControls(presses).empty());
  // Each click-spot gauge and each gauge of the module with buttons.
  std::vector<std::string> controls;
  for (const ControlPress &p : presses)
    if (std::ranges::find(controls, p.control) == controls.end())
      controls.push_back(p.control);
  EXPECT_EQ(controls,
            (std::vector<std::string>{"KorvaneControls!RadioCom1Nav1_1",
                                      "KorvaneControls!RadioCom2Nav2", "KorvaneControls!RadioAdf",
                                      "KorvaneControls!RadioDME", "KorvaneControls!RadioTrans",
                                      "KorvaneControls!RadioAudio", "RadioAdf", "FuelFlow"}));
  // The COM1 outer knob's right half, a megahertz up (its left half, pressed
  // first, took it down twice), in MHz; the power knob by its named variable.
  const auto did = [&](const std::string &where) {
    const auto p = std::ranges::find_if(
        presses, [&](const ControlPress &c) { return c.where.find(where) != std::string::npos; });
    return p == presses.end() ? std::string("(not pressed)") : p->did;
  };
  EXPECT_EQ(did("'COM1 MHz (outer knob), right half', left click"),
            "COM1 frequency 120.30 -> 121.30 MHz");
  EXPECT_EQ(did("'COM1 power (OFF/VOL)', left click"), "L:SW_COM1_ON 1 -> 0");
  EXPECT_NE(did("FuelFlow, left click").find("FuelFlow draws"), std::string::npos);
}

TEST_F(ControlCheck, AClickSpotWhoseClicksChangeNothingIsDead) {
  const fs::path folder = fs::temp_directory_path() /
                          ("korvane-control-check-" +
                           std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(folder / "Spots");
  std::ofstream(folder / "Spots" / "Dead.xml")
      << "<Gauge><Size X=\"40\" Y=\"20\"/><Mouse>"
         "<Area Left=\"0\" Top=\"0\" Width=\"40\" Height=\"20\"><Tooltip>Nothing</Tooltip>"
         "<Click Kind=\"LeftSingle+WheelUp\">1 2 + p</Click></Area></Mouse></Gauge>";
  const auto presses = press("[Window00]\nsize_mm=600,200\ngauge00=Korvane!RadioDME, 0, 0\n"
                             "gauge01=Spots!Dead, 10, 10, 40, 20\n",
                             folder);
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].where, "Window00 (30, 20), Spots!Dead 'Nothing', left click");
  EXPECT_EQ(presses[0].did, "nothing");
  EXPECT_EQ(presses[1].where, "Window00 (30, 20), Spots!Dead 'Nothing', wheel up");
  EXPECT_EQ(deadControls(presses), std::vector<std::string>{"Spots!Dead"});
  fs::remove_all(folder);
}

} // namespace
} // namespace korvane
