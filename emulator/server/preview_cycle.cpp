// The preview's sessions and its cycle thread: the first session, the
// loop that runs cycles at the set rate and looks at the session's files,
// and stopping it.
#include "emulator/server/preview.h"

#include "emulator/support/files.h"

#include <algorithm>
#include <chrono>

namespace korvane {

Preview::Preview(PreviewOptions options)
    : options_(std::move(options)), cyclesPerSecond_(options_.cyclesPerSecond),
      running_(options_.running), editor_(PanelEditor::open(options_.panel.text)) {}

Preview::~Preview() = default;

Expected<std::unique_ptr<PreviewSession>, SessionError> Preview::freshSession() const {
  PanelSource panel = options_.panel;
  panel.text = editor_.text(); // the layout as edited
  auto session = PreviewSession::prepare(panel, options_.module, *options_.resources);
  if (session)
    placeOnFlight(**session);
  return session;
}

void Preview::placeOnFlight(PreviewSession &next) const {
  // The gauges start from FlightGear's state when it has a flight, as the
  // host places them on the loaded aircraft.
  const std::string state = options_.flightgear ? options_.flightgear->stateLines() : "";
  auto commands = next.parse(state, "FlightGear");
  if (!commands)
    next.note("FlightGear: the gauges start from the emulator's values: " + commands.error());
  next.placePanel(commands ? std::move(*commands) : std::vector<Command>{}, state, "FlightGear");
}

Expected<void, SessionError> Preview::start() {
  std::lock_guard lock(mutex_);
  auto session = freshSession();
  if (!session)
    return Unexpected(session.error());
  useSession(std::move(*session));
  stamps_ = stampFiles();
  if (inputsProblem_)
    return Unexpected(SessionError{true, *inputsProblem_});
  return {};
}

void Preview::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    writeRecord();
  }
  wake_.notify_all();
  changes_.notify_all();
}

void Preview::cycleLoop() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  auto next = Clock::now();
  auto look = Clock::now() + FileCheckInterval;
  auto recordAt = Clock::now() + RecordInterval;
  while (!stopping_) {
    if (Clock::now() >= look) {
      lookAtFiles();
      lookAtPictures(Clock::now());
      mayHaveChanged(); // a reload, or a problem found or gone
      look = Clock::now() + FileCheckInterval;
    }
    if (Clock::now() >= recordAt) {
      writeRecord();
      recordAt = Clock::now() + RecordInterval;
    }
    if (!running_ || !session_ || session_->stopped()) {
      // Paused, the knobs still act, as clicks do: read at the host's rate.
      if (options_.inputs && session_ && !session_->stopped() && readInputs())
        changed();
      wake_.wait_until(lock,
                       options_.inputs ? std::min(look, Clock::now() + PausedInputInterval) : look);
      next = Clock::now();
      continue;
    }
    const auto now = Clock::now();
    if (now < next) {
      wake_.wait_until(lock, std::min(next, look));
      continue;
    }
    if (FlightGearBridge *bridge = options_.flightgear.get()) {
      // The socket is read without the session's lock: what FlightGear
      // sends holds up neither the answers nor, being bounded, the cycle.
      lock.unlock();
      bridge->poll(FlightGearBridge::Clock::now());
      lock.lock();
      if (stopping_ || !running_ || !session_ || session_->stopped())
        continue;
    }
    exchangeWithFlightGear();
    readInputs();
    session_->cycle();
    mayHaveChanged();
    next += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / cyclesPerSecond_));
    // After a stall (a slow frame, a suspended machine) go on from now
    // rather than run a burst of cycles to catch up.
    if (Clock::now() - next > std::chrono::seconds(1))
      next = Clock::now();
  }
}

void Preview::exchangeWithFlightGear() {
  FlightGearBridge *bridge = options_.flightgear.get();
  if (!bridge)
    return;
  const std::string lines = bridge->exchange(session_->host(), FlightGearBridge::Clock::now());
  if (bridge->newFlight())
    startFlight(lines);
  else if (!lines.empty())
    if (auto ran = session_->input(lines); !ran)
      session_->note("FlightGear: " + ran.error());
  for (std::string &line : bridge->takeLog())
    session_->note(std::move(line));
}

void Preview::startFlight(std::string_view state) {
  // Fresh gauges placed on the flight's state, as the host places them on
  // a loaded aircraft: a fuel computer counts from FlightGear's fuel.
  PanelSource panel = options_.panel;
  panel.text = editor_.text(); // the layout as edited
  auto fresh = PreviewSession::prepare(panel, options_.module, *options_.resources);
  auto commands =
      fresh ? (*fresh)->parse(state, "FlightGear") : Unexpected(std::string(fresh.error().text));
  if (!commands) {
    session_->note("FlightGear: the gauges go on with the session's start: " + commands.error());
    if (auto ran = session_->input(state); !ran)
      session_->note("FlightGear: " + ran.error());
    return;
  }
  for (const LogLine &line : session_->log())
    (*fresh)->note(line.text);
  (*fresh)->placePanel(std::move(*commands), state, "FlightGear");
  (*fresh)->note("FlightGear: the gauges placed on the flight's state");
  useSession(std::move(*fresh), SessionState::FlightGears);
  ++resets_;
  wake_.notify_all();
}

bool Preview::readInputs() {
  InputDevices *inputs = options_.inputs.get();
  if (!inputs)
    return false;
  const std::string lines = inputs->poll(InputClock::now());
  if (!lines.empty())
    if (auto ran = session_->input(lines); !ran)
      session_->note("inputs: " + ran.error());
  std::vector<std::string> log = inputs->takeLog();
  for (std::string &line : log)
    session_->note(std::move(line));
  return !lines.empty() || !log.empty();
}

std::optional<std::string> Preview::bindInputs() {
  if (!options_.inputs || !session_ || !session_->placed())
    return std::nullopt;
  auto bound = options_.inputs->bind(session_->layout(), session_->host());
  if (bound)
    return std::nullopt;
  const std::string text = bound.error().message();
  session_->note(text);
  return text;
}

void Preview::writeRecord() {
  if (!options_.record || !session_)
    return;
  std::string text = session_->recording();
  if (text == recordWritten_ && !recordProblem_)
    return;
  const std::string_view view(text);
  const auto written = writeOutputFile(
      *options_.record, {reinterpret_cast<const uint8_t *>(view.data()), view.size()},
      OutputKind::RegularFile);
  if (!written) {
    const std::string problem =
        written.error() + (recordWritten_.empty() ? ": nothing of the session is kept"
                                                  : ": the session was last written at cycle " +
                                                        std::to_string(recordWrittenCycle_));
    if (problem != recordProblem_)
      session_->note("--record: " + problem);
    recordProblem_ = problem;
    return;
  }
  recordWritten_ = std::move(text);
  recordWrittenCycle_ = session_->host().cycleCount();
  recordProblem_.reset();
}

std::optional<std::string> Preview::recordProblem() {
  std::lock_guard lock(mutex_);
  return recordProblem_;
}

} // namespace korvane
