// A MIDI controller: its raw device (/dev/snd/midiC1D0, or the stand-in, a
// FIFO or file of the same bytes), whose byte stream ALSA's own MIDI parser
// (snd_midi_event) turns into messages, running status included; or a port
// of the ALSA sequencer by name (port=), whose events come parsed.
//
// Control changes and notes become raw inputs: a control change's value
// as it came (the control's encoding decodes it, input_devices.cpp), a
// note on its velocity, a note off 0. Other messages (clock, pitch bend,
// system exclusive) change nothing.
#include "emulator/inputs/device_file.h"
#include "emulator/support/no_case.h"

#include <alsa/asoundlib.h>

#include <fcntl.h>

#include <algorithm>

namespace korvane {
namespace {

bool containsNoCase(std::string_view text, std::string_view part) {
  for (size_t at = 0; at + part.size() <= text.size(); ++at)
    if (equalNoCase(text.substr(at, part.size()), part))
      return true;
  return false;
}

void takeEvent(const snd_seq_event_t &event, std::vector<RawInput> &out,
               InputClock::time_point now) {
  switch (event.type) {
  case SND_SEQ_EVENT_CONTROLLER:
    if (event.data.control.param <= 127)
      out.push_back({controlCode(0xB0, event.data.control.param),
                     static_cast<int>(event.data.control.channel) + 1,
                     std::clamp<int32_t>(event.data.control.value, 0, 127), now});
    break;
  case SND_SEQ_EVENT_NOTEON:
  case SND_SEQ_EVENT_NOTEOFF:
    out.push_back(
        {controlCode(0x90, event.data.note.note & 0x7F),
         static_cast<int>(event.data.note.channel) + 1,
         event.type == SND_SEQ_EVENT_NOTEON ? int32_t{event.data.note.velocity} & 0x7F : 0, now});
    break;
  default:
    break;
  }
}

// Raw MIDI bytes from the device node or a stand-in.
class RawMidiReader final : public DeviceReader {
public:
  explicit RawMidiReader(const DeviceMapping &device) : path_(device.path) {
    snd_midi_event_new(16, &parser_);
  }
  ~RawMidiReader() override {
    if (parser_)
      snd_midi_event_free(parser_);
  }

  std::optional<OpenProblem> open() override {
    if (!parser_)
      return OpenProblem{false, "ALSA's MIDI parser could not be made"};
    snd_midi_event_reset_encode(parser_);
    return file_.open(path_, O_RDONLY, "audio");
  }

  std::optional<std::string> read(std::vector<RawInput> &out, InputClock::time_point now) override {
    uint8_t buffer[MaxReadBytes];
    const auto n = file_.readSome(buffer);
    if (!n)
      return n.error();
    for (size_t i = 0; i < *n; ++i) {
      snd_seq_event_t event{};
      if (snd_midi_event_encode_byte(parser_, buffer[i], &event) == 1)
        takeEvent(event, out, now);
    }
    return std::nullopt;
  }

  void close() override { file_.close(); }
  std::optional<std::string> gone() const override { return file_.gone(); }
  std::string what() const override {
    return file_.isCharacterDevice() ? "raw MIDI device" : "stand-in of raw MIDI bytes";
  }

private:
  DeviceFile file_;
  std::string path_;
  snd_midi_event_t *parser_ = nullptr;
};

// ALSA's library prints its own errors on standard error (a missing
// /dev/snd/seq at every try): the reader says what went wrong itself.
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

// A port of the ALSA sequencer, found by (part of) its name.
class SequencerReader final : public DeviceReader {
public:
  explicit SequencerReader(const DeviceMapping &device) : port_(device.port) {
    snd_lib_error_set_handler(quietAlsa);
  }
  ~SequencerReader() override { close(); }

  std::optional<OpenProblem> open() override {
    close();
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
      seq_ = nullptr;
      return OpenProblem{true, "the ALSA sequencer is not there (no sound driver, or no "
                               "/dev/snd/seq: join the group 'audio' if it is)"};
    }
    snd_seq_set_client_name(seq_, "korvane-panel");
    own_ = snd_seq_create_simple_port(seq_, "inputs",
                                      SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                      SND_SEQ_PORT_TYPE_APPLICATION);
    snd_seq_client_info_t *client;
    snd_seq_port_info_t *port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
      snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
      snd_seq_port_info_set_port(port, -1);
      while (snd_seq_query_next_port(seq_, port) >= 0) {
        const unsigned caps = snd_seq_port_info_get_capability(port);
        if ((caps & SND_SEQ_PORT_CAP_READ) == 0 || (caps & SND_SEQ_PORT_CAP_SUBS_READ) == 0)
          continue;
        const std::string name = std::string(snd_seq_client_info_get_name(client)) + ": " +
                                 snd_seq_port_info_get_name(port);
        if (!containsNoCase(name, port_))
          continue;
        client_ = snd_seq_port_info_get_client(port);
        number_ = snd_seq_port_info_get_port(port);
        if (snd_seq_connect_from(seq_, own_, client_, number_) < 0)
          break;
        found_ = name;
        return std::nullopt;
      }
    }
    close();
    return OpenProblem{true, "no MIDI port named like '" + printableText(port_, 40) + "'"};
  }

  std::optional<std::string> read(std::vector<RawInput> &out, InputClock::time_point now) override {
    for (size_t n = 0; n < MaxReadBytes / 4; ++n) {
      snd_seq_event_t *event = nullptr;
      const int rc = snd_seq_event_input(seq_, &event);
      if (rc == -EAGAIN)
        return std::nullopt;
      if (rc == -ENOSPC) {
        refuse("the sequencer's queue overran");
        continue;
      }
      if (rc < 0)
        return std::string(snd_strerror(rc));
      if (event)
        takeEvent(*event, out, now);
    }
    return std::nullopt;
  }

  void close() override {
    if (seq_)
      snd_seq_close(seq_);
    seq_ = nullptr;
  }
  std::optional<std::string> gone() const override {
    snd_seq_port_info_t *port;
    snd_seq_port_info_alloca(&port);
    if (seq_ && snd_seq_get_any_port_info(seq_, client_, number_, port) == 0)
      return std::nullopt;
    return "the port is gone";
  }
  std::string what() const override { return "MIDI port '" + printableText(found_, 60) + "'"; }

private:
  std::string port_, found_;
  snd_seq_t *seq_ = nullptr;
  int own_ = 0, client_ = 0, number_ = 0;
};

} // namespace

std::unique_ptr<DeviceReader> makeMidiReader(const DeviceMapping &device) {
  if (!device.port.empty())
    return std::make_unique<SequencerReader>(device);
  return std::make_unique<RawMidiReader>(device);
}

} // namespace korvane
