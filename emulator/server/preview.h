// The live preview behind korvane-panel serve: one session, its update
// cycle at a rate a person sets, and the answers to the page's requests.
//
// Preview is the only threaded part of the emulator. One lock guards the
// session: the cycle loop holds it for each cycle, handle() for each
// request, so the module is only ever called from one thread at a time.
//
//   Preview preview({.panel = panel, .module = path, .resources = &resources});
//   if (auto started = preview.start(); !started) fail(started.error());
//   std::thread cycles([&] { preview.cycleLoop(); });    // until stop()
//   PreviewResponse r = preview.handle({.method = "GET", .path = "/api/state"});
//   preview.stop();
//   cycles.join();
//
// Requests (JSON bodies, JSON answers unless said):
//   GET  /, /preview.js, /preview.css      the page, from the program itself
//   GET  /api/state[?log=SEQ]              cycle, tick, run state, windows with frame
//                                          versions, controls, tooltip, log lines after SEQ
//   GET  /api/window/N.png?scale=S         window N's current frame (PNG), S 1 to 4
//   GET  /api/window/N.rgba?scale=S&since=V   the same as raw pixels: only the box that
//                                          differs from frame V (see frameBox)
//   GET  /api/session.scenario             the session's inputs as a scenario
//   GET  /api/events?scales=S,S&log=SEQ    what changes, pushed as Server-Sent Events
//                                          (preview_events.cpp): "state" (the state
//                                          without clock, frame versions and controls)
//                                          when it changed, "controls" (the controls
//                                          that changed, and their ids in order when
//                                          those changed), "frame" (a window's changed box,
//                                          as N.rgba, base64) at the page's scale of
//                                          each window, "beat" (cycle and tick) each
//                                          second; nothing else while nothing changes
//   POST /api/control {"id","value"}       sets a control (panel_controls.h)
//   POST /api/click {"window","x","y"}     a click at a window pixel;
//        {"gauge","x","y"}                 or at a gauge pixel of "RadioAdf", "RadioTrans#2"
//   POST /api/hover {"window","x","y"}     the mouse over a window pixel: tooltip, cursor;
//        {}                                the mouse off the panel
//   POST /api/run {"running","rate","step","reset"}   any of: run or pause, cycles per
//                                          second, cycles to run now, a fresh session
//   (the state's "inputs" lists the devices of --input: name, kind, where,
//   state, text and the last control moved)
//   POST /api/flightgear {"connected"}    connects to FlightGear or disconnects (with
//                                          --flightgear; the state's "flightgear" shows it)
//        {"switchOn": true}                switches the aircraft's avionics on in FlightGear
//                                          (the state's "switchOn" names the switches)
//   POST /api/scenario {"name","text"}     plays a scenario on a fresh session, its
//        {"builtin": true}                 state lines before its first cycle set before
//                                          the panel is placed; or the embedded default
//   GET  /api/inspect?gauge=LABEL          a placed gauge's elements, live (inspector.h)
//   GET  /api/watch                        every host, A: and named variable, calculator calls
//   GET  /api/spots?window=N               the click spots of window N that take the wheel,
//                                          in window pixels (preview_spots.cpp)
//   Layout edits (preview_layout.cpp, panel_editor.h), a gauge line by its
//   section and key ("Window00", "gauge03"):
//   GET  /api/layout                       the gauge lines as edited, the changes, undo state
//   GET  /api/panel.cfg                    the panel file as it would be saved
//   POST /api/layout/move {"window","key","x","y","width","height"}   any of the four,
//        {"moves": [{...}, ...]}           or several lines as one edit; the click
//                                          spots of a moved gauge go with it (click_spots.h)
//   POST /api/layout/add {"window","gauge","x","y"}   a gauge of the module, its own size
//   POST /api/layout/remove {"window","key"}, /api/layout/undo {}, /api/layout/redo {}
//   POST /api/layout/window {"window","width","height"}   a window's size_mm
//   POST /api/layout/screen {"window","x","y","width","height","position"}   where it
//                                          sits on the screen (preview_screen.h)
//   POST /api/layout/save {}               writes the panel file, at its own path only
//
// The files a session is made from (the module, the panel file, its folder
// and background bitmaps) are watched: when one has changed and stays so
// for a quarter of a second, the preview reads them again and replays the
// session so far on the new panel, so that its state survives; Reset reads
// them again too and starts afresh. What keeps the files as they are from
// being used is the state's "problem", shown on the page, and the session
// goes on as it was.
//
// A malformed request gets a 4xx answer with {"error": "..."} and changes
// nothing: 400 bad JSON, a value out of range or a line that does not
// parse; 403 a request whose Host is not the preview's own address (so a
// name rebound to this machine reaches nothing) or that comes from the page
// of another origin (its Origin; or, for the API and every POST, a
// Sec-Fetch-Site other than same-origin or none, or without an Origin a
// Referer of another origin); 404 an unknown path, window, gauge or control; 409 an
// input to a session stopped by a run error; 413 a window frame larger than
// MaxFramePixels at the scale asked.
//
// The preview's own addresses are 127.0.0.1, localhost and [::1] with the
// port it listens on, and the address it was told to listen on
// (listening()); until then it answers every request with 403.
#pragma once

