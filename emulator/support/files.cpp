#include "emulator/support/files.h"
#include "emulator/support/shown_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

namespace korvane {

namespace {

// A path as typed, its separators made one (shown_path.h).
std::string shown(const std::filesystem::path &path) {
  return PathStyle::of(path.string()).show(path);
}

// Links followed before a path is taken for a loop, as the system counts.
constexpr int MaxLinks = 40;
// Names tried for a temporary file before giving up.
constexpr int TemporaryAttempts = 100;

// A name beside `target` that no one can guess: NAME.korvane-XXXXXXXXXXXXXXXX.tmp,
// 64 bits from the system's random source.
std::filesystem::path temporaryName(const std::filesystem::path &target) {
  std::random_device device;
  static constexpr char Hex[] = "0123456789abcdef";
  std::string suffix = ".korvane-";
  for (uint64_t bits = (uint64_t{device()} << 32) ^ device(); suffix.size() < 9 + 16; bits >>= 4)
    suffix.push_back(Hex[bits & 15]);
  std::filesystem::path temporary = target;
  temporary += suffix + ".tmp";
  return temporary;
}

// Creates `path` for writing, failing when anything (a link included) is
// there already; `mode` as open() takes it. -1 with errno on failure.
int createExclusive(const std::filesystem::path &path, int mode) {
#if defined(_WIN32)
  int fd = -1;
  const errno_t failed = _wsopen_s(&fd, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                                   _SH_DENYNO, _S_IREAD | _S_IWRITE);
  (void)mode;
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  return fd;
#else
  return ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC,
                static_cast<mode_t>(mode));
#endif
}

// A file that is there already, opened to be written over in place; for
// a RegularFile, only while it is one, never waiting for a pipe's reader.
// Null with errno on failure (EINVAL: no regular file).
std::FILE *openInPlace(const std::filesystem::path &path, OutputKind kind) {
#if defined(_WIN32)
  (void)kind;
  return _wfopen(path.c_str(), L"wb");
#else
  if (kind == OutputKind::Any)
    return std::fopen(path.c_str(), "wb");
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat opened {};
  const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
  if (!regular || ::ftruncate(fd, 0) != 0) {
    const int error = regular ? errno : EINVAL;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  return ::fdopen(fd, "wb");
#endif
}

void closeFile(int fd) {
#if defined(_WIN32)
  _close(fd);
#else
  ::close(fd);
#endif
}

std::FILE *streamOf(int fd) {
#if defined(_WIN32)
  return _fdopen(fd, "wb");
#else
  return ::fdopen(fd, "wb");
#endif
}

// The text of a file or device, read up to `limit` and one byte more.
Expected<std::string, std::string> readUpTo(const std::filesystem::path &path, uint64_t limit,
                                            InputKind kind) {
  const auto tooLong = [&] {
    return Unexpected(shown(path) + ": longer than " + std::to_string(limit) +
                      " bytes, the most korvane-panel reads");
  };
  std::string text;
  char piece[1 << 16];
#if defined(_WIN32)
  (void)kind;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Unexpected(shown(path) + ": cannot read the file");
  while (in && text.size() <= limit) {
    in.read(piece, static_cast<std::streamsize>(
                       std::min<uint64_t>(sizeof piece, limit + 1 - text.size())));
    text.append(piece, static_cast<size_t>(in.gcount()));
  }
  if (in.bad())
    return Unexpected(shown(path) + ": cannot read the file");
#else
  // Not blocking on the open: a file that became a pipe since it was
  // looked at is refused below instead of waited on.
  const int flags = kind == InputKind::RegularFile ? O_NONBLOCK : 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0)
    return Unexpected(shown(path) + ": cannot read the file: " + std::strerror(errno));
  struct stat opened {};
  if (kind == InputKind::RegularFile && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
    closeFile(fd);
    return Unexpected(shown(path) + ": is no regular file");
  }
  while (text.size() <= limit) {
    const ssize_t got =
        ::read(fd, piece, std::min<uint64_t>(sizeof piece, limit + 1 - text.size()));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      const int error = errno;
      closeFile(fd);
      return Unexpected(shown(path) + ": cannot read the file: " + std::strerror(error));
    }
    if (got == 0)
      break;
    text.append(piece, static_cast<size_t>(got));
  }
  closeFile(fd);
#endif
  if (text.size() > limit)
    return tooLong();
  return text;
}

} // namespace

Expected<std::string, std::string> readInputFile(const std::filesystem::path &path,
                                                 uint64_t limit, InputKind kind) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status) || std::filesystem::is_directory(status) ||
      (kind == InputKind::RegularFile && !std::filesystem::is_regular_file(status)))
    return Unexpected(shown(path) + ": " + notAFile(status, error));
  return readUpTo(path, limit, kind);
}

Expected<std::filesystem::path, std::string> followLinks(const std::filesystem::path &path) {
  std::filesystem::path at = path;
  for (int links = 0; links <= MaxLinks; ++links) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error)))
      return at;
    const std::filesystem::path target = std::filesystem::read_symlink(at, error);
    if (error)
      return Unexpected(shown(path) + ": cannot read the link: " + error.message());
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return Unexpected(shown(path) + ": too many levels of links");
}

