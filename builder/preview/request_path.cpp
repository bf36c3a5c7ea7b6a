#include "builder/preview/request_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace builder::preview {
namespace {

// Directories on the way are opened only as directories and never through a
// link; the file itself without following a link, without blocking (a FIFO
// placed in the folder must not stall the server) and without becoming a
// controlling terminal.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

struct Descriptor {
  Descriptor() = default;
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    return *this;
  }
  int fd = -1;
};

// Set once openat2 turned out to be missing (an older kernel, or a sandbox
// that filters the call), so the walk is taken from then on.
std::atomic<bool> noOpenat2{false};

// The file at `relative` under `rootFd`, resolved by the kernel with no
// symbolic link and no step above the root allowed: its descriptor, or -1
// when there is no such file to serve; nullopt when the kernel cannot do
// this and the walk must.
std::optional<int> openBeneath(int rootFd, const std::string& relative) {
  if (noOpenat2.load(std::memory_order_relaxed)) return std::nullopt;
  open_how how{};
  how.flags = std::uint64_t(kFileFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const long fd = ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return int(fd);
    if (errno == ENOSYS || errno == EPERM) {
      noOpenat2.store(true, std::memory_order_relaxed);
      return std::nullopt;
    }
    // A rename elsewhere on the system can make the kernel ask for a retry.
    if (errno != EAGAIN && errno != EINTR) break;
  }
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out += raw[i];
      continue;
    }
    if (i + 2 >= raw.size()) return std::nullopt;
    const int hi = hexValue(raw[i + 1]);
    const int lo = hexValue(raw[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool isPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A separator that arrived encoded would make one name into two steps.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

std::optional<std::vector<std::string>> splitRequestPath(std::string_view encodedPath) {
  if (encodedPath.empty() || encodedPath.front() != '/') return std::nullopt;
  std::vector<std::string> names;
  std::size_t start = 1;
  while (true) {
    const std::size_t slash = encodedPath.find('/', start);
    const std::string_view raw =
        encodedPath.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                  : slash - start);
    auto name = percentDecode(raw);
    if (!name || !isPlainName(*name)) return std::nullopt;
    names.push_back(std::move(*name));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return names;
}

ServedFile::~ServedFile() {
  if (fd_ >= 0) ::close(fd_);
}

ServedFile::ServedFile(ServedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), stamp_(std::exchange(other.stamp_, {})) {}

ServedFile& ServedFile::operator=(ServedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    stamp_ = std::exchange(other.stamp_, {});
  }
  return *this;
}

ServedFile openServedFile(const std::filesystem::path& root, const std::vector<std::string>& names,
                          Resolution resolution) {
  if (names.empty()) return {};
  for (const std::string& name : names) {
    if (!isPlainName(name)) return {};
  }
  const Descriptor rootFd(::open(root.c_str(), kDirectoryFlags));
  if (rootFd.fd < 0) return {};

  Descriptor file;
  bool walk = resolution == Resolution::Walk;
  if (!walk) {
    std::string relative;
    for (const std::string& name : names) {
      if (!relative.empty()) relative += '/';
      relative += name;
    }
    const std::optional<int> opened = openBeneath(rootFd.fd, relative);
    if (opened) {
      file.fd = *opened;
    } else {
      walk = true;
    }
  }
  if (walk) {
    Descriptor at;
    int from = rootFd.fd;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      Descriptor next(::openat(from, names[i].c_str(), kDirectoryFlags));
      if (next.fd < 0) return {};
      at = std::move(next);
      from = at.fd;
    }
    file.fd = ::openat(from, names.back().c_str(), kFileFlags);
  }
  if (file.fd < 0) return {};

  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return {};
  const FileStamp stamp{std::uint64_t(info.st_size), std::uint64_t(info.st_ino),
                        std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
  return ServedFile(std::exchange(file.fd, -1), stamp);
}

std::optional<std::string> readServedFile(const ServedFile& file) {
  if (!file) return std::nullopt;
  if (file.size() > std::string().max_size()) return std::nullopt;
  std::string bytes(std::size_t(file.size()), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(file.descriptor(), bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += std::size_t(n);
  }
  return bytes;
}

}  // namespace builder::preview