#include "emulator/flightgear/bridge.h"
#include "emulator/inputs/input_devices.h"
#include "emulator/panel/panel_editor.h"
#include "emulator/render/module_resources.h"
#include "emulator/server/click_spots.h"
#include "emulator/server/frame_events.h"
#include "emulator/server/json.h"
#include "emulator/server/preview_session.h"
#include "emulator/server/state_events.h"
#include "emulator/support/expected.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

constexpr double DefaultCyclesPerSecond = 18; // the host's update rate
constexpr double MinCyclesPerSecond = 0.1;
constexpr double MaxCyclesPerSecond = 1000;
constexpr int64_t MaxStepCycles = 10000;
// The most pixels of one frame served, whatever the window and scale.
constexpr int64_t MaxFramePixels = int64_t{1} << 24;
// How often the cycle loop looks at the session's files.
constexpr std::chrono::milliseconds FileCheckInterval{250};
// How often the input devices are read while the cycles are paused.
constexpr std::chrono::milliseconds PausedInputInterval{55};
// How often --record's file is brought up to date.
constexpr std::chrono::milliseconds RecordInterval{1000};
// How long the pictures of a window at a scale are kept once no page asks
// for its frames at that scale, nor holds an event stream at it: long
// enough for a page to reload without drawing everything twice.
constexpr std::chrono::seconds PictureGrace{10};

struct PreviewOptions {
  PanelSource panel;
  std::filesystem::path module;
  ModuleResources *resources = nullptr;
  double cyclesPerSecond = DefaultCyclesPerSecond;
  bool running = true;
  // FlightGear's values given before each cycle, Korvane's changes sent
  // back (bridge.h); none without --flightgear.
  std::unique_ptr<FlightGearBridge> flightgear;
  // The devices of --input (input_devices.h), read before each cycle; their
  // lines are the session's inputs, as clicks are.
  std::unique_ptr<InputDevices> inputs;
  // Where the session is kept as a scenario while it runs (--record): written
  // each second it changed, and when the preview stops, always as a regular
  // file (files.h: a pipe put in its place is refused, never waited on).
  std::optional<std::filesystem::path> record;
};

struct PreviewRequest {
  std::string method; // "GET", "POST"
  std::string path;   // decoded, without the query
  std::map<std::string, std::string> query;
  std::string body;
  std::string origin;    // the Origin header, empty when absent
  std::string host;      // the Host header
  std::string referer;   // the Referer header, empty when absent
  std::string fetchSite; // the Sec-Fetch-Site header a browser sends, empty when absent
  std::string cookie;    // the Cookie header
  std::string userAgent; // the User-Agent header
  std::string peer;      // the client's address
  bool loopback = true;  // whether it reached a loopback address of the preview: this machine
  bool tls = false;      // whether it came over TLS: its page's origin is https://
};

