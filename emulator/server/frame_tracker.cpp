#include "emulator/server/frame_tracker.h"

#include <cstring>

namespace korvane {

namespace {

// Doubles compared by their bits, so that a NaN result equals itself.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

FrameTracker::FrameTracker(const Host &host, const PanelLayout &layout)
    : windowsOf_(host.instanceCount()), inputs_(host.instanceCount()),
      versions_(layout.config().windows.size(), 1), selection_(host.selection()) {
  for (const PlacedGauge &g : layout.gauges())
    windowsOf_.at(g.instance).push_back(g.window);
}

void FrameTracker::afterCycle(const Host &host) {
  const bool failuresChanged = host.activeFailures() != failures_;
  failures_ = host.activeFailures();
  std::vector<bool> changed(versions_.size(), false);
  for (InstanceId id = 0; id < host.instanceCount() && id < inputs_.size(); ++id) {
    const GaugeInstance &instance = host.instance(id);
    std::vector<Input> &inputs = inputs_[id];
    bool differs = failuresChanged || inputs.size() != static_cast<size_t>(instance.elementCount());
    inputs.resize(static_cast<size_t>(instance.elementCount()));
    for (int n = 1; n <= instance.elementCount(); ++n) {
      const ElementResult &r = instance.result(n);
      Input &in = inputs[static_cast<size_t>(n - 1)];
      const bool hidden = r.hidden;
      if (in.hidden == hidden && sameBits(in.value, r.value) &&
          sameBits(in.horizontal, r.horizontal) && in.text == r.text)
        continue;
      differs = true;
      in = {hidden, r.value, r.horizontal, r.text};
    }
    if (differs)
      for (size_t w : windowsOf_[id])
        changed[w] = true;
  }
  for (size_t w = 0; w < versions_.size(); ++w)
    versions_[w] += changed[w] ? 1 : 0;
}

uint64_t FrameTracker::version(size_t window, const Host &host) {
  if (host.selection() != selection_) {
    selection_ = host.selection();
    for (uint64_t &v : versions_)
      ++v;
  }
  return versions_.at(window);
}

} // namespace korvane
