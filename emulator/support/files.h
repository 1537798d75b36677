// The files korvane-panel reads and writes, checked.
//
// Inputs (scenarios, panels) are read whole, up to a limit: a directory, a
// device that never ends or a file larger than the limit is an error with
// its reason, not an empty text or an exhausted memory, and no more than
// the limit and one byte is ever read. An input that must be a regular file
// (a panel) is refused as what it is when it is a pipe or a device, before
// it is opened, so that nothing waits on it.
//
//   auto text = readInputFile("t.scenario");
//   if (!text) fail(text.error());   // "t.scenario: is a directory"
//
// Outputs (pictures, traces, a saved panel) go to the file a path names
// after its links, so that a link stays a link. They are written to a
// temporary file beside that file, created exclusively under a name no one
// can guess (never through a link planted for it), with the mode of the
// file it replaces (or, new, 0666 less the umask), and renamed over it once
// every byte is written, so that a failed write never replaces a good file.
// Two kinds of file cannot be replaced and are written in place: one that
// is no regular file (/dev/null, a pipe) and one with more than one hard
// link, whose other names would keep the old text. An output that must be
// a regular file (OutputKind::RegularFile: a recording, written again while
// the preview runs) is refused as what it is when it is a pipe, a device
// or a socket, and opened in place without waiting, so that nothing ever
// waits on a reader. A folder that does not exist is said to be missing.
// A write error is reported, never ignored:
//
//   auto out = OutputFile::create("trace.jsonl");
//   if (!out) fail(out.error());
//   out->write(bytes);              // errors are kept until commit
//   if (auto done = out->commit(); !done) fail(done.error());   // "trace.jsonl: No space left on
//   device"
//
// An OutputFile that is not committed removes its temporary file.
#pragma once

#include "emulator/support/expected.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// The largest scenario or panel file read, in bytes.
constexpr uint64_t MaxInputFileBytes = 16 << 20;
// The largest module file read for its resources, in bytes.
constexpr uint64_t MaxModuleFileBytes = 256 << 20;

// What an input may be: any file, pipe or device that can be read (a
// scenario from /dev/stdin), or only a regular file (a panel, which the
// preview reads again while it serves and must never wait on).
enum class InputKind { Readable, RegularFile };

Expected<std::string, std::string> readInputFile(const std::filesystem::path &path,
                                                 uint64_t limit = MaxInputFileBytes,
                                                 InputKind kind = InputKind::Readable);

// The file a path names after its links, followed one by one (a link's
// relative target is read from the link's folder); the path itself when it
// is no link, or names nothing yet. An error for a loop of links.
Expected<std::filesystem::path, std::string> followLinks(const std::filesystem::path &path);

// Why a path whose status is `status`, read with `error`, is no regular
// file: "no such file", "is a directory, not a file", "is a named pipe
// (FIFO), not a file", ..., or the system's reason the status could not be
// read ("Too many levels of symbolic links").
std::string notAFile(const std::filesystem::file_status &status, const std::error_code &error);

// Whether both paths name one existing file (after links).
bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b);

// What an output may be: any file (a trace to /dev/null or to a pipe), or
// only a regular file, new or replaced; or a regular file that is its
// owner's alone (the paired devices), created with mode 0600 when new.
enum class OutputKind { Any, RegularFile, PrivateFile };

class OutputFile {
public:
  static Expected<OutputFile, std::string> create(const std::filesystem::path &path,
                                                  OutputKind kind = OutputKind::Any);
  OutputFile(OutputFile &&other) noexcept;
  OutputFile &operator=(OutputFile &&) = delete;
  ~OutputFile();

  void write(std::span<const uint8_t> bytes);
  void write(std::string_view text);
  // Flushes, closes and puts the file in place; the first error, if any.
  Expected<void, std::string> commit();

private:
  OutputFile(std::filesystem::path path, std::filesystem::path target,
             std::filesystem::path temporary, std::FILE *file);
  std::filesystem::path path_;      // as given, for messages
  std::filesystem::path target_;    // the file written, links followed
  std::filesystem::path temporary_; // empty: written in place
  std::FILE *file_;
  int error_ = 0; // errno of the first failed write
};

// The whole of a file, written as OutputFile writes.
Expected<void, std::string> writeOutputFile(const std::filesystem::path &path,
                                            std::span<const uint8_t> bytes,
                                            OutputKind kind = OutputKind::Any);

} // namespace korvane