struct PreviewResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::shared_ptr<const Bytes> bytes; // a PNG, or an answer kept and shared, instead of body
  std::string disposition;            // Content-Disposition, when a download
  std::vector<std::pair<std::string, std::string>> headers; // any others: Set-Cookie, Location

  // The answer's text: its body, or its bytes.
  std::string_view text() const {
    return bytes ? std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size())
                 : std::string_view(body);
  }
};

// Where a page's event stream is: what it was last sent.
struct EventCursor {
  uint64_t session = UINT64_MAX;             // the session (resets) of what was sent
  uint64_t seen = UINT64_MAX;                // the change count of the last look
  std::shared_ptr<const bool> open;          // held while the stream is open
  std::shared_ptr<const EventSnapshot> sent; // the state and controls as last sent
  uint64_t logSeq = 0;                       // the last log line sent
  std::vector<uint64_t> versions;            // of the frames sent, by window
  std::vector<int> scales;                   // the page's scale of each window
  std::chrono::steady_clock::time_point beat{};
};

// What an event stream sends next, in order; the pieces of frames are
// shared by every stream that sends the same.
using EventPieces = std::vector<std::shared_ptr<const std::string>>;

// The most event streams open at once; more are refused with 503.
constexpr size_t MaxEventStreams = 16;
// A beat (the cycle and tick) is sent this often on every stream.
constexpr std::chrono::milliseconds EventBeatInterval{1000};

class Preview {
public:
  explicit Preview(PreviewOptions options);
  ~Preview();

  // Makes the first session.
  Expected<void, SessionError> start();

  // The address and port the server listens on: Host headers must name
  // one of the preview's addresses with this port. `names` are more names
  // for this machine (listen_address.h's ownNames), without the port.
  void listening(const std::string &address, int port, const std::vector<std::string> &names = {});

  // Refuses a request for another address, or from another site's page.
  std::optional<PreviewResponse> refusal(const PreviewRequest &request) const;

  PreviewResponse handle(const PreviewRequest &request);

  // Looks whether the session's files changed (cycleLoop does so every
  // FileCheckInterval) and reads them again once they have stayed the same
  // since the last look; whether it did.
  bool checkFiles();

  // Lets go of the pictures of every window at every scale that no page
  // asked a frame of, and no event stream looked at, within PictureGrace
  // before `now` (cycleLoop does so every FileCheckInterval): a window at
  // scale 4 holds some 100 MB of them.
  void letGoOfUnaskedPictures(std::chrono::steady_clock::time_point now);

  // Runs cycles at the set rate until stop(); while paused it sleeps.
  void cycleLoop();
  void stop();
  // Why --record's file could not be brought up to date when it was last
  // written (the file keeps what it had, and the session log says so);
  // nothing once a write succeeded, or without --record.
  std::optional<std::string> recordProblem();

