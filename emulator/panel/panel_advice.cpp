#include "emulator/panel/panel_advice.h"

#include "emulator/panel/folder_files.h"
#include "emulator/support/no_case.h"

#include <algorithm>
#include <map>
#include <set>

namespace korvane {
namespace {

bool holdsModuleGauge(const PanelWindow &w) {
  return std::ranges::any_of(w.gauges, &PanelGauge::korvane);
}

// The window's gauges of the module whose click spots the controls folder
// holds but the window lacks, named as written.
std::vector<const PanelGauge *> withoutSpots(const PanelWindow &w, const std::string &controls,
                                             const std::vector<std::filesystem::path> &folders) {
  std::vector<const PanelGauge *> lacking;
  for (const PanelGauge &g : w.gauges) {
    if (!g.korvane)
      continue;
    const bool spotted = std::ranges::any_of(w.gauges, [&](const PanelGauge &s) {
      return equalNoCase(s.module, controls) && equalNoCase(s.gauge, g.gauge);
    });
    const bool shipped = std::ranges::any_of(folders, [&](const std::filesystem::path &folder) {
      return findInFolder(folder, {controls, g.gauge + ".xml"}).has_value();
    });
    if (shipped && !spotted)
      lacking.push_back(&g);
  }
  return lacking;
}

} // namespace

std::vector<PanelError> panelAdvice(const PanelConfig &config, std::string_view module,
                                    const std::vector<std::filesystem::path> &xmlFolders) {
  std::vector<PanelError> advice;
  const auto say = [&](int line, std::string text) {
    advice.push_back({config.file, line, std::move(text)});
  };
  for (const PanelTitle &t : config.titles)
    if (!std::ranges::any_of(config.windows, [&](const PanelWindow &w) {
          return !w.isTexture() && panelName(w.name) == panelName(t.key);
        }))
      say(t.line, "[Window Titles] names " + t.key + " ('" + t.title +
                      "'), but the panel has no [" + t.key +
                      "] section: was the window renumbered? Give the title its window's number");
  const std::string controls = std::string(module) + "Controls";
  for (const PanelWindow &w : config.windows) {
    if (!holdsModuleGauge(w))
      continue;
    if (!w.isTexture() && w.title.empty()) {
      std::string text = config.titlesLine == 0
                             ? "the panel has no [Window Titles] section, so [" + w.name +
                                   "] is in no menu of the simulator"
                             : "[Window Titles] has no " + w.name + "= line, so [" + w.name +
                                   "] is in no menu of the simulator";
      text += w.visible ? ": once closed it cannot be opened again"
                        : ": it starts hidden (visible=0), so it can never be opened";
      say(w.line, text + ". Add '" + w.name + "=NAME' under [Window Titles]");
    }
    const auto lacking = withoutSpots(w, controls, xmlFolders);
    if (lacking.empty())
      continue;
    std::string names;
    for (size_t i = 0; i < lacking.size(); ++i)
      names += (i == 0                    ? ""
                : i + 1 == lacking.size() ? " and "
                                          : ", ") +
               lacking[i]->module + "!" + lacking[i]->gauge;
    say(lacking.front()->line,
        "[" + w.name + "] has no " + controls + " line for " + names + ": " +
            (lacking.size() == 1 ? "it is" : "they are") +
            " drawn, but the knobs and switches do nothing. Add the click-spot lines (" + controls +
            "!GAUGE, over each gauge) that panel-snippet.cfg shows");
  }
  std::ranges::stable_sort(advice, {}, &PanelError::line);
  return advice;
}

PanelReport reportPanel(const PanelLayout &layout, const PanelConfig &whole,
                        std::string_view module,
                        const std::vector<std::filesystem::path> &xmlFolders, bool verbose) {
  const PanelConfig &config = layout.config();
  std::vector<PanelError> all = config.warnings;
  const PanelErrors &skipped = layout.skipped();
  all.insert(all.end(), skipped.errors.begin(), skipped.errors.end());
  const std::vector<PanelError> advice = panelAdvice(whole, module, xmlFolders);
  all.insert(all.end(), advice.begin(), advice.end());
  // The panel's own lines in order, the whole file's first, then those of
  // the files it names (XML gauges), file by file as the panel names them,
  // each in line order.
  std::map<std::string, size_t> named; // a file's place, 0 for the panel
  named.emplace(config.file, 0);
  for (const PanelError &e : all)
    named.emplace(e.file, named.size());
  std::ranges::stable_sort(all, {}, [&](const PanelError &e) {
    return std::pair{named.at(e.file), e.line};
  });
  PanelReport report;
  size_t others = 0;
  std::set<std::string> modules;
  for (const PanelError &e : all) {
    if (e.otherModule) {
      ++others;
      if (const auto at = e.text.find("module '"); at != std::string::npos)
        modules.insert(e.text.substr(at + 8, e.text.find('\'', at + 8) - at - 8));
      if (!verbose)
        continue;
    } else {
      ++report.problems;
    }
    report.lines.push_back(e.message());
  }
  if (skipped.more > 0)
    report.lines.push_back(config.file + ": and " + std::to_string(skipped.more) +
                           " more lines in error, skipped");
  if (config.moreWarnings > 0)
    report.lines.push_back(config.file + ": and " + std::to_string(config.moreWarnings) +
                           " more warnings");
  if (others > 0 && !verbose) {
    std::string names;
    for (const std::string &m : modules)
      names += (names.empty() ? "" : ", ") + m;
    report.others = (config.file + ": " + std::to_string(others) +
                     (others == 1 ? " line" : " lines") + " of other modules (" + names +
                     ") left to the simulator, which draws them: --verbose lists them");
  }
  const auto count = [](size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string drawn;
  for (const PanelWindow &w : config.windows)
    drawn += (drawn.empty() ? "" : ", ") + w.name;
  report.closing =
      "checked " + config.file + ": " +
      (report.problems == 0 ? std::string("nothing to mend")
                            : count(report.problems, "warning", "warnings") +
                                  " above to look at before the simulator loads it") +
      "; " +
      (config.windows.empty()
           ? std::string("no window is drawn")
           : count(layout.gauges().size(), "gauge", "gauges") + " of " + std::string(module) +
                 " and " + count(layout.xmlGauges().size(), "XML gauge", "XML gauges") +
                 " placed in " + drawn);
  if (layout.missingGauges() > 0)
    report.closing += ", " + count(layout.missingGauges(), "line", "lines") + " naming a gauge " +
                      std::string(module) + " does not have left out";
  if (const size_t inError = skipped.errors.size() + skipped.more; inError > 0)
    report.closing += ", " + count(inError, "line", "lines") + " in error left out";
  return report;
}

} // namespace korvane
