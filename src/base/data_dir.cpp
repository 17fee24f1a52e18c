#include "data_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "utf8.h"

namespace qm {
namespace {

const char* env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0' || !valid_utf8(v)) return nullptr;
  return v;
}

}  // namespace

std::filesystem::path client_data_dir() {
  if (const char* appdata = env_text("APPDATA")) return std::filesystem::path(appdata) / kAppIdentifier;
  if (const char* xdg = env_text("XDG_DATA_HOME")) return std::filesystem::path(xdg) / kAppIdentifier;
  if (const char* home = env_text("HOME")) return std::filesystem::path(home) / ".local" / "share" / kAppIdentifier;
  return std::filesystem::path(".") / kAppIdentifier;
}

std::string os_error_text(int code) {
  char buf[256];
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

Status create_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(os_error_text(ec.value()));
  // A folder that was there before, made by hand or by an older version, may be open to
  // others; the files in it are the user's alone, so the folder is too.
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 07777) != 0700) ::chmod(dir.c_str(), 0700);
  return {};
}

namespace {

// ".{name}.{number}.tmp"
bool is_temp_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(".tmp")) return false;
  name.remove_suffix(4);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < 2 || dot + 1 == name.size()) return false;
  for (const char c : name.substr(dot + 1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Creates and locks a fresh temporary file; -1 with errno set on failure.
int open_locked_temp(const std::filesystem::path& path, std::filesystem::path& tmp) {
  std::random_device rd;
  for (int attempt = 0; attempt < 3; ++attempt) {
    tmp = path.parent_path() / ("." + path.filename().string() + "." + std::to_string(rd()) + ".tmp");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // A sweep may have taken the file between its creation and the lock: then start over.
    const bool locked = ::flock(fd, LOCK_EX) == 0;
    struct stat held {
    }, named{};
    const bool ours =
        ::fstat(fd, &held) == 0 && ::stat(tmp.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev;
    if (locked && ours) return fd;
    if (ours) ::unlink(tmp.c_str());
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

void remove_stale_temp_files(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    std::error_code type_ec;
    if (!is_temp_name(name) || it->is_symlink(type_ec) || !it->is_regular_file(type_ec)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    // A writer holds its lock until the rename; a free lock means nobody will finish it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
    ::close(fd);
  }
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path tmp;
  const int fd = open_locked_temp(path, tmp);
  if (fd < 0) return fail(os_error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(os_error_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  // Renamed while still open, so the lock lasts as long as the temporary name does.
  if (::fsync(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    ::close(fd);
    return fail(os_error_text(err));
  }
  if (::close(fd) != 0) return fail(os_error_text(errno));
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(os_error_text(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace qm