  // The event stream of a page: its cursor, or the answer that refuses it
  // (as handle() refuses any request that is not the preview's own).
  Expected<EventCursor, PreviewResponse> openEvents(const PreviewRequest &request);
  // Waits up to `wait` for something the page shows to change, and gives
  // what the cursor's page has not been sent as Server-Sent Events text
  // (none when nothing is due, or when the preview stops). Its frames are
  // encoded after the session's lock is let go (frame_events.h).
  EventPieces nextEvents(EventCursor &cursor, std::chrono::milliseconds wait);

private:
  struct StateParts {
    bool clock = true, versions = true, controls = true, log = true;
    uint64_t logAfter = 0;
  };
  PreviewResponse state(const PreviewRequest &request);
  void writeState(JsonWriter &json, const StateParts &parts);
  // Something the page shows may have changed: every event stream looks.
  void changed();
  // After a cycle or a look at the files: the event streams that wait
  // look only when something they send changed (a frame, or the state
  // beyond the clock), not at each cycle that moved only the clock.
  void mayHaveChanged();
  // Brings shownVersions_ to the frames' versions now; whether any moved.
  bool noteShownVersions();
  // Brings snapshot_ to the session as it is now, the lock held.
  void refreshSnapshot();
  PreviewResponse window(const PreviewRequest &request);
  PreviewResponse frameBox(size_t window, int scale, uint64_t since);
  // A page or a stream wants the window's frames at `scale` (the lock held).
  void noteAsked(size_t window, int scale);
  void lookAtPictures(std::chrono::steady_clock::time_point now); // the lock held
  PreviewResponse control(const JsonValue &body);
  PreviewResponse click(const JsonValue &body);
  // The window a click or hover names: its number in the state's windows,
  // or its section's name ("Window00", compared without case).
  Expected<size_t, PreviewResponse> shownWindow(const JsonValue &body);
  PreviewResponse hover(const JsonValue &body);
  PreviewResponse run(const JsonValue &body);
  PreviewResponse scenario(const JsonValue &body);
  PreviewResponse flightgear(const JsonValue &body);
  // Before a cycle (the bridge polled without the lock, in cycleLoop) and
  // after an input: the values FlightGear gave as the session's inputs,
  // Korvane's changes sent, the bridge's log lines noted; a flight
  // FlightGear starts gets a fresh session.
  void exchangeWithFlightGear();
  // A fresh session whose gauges are placed on a flight's state: the
  // lines FlightGear's whole state gave.
  void startFlight(std::string_view state);
  // Places a prepared session's gauges, on FlightGear's state when it has a flight.
  void placeOnFlight(PreviewSession &next) const;
  // Before a cycle (and while paused): what the input devices did, as the
  // session's inputs; whether anything did or was said.
  bool readInputs();
  // Finds the click spots the input file names on the session's panel; the
  // problems, a line each, when some name none.
  std::optional<std::string> bindInputs();
  // Writes the recording to --record's file when it changed; the lock held.
  void writeRecord();
  PreviewResponse post(const PreviewRequest &request);
  Expected<std::unique_ptr<PreviewSession>, SessionError> freshSession() const;
  // A session made, with the panel as edited; the keys of its gauges. Its
  // host takes FlightGear's values anew, unless it was made from them.
  enum class SessionState { Own, FlightGears };
  void useSession(std::unique_ptr<PreviewSession> session, SessionState state = SessionState::Own);

  // ---- Layout edits (preview_layout.cpp) ----
  PreviewResponse inspect(const PreviewRequest &request);
  PreviewResponse watch();
  PreviewResponse spots(const PreviewRequest &request);
  PreviewResponse layout();
  std::string layoutText() const;
  PreviewResponse panelFile();
  PreviewResponse layoutEdit(std::string_view what, const JsonValue &body);
  // The moves of a move request ({"window", "key", "x", ...} or {"moves":
  // [...]}), with the click spots of each moved gauge taken along.
  Expected<std::vector<PanelEditor::Move>, PreviewResponse> moves(const JsonValue &body);
  // Each editor line's box and faceplate, when it is a placed gauge.
  std::vector<std::optional<Faceplate>>
  faceplates(const std::vector<PanelEditor::Gauge> &lines) const;
  // A window named in a request: by its section, or its number in the state's windows.
  Expected<std::string, PreviewResponse> windowMember(const JsonValue &body,
                                                      std::string_view name = "window");
  // ---- Copy, paste and moves to another window (preview_clipboard.cpp) ----
  // {"window", "lines": [{"text", "x", "y"}, ...]}: the lines pasted, their keys.
  Expected<std::vector<std::string>, PreviewResponse> pasteLines(const JsonValue &body);
  // {"to", "moves": [{"window", "key", "x", "y"}, ...]} or one move with
  // "to": the lines and their click spots moved there, their keys.
  Expected<std::vector<std::string>, PreviewResponse> transferLines(const JsonValue &body);
  // {"lines": [{"window", "key"}, ...]}: removed as one edit.
  Expected<void, PreviewResponse> removeLines(const JsonValue &body);
  // Brings the session to the edited layout: gauges moved in place, or a
  // fresh session when gauges were added or removed; an edit the panel
  // cannot place is undone, with the reason.
  Expected<void, std::string> relayout();
  PreviewResponse save();
  // The panel file holds the layout as edited (saved from the page, or
  // copied into the file by hand): it is the file read from now on.
  void layoutSaved();