std::string notAFile(const std::filesystem::file_status &status, const std::error_code &error) {
  using std::filesystem::file_type;
  switch (status.type()) {
  case file_type::directory:
    return "is a directory, not a file";
  case file_type::fifo:
    return "is a named pipe (FIFO), not a file";
  case file_type::socket:
    return "is a socket, not a file";
  case file_type::character:
  case file_type::block:
    return "is a device, not a file";
  case file_type::not_found:
    return "no such file";
  default:
    break;
  }
  return error ? error.message() : "is no regular file";
}

bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

Expected<OutputFile, std::string> OutputFile::create(const std::filesystem::path &path,
                                                     OutputKind kind) {
  if (path.empty())
    return Unexpected(std::string("an output file needs a name"));
  auto target = followLinks(path);
  if (!target)
    return Unexpected(target.error());
  std::error_code error;
  const auto status = std::filesystem::status(*target, error);
  if (std::filesystem::is_directory(status))
    return Unexpected(shown(path) + ": is a directory, not a file");
  const bool exists = std::filesystem::exists(status);
  if (kind != OutputKind::Any && exists && !std::filesystem::is_regular_file(status))
    return Unexpected(shown(path) + ": " + notAFile(status, error));
  // A device or pipe cannot be replaced, and a file of several hard links
  // replaced would be a file of one name: both are written in place.
  if (exists && (!std::filesystem::is_regular_file(status) ||
                 std::filesystem::hard_link_count(*target, error) > 1)) {
    std::FILE *file = openInPlace(*target, kind);
    if (!file && errno == EINVAL && kind != OutputKind::Any)
      return Unexpected(shown(path) + ": is no regular file");
    if (!file)
      return Unexpected(shown(path) + ": cannot write the file: " + std::strerror(errno));
    return OutputFile(path, *target, {}, file);
  }
  // Private until it has the mode of the file it replaces.
  const int mode = exists || kind == OutputKind::PrivateFile ? 0600 : 0666;
  for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
    const std::filesystem::path temporary = temporaryName(*target);
    const int fd = createExclusive(temporary, mode);
    if (fd < 0 && errno == EEXIST)
      continue;
    if (fd < 0 && errno == ENOENT)
      return Unexpected(shown(path) + ": cannot write the file: no folder " +
                        shown(target->parent_path().empty() ? "." : target->parent_path()));
    if (fd < 0)
      return Unexpected(shown(path) + ": cannot write the file: " + std::strerror(errno));
#if !defined(_WIN32)
    struct stat kept {};
    if (exists && ::stat(target->c_str(), &kept) == 0)
      ::fchmod(fd, kept.st_mode & 07777);
#endif
    std::FILE *file = streamOf(fd);
    if (!file) {
      const int failed = errno;
      closeFile(fd);
      std::filesystem::remove(temporary, error);
      return Unexpected(shown(path) + ": cannot write the file: " + std::strerror(failed));
    }
    return OutputFile(path, *target, temporary, file);
  }
  return Unexpected(shown(path) + ": cannot write the file: no free temporary name beside it");
}

OutputFile::OutputFile(std::filesystem::path path, std::filesystem::path target,
                       std::filesystem::path temporary, std::FILE *file)
    : path_(std::move(path)), target_(std::move(target)), temporary_(std::move(temporary)),
      file_(file) {}

OutputFile::OutputFile(OutputFile &&other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)), file_(std::exchange(other.file_, nullptr)),
      error_(other.error_) {}

OutputFile::~OutputFile() {
  if (!file_)
    return;
  std::fclose(file_);
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void OutputFile::write(std::span<const uint8_t> bytes) {
  if (error_ != 0 || bytes.empty())
    return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    error_ = errno != 0 ? errno : EIO;
}

void OutputFile::write(std::string_view text) {
  write(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

Expected<void, std::string> OutputFile::commit() {
  if (error_ == 0 && std::fflush(file_) != 0)
    error_ = errno != 0 ? errno : EIO;
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (error_ == 0 && closed != 0)
    error_ = errno != 0 ? errno : EIO;
  std::error_code ignored;
  if (error_ != 0) {
    if (!temporary_.empty())
      std::filesystem::remove(temporary_, ignored);
    return Unexpected(shown(path_) + ": cannot write the file: " + std::strerror(error_));
  }
  if (temporary_.empty())
    return {};
  std::error_code error;
  std::filesystem::rename(temporary_, target_, error);
  if (error) {
    std::filesystem::remove(temporary_, ignored);
    return Unexpected(shown(path_) + ": cannot write the file: " + error.message());
  }
  return {};
}

Expected<void, std::string> writeOutputFile(const std::filesystem::path &path,
                                            std::span<const uint8_t> bytes, OutputKind kind) {
  auto file = OutputFile::create(path, kind);
  if (!file)
    return Unexpected(file.error());
  file->write(bytes);
  return file->commit();
}

} // namespace korvane
