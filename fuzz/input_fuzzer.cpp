// Fuzz target: the readers of what users and files hand the emulator. The
// last byte chooses the reader (FuzzedDataProvider takes numbers from the
// end), the bytes before it are its input:
//   0  a scenario file, against the module's gauges;
//   1  a scenario file as korvane-panel render reads it, with the default
//      panel's gauges placed and its windows named;
//   2  a panel.cfg file, and the warnings of its gauge keys;
//   3  a Windows module file for the PE resource reader, whose bitmaps and
//      version resource are then decoded;
//   4  a panel background, a .bmp file;
//   5  calculator code, run twice (parsed, then from the cache) with key
//      events acting on the host variables, and its names checked;
//   6  an XML gauge, whose clicks and Visible code are then run so, and
//      whose drawing is drawn;
//   7  an input file of --input (input_map.h);
//   8  the lines a serial board writes, each read as the serial reader
//      reads one;
//   9  the paired devices' file of serve --listen (pairing_file.h), whose
//      devices, written again, must read back the same.
// Each must answer with a value or an error, never a crash or a sanitizer
// report.
#include "emulator/cockpit/calculator.h"
#include "emulator/cockpit/calculator_names.h"
#include "emulator/cockpit/key_events.h"
#include "emulator/cockpit/xml_gauge.h"
#include "emulator/inputs/device_reader.h"
#include "emulator/inputs/input_map.h"
#include "emulator/panel/gauge_keys.h"
#include "emulator/panel/panel_config.h"
#include "emulator/render/dib.h"
#include "emulator/render/pe_resources.h"
#include "emulator/render/version_info.h"
#include "emulator/render/xml_view.h"
#include "emulator/scenario/scenario.h"
#include "emulator/transport/pairing_file.h"
#include "fuzz/module_image.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace korvane::fuzz {
namespace {

[[noreturn]] void report(const std::string &problem) {
  std::fprintf(stderr, "korvane fuzz: %s\n", problem.c_str());
  std::abort();
}

const GaugeCatalog &catalog() {
  static const GaugeCatalog gauges = [] {
    auto module = Module::useLoaded(ModuleImage::linked().path());
    if (!module)
      report(module.error().text);
    return GaugeCatalog::of(*module);
  }();
  return gauges;
}

const PanelContext &panelContext() {
  static const PanelContext context = [] {
    PanelContext c;
    for (const auto &gauge : catalog().gauges)
      c.placed.push_back(gauge.name);
    c.windows = {"Window00", "Window01"};
    return c;
  }();
  return context;
}

void readResources(std::string_view bytes) {
  auto pe = PeResources::parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), "fuzz.dll");
  if (!pe)
    return;
  for (uint32_t id = 270; id <= 340; ++id)
    if (auto bitmap = pe->find(ResourceTypeBitmap, id, LanguageEnglishUs))
      (void)decodeDib(*bitmap);
  if (auto version = pe->find(ResourceTypeVersion, 1, LanguageEnglishUs))
    (void)decodeVersionInfo(*version);
}

} // namespace
} // namespace korvane::fuzz

using namespace korvane;
using namespace korvane::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  catalog();
  return 0;
}

namespace korvane::fuzz {
namespace {

// Runs code as a click would, key events acting on the variables.
void runCode(const std::vector<std::string_view> &codes) {
  VariableTable variables;
  KeyEvents events;
  Calculator calculator(variables);
  calculator.setKeyEventSink(
      [&](uint32_t event, double argument) { (void)events.handle(event, argument, variables); });
  CalculatorContext context;
  context.mouseEvent = "LeftSingle";
  double result = 0;
  const char *text = nullptr;
  for (int round = 0; round < 2; ++round)
    for (std::string_view code : codes)
      (void)calculator.execute(code, &result, &context, &text);
}

// Draws the gauge (on at most 256 x 256 of its pixels) with a small bitmap
// for every name its drawing gives, its code run on a fresh calculator.
void drawXmlGauge(const XmlGauge &gauge) {
  XmlArt art;
  for (const XmlGauge::ImageName &image : gauge.images) {
    Bitmap b(1 + static_cast<int>(image.name.size() % 7), 1 + static_cast<int>(image.line % 9));
    for (size_t i = 0; i < b.pixels.size(); ++i)
      b.pixels[i] = {static_cast<uint8_t>(i * 40), static_cast<uint8_t>(image.line), 9};
    art.bitmaps.emplace(image.name, std::make_shared<const Bitmap>(std::move(b)));
  }
  VariableTable variables;
  Calculator calculator(variables);
  CalculatorContext context;
  Image surface(std::min(gauge.width, 256), std::min(gauge.height, 256));
  drawXmlGauge(surface, gauge, art, [&](std::string_view code) {
    XmlCodeResult r;
    const char *text = nullptr;
    r.ok = calculator.execute(code, &r.number, &context, &text);
    if (r.ok && text)
      r.text = text;
    return r;
  });
}

void readXmlGauge(const std::string &input) {
  auto gauge = parseXmlGauge(input, "fuzz.xml");
  if (!gauge)
    return;
  std::vector<std::string_view> codes;
  for (const XmlArea &area : gauge->areas) {
    codes.push_back(area.visible);
    for (const XmlClick &click : area.clicks)
      codes.push_back(click.code);
  }
  runCode(codes);
  drawXmlGauge(*gauge);
}

void readPairings(const std::string &input) {
  const auto devices = parsePairings(input, "pairings");
  if (!devices)
    return;
  const auto again = parsePairings(pairingsText(*devices), "pairings");
  const auto same = [](const KeptDevice &a, const KeptDevice &b) {
    return a.secretHash == b.secretHash && a.name == b.name && a.paired == b.paired &&
           a.lastSeen == b.lastSeen;
  };
  if (!again || !std::ranges::equal(*devices, *again, same))
    report("a pairings file written again reads back otherwise");
}

} // namespace
} // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int reader = in.ConsumeIntegralInRange(0, 9);
  const std::string input = in.ConsumeRemainingBytesAsString();
  switch (reader) {
  case 0:
    (void)parseScenario(input, catalog());
    break;
  case 1:
    (void)parseScenario(input, catalog(), panelContext());
    break;
  case 2:
    // The panel as far as it reads, and its gauge keys, lines in error and all.
    (void)gaugeKeyWarnings(readPanelConfig(input, "fuzz.cfg").config);
    break;
  case 3:
    readResources(input);
    break;
  case 4:
    (void)decodeBmpFile(std::span(reinterpret_cast<const uint8_t *>(input.data()), input.size()));
    break;
  case 5:
    runCode({input});
    for (const rpn::Reference &ref : codeReferences(input))
      (void)unknownNames(ref);
    break;
  case 6:
    readXmlGauge(input);
    break;
  case 7:
    (void)parseInputMap(input, "fuzz.inputs");
    break;
  case 9:
    readPairings(input);
    break;
  default: {
    std::string refusal;
    for (size_t start = 0; start <= input.size();) {
      const size_t end = std::min(input.find('\n', start), input.size());
      (void)readSerialLine(std::string_view(input).substr(start, end - start), {}, refusal);
      start = end + 1;
    }
    break;
  }
  }
  return 0;
}