  // ---- Files read again (preview_reload.cpp) ----
  struct FileStamp {
    std::filesystem::path path;
    bool exists = false;
    std::filesystem::file_time_type time;
    uintmax_t size = 0;
    bool operator==(const FileStamp &) const = default;
  };
  std::vector<FileStamp> stampFiles() const;
  bool lookAtFiles(); // checkFiles, the lock held
  // A fresh session from the files as they are now, the current one
  // replayed on it with `replay`; the reason when it cannot be made.
  Expected<void, std::string> reload(bool replay);

  bool ownHost(const std::string &host) const;
  // Whether what the browser says of a request's source (Sec-Fetch-Site,
  // and the Referer when there is no Origin) is the preview's own page, or
  // says nothing.
  static bool fromOwnPage(const PreviewRequest &request);

  PreviewOptions options_;
  std::vector<std::string> hosts_; // the Host headers accepted, lower case; set before serving
  std::mutex encoding_;            // one frame copied and encoded at a time
  FrameEvents frameEvents_;        // the event streams' frames
  // The event streams' state and controls (state_events.h), guarded by
  // mutex_: the newest snapshot, as of change changeCount_ `snapshotChange_`
  // of session `snapshotSession_`, the one before it, the clock's members
  // then, and the events from the one before to the newest, once made.
  std::shared_ptr<const EventSnapshot> snapshot_, previousSnapshot_;
  uint64_t snapshotChange_ = UINT64_MAX, snapshotSession_ = UINT64_MAX;
  std::string snapshotClock_;
  std::shared_ptr<const std::string> snapshotStep_;
  // What wakes the event streams: a count raised by a change they may
  // send (changeCount_ is raised at every cycle besides), the frame
  // versions they were last woken for or sent, of session shownSession_,
  // and a token each open stream's cursor holds.
  uint64_t shownCount_ = 0;
  std::vector<uint64_t> shownVersions_;
  uint64_t shownSession_ = UINT64_MAX;
  std::shared_ptr<const bool> streamsOpen_ = std::make_shared<const bool>(true);
  // When each window's frames were last wanted at each scale, by window
  // and scale; none (the clock's zero) while its pictures are let go.
  std::vector<std::array<std::chrono::steady_clock::time_point, MaxFrameScale + 1>> asked_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable changes_; // event streams wait on it
  uint64_t changeCount_ = 0;
  std::unique_ptr<PreviewSession> session_;
  double cyclesPerSecond_;
  bool running_;
  bool stopping_ = false;
  uint64_t resets_ = 0; // sessions made after the first
  PanelEditor editor_;
  // The session's placed gauges by section and key, in layout().gauges()
  // order, and the gauge lines of the text it was made from.
  std::vector<std::pair<std::string, std::string>> placedKeys_;
  std::vector<GaugeLine> sessionLines_;
  std::shared_ptr<const Bytes> layoutAnswer_; // GET /api/layout as last built; none after a change
  // The edits not saved that the file changed on disk left behind: their
  // lines had changed there too.
  std::vector<PanelEditor::Change> notCarried_;
  std::vector<FileStamp> stamps_;            // of the session's files as it was made from them
  std::vector<FileStamp> changing_;          // as last seen, when not stamps_: waiting to settle
  std::optional<std::string> problem_;       // why the files as they are now cannot be used
  std::string recordWritten_;                // the recording as last written to --record's file
  std::optional<std::string> inputsProblem_; // click spots of --input the panel lacks
  uint64_t recordWrittenCycle_ = 0;          // the session's cycle when it was
  std::optional<std::string> recordProblem_;
};

} // namespace korvane
