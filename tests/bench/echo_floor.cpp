// The floor of the workspace_load benchmark: for each line read on standard input (a
// call id), re-read the layout file and write it back as an answer line. No JSON work.
//   qm-bench-echo FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool read_whole(const char* path, std::string& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool write_all(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(1, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: qm-bench-echo FILE\n", stderr);
    return 2;
  }
  std::string pending, file, answer;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) return 0;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
      const std::string id = pending.substr(start, nl - start);
      start = nl + 1;
      if (!read_whole(argv[1], file)) file = "null";
      answer = "{\"id\": " + id + ", \"ok\": true, \"value\": " + file + "}\n";
      if (!write_all(answer)) return 1;
    }
    pending.erase(0, start);
  }
}
