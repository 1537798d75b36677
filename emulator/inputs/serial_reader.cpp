// A board on a serial port (an Arduino's /dev/ttyACM0, a USB adapter's
// /dev/ttyUSB0) writing the line protocol of docs/inputs.md:
//
//   E3 +2      encoder 3 turned two detents clockwise (-1: one back)
//   B1 1       button 1 pressed (0: released)
//   A2 512     analogue input 2 at 512 of 0 to 1023
//   # text     a comment (a board's greeting), ignored
//
// Lines end in LF (CR LF too); the fields are separated by one or more
// blanks. A line of anything else, or longer than MaxSerialLineBytes, is
// refused and changes nothing.
#include "emulator/inputs/device_file.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

namespace korvane {
namespace {

// The detents one encoder line may carry: a board sends each as it comes.
constexpr int32_t MaxSerialDetents = 99;
constexpr int32_t MaxAnalogue = 1023;

speed_t speedOf(int baud) {
  switch (baud) {
  case 1200:
    return B1200;
  case 2400:
    return B2400;
  case 4800:
    return B4800;
  case 9600:
    return B9600;
  case 19200:
    return B19200;
  case 38400:
    return B38400;
  case 57600:
    return B57600;
  case 230400:
    return B230400;
  case 460800:
    return B460800;
  case 500000:
    return B500000;
  case 1000000:
    return B1000000;
  case 2000000:
    return B2000000;
  default:
    return B115200;
  }
}

class SerialReader final : public DeviceReader {
public:
  explicit SerialReader(const DeviceMapping &device) : path_(device.path), baud_(device.baud) {}

  std::optional<OpenProblem> open() override {
    line_.clear();
    overlong_ = false;
    if (auto problem = file_.open(path_, O_RDWR | O_NOCTTY, "dialout"))
      return problem;
    if (file_.isTerminal()) {
      termios mode{};
      if (tcgetattr(file_.fd(), &mode) == 0) {
        cfmakeraw(&mode);
        mode.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&mode, speedOf(baud_));
        cfsetospeed(&mode, speedOf(baud_));
        if (tcsetattr(file_.fd(), TCSANOW, &mode) != 0) {
          const std::string problem = std::strerror(errno);
          file_.close();
          return OpenProblem{false, "cannot set " + std::to_string(baud_) + " baud: " + problem};
        }
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> read(std::vector<RawInput> &out, InputClock::time_point now) override {
    uint8_t buffer[MaxReadBytes];
    const auto n = file_.readSome(buffer);
    if (!n)
      return n.error();
    for (size_t i = 0; i < *n; ++i) {
      const char c = static_cast<char>(buffer[i]);
      if (c == '\n') {
        if (overlong_)
          refuse("a line longer than " + std::to_string(MaxSerialLineBytes) + " bytes");
        else
          take(line_, out, now);
        line_.clear();
        overlong_ = false;
      } else if (line_.size() < MaxSerialLineBytes)
        line_ += c;
      else
        overlong_ = true;
    }
    return std::nullopt;
  }

  void close() override { file_.close(); }
  std::optional<std::string> gone() const override { return file_.gone(); }
  std::string what() const override {
    return file_.isTerminal() ? "serial port, " + std::to_string(baud_) + " baud" : "FIFO stand-in";
  }

private:
  void take(std::string_view line, std::vector<RawInput> &out, InputClock::time_point now) {
    std::string refusal;
    if (auto input = readSerialLine(line, now, refusal))
      out.push_back(*input);
    else if (!refusal.empty())
      refuse(std::move(refusal));
  }

  DeviceFile file_;
  std::string path_;
  int baud_;
  std::string line_;
  bool overlong_ = false;
};

} // namespace

std::optional<RawInput> readSerialLine(std::string_view line, InputClock::time_point now,
                                       std::string &refusal) {
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!line.empty() && blank(line.front()))
    line.remove_prefix(1);
  while (!line.empty() && blank(line.back()))
    line.remove_suffix(1);
  if (line.empty() || line.front() == '#')
    return std::nullopt;
  const auto refused = [&]() -> std::optional<RawInput> {
    refusal = "'" + printableText(line, 40) + "'";
    return std::nullopt;
  };
  const char letter = line.front();
  if (letter != 'E' && letter != 'B' && letter != 'A')
    return refused();
  size_t at = 1;
  uint32_t number = 0;
  const auto [numberEnd, numberError] =
      std::from_chars(line.data() + at, line.data() + line.size(), number);
  if (numberError != std::errc() || numberEnd == line.data() + at || number > 255)
    return refused();
  at = static_cast<size_t>(numberEnd - line.data());
  if (at == line.size() || !blank(line[at]))
    return refused();
  while (at < line.size() && blank(line[at]))
    ++at;
  std::string_view field = line.substr(at);
  const bool signedField = field.starts_with('+') || field.starts_with('-');
  const bool negative = field.starts_with('-');
  if (signedField)
    field.remove_prefix(1);
  int32_t value = 0;
  const auto [valueEnd, valueError] =
      std::from_chars(field.data(), field.data() + field.size(), value);
  if (valueError != std::errc() || valueEnd != field.data() + field.size() || field.empty() ||
      field.front() == '-')
    return refused();
  if (negative)
    value = -value;
  const bool sound = letter == 'E' ? signedField && value != 0 && value >= -MaxSerialDetents &&
                                         value <= MaxSerialDetents
                     : letter == 'B' ? !signedField && (value == 0 || value == 1)
                                     : !signedField && value <= MaxAnalogue;
  if (!sound)
    return refused();
  return RawInput{controlCode(static_cast<uint32_t>(letter), number), 0, value, now};
}

std::unique_ptr<DeviceReader> makeSerialReader(const DeviceMapping &device) {
  return std::make_unique<SerialReader>(device);
}

} // namespace korvane
