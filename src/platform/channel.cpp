// Buffered channels over descriptors of the file-name layer. Every
// channel is a stdio stream whose reads, writes and close go through the
// layer, so that a test disk sees them too; text-mode input drops the CR
// of each CR LF, also when the pair is split across two reads.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "base/error.h"
#include "platform/case_ins.h"
#include "platform/text_mode.h"

namespace kemlu::platform {

std::string text_mode_input(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) out += bytes[i];
  return out;
}

namespace {

struct Cookie {
  int fd;
  bool text;
  // Raw bytes read ahead for text-mode input; a CR at the end of a read
  // waits here until the next byte shows whether it starts a CR LF.
  char raw[8192];
  size_t pos = 0, len = 0;
  bool eof = false;
};

ssize_t binary_read(Cookie& c, char* out, size_t size) { return read(c.fd, out, size); }

ssize_t text_read(Cookie& c, char* out, size_t size) {
  size_t n = 0;
  while (n < size) {
    if (c.pos == c.len || (c.raw[c.pos] == '\r' && c.pos + 1 == c.len && !c.eof)) {
      if (c.eof) break;
      if (n > 0) break;  // hand over what we have before blocking again
      size_t keep = c.len - c.pos;  // at most the waiting CR
      std::memmove(c.raw, c.raw + c.pos, keep);
      c.pos = 0;
      c.len = keep;
      long got = read(c.fd, c.raw + keep, sizeof c.raw - keep);
      if (got < 0) return -1;
      if (got == 0) c.eof = true;
      c.len += static_cast<size_t>(got);
      continue;
    }
    char ch = c.raw[c.pos++];
    if (ch == '\r' && c.pos < c.len && c.raw[c.pos] == '\n') continue;
    out[n++] = ch;
  }
  return static_cast<ssize_t>(n);
}

ssize_t cookie_read(void* p, char* out, size_t size) {
  auto& c = *static_cast<Cookie*>(p);
  return c.text ? text_read(c, out, size) : binary_read(c, out, size);
}

ssize_t cookie_write(void* p, const char* buf, size_t size) {
  auto& c = *static_cast<Cookie*>(p);
  size_t done = 0;
  while (done < size) {
    long n = write(c.fd, buf + done, size - done);
    if (n <= 0) return done ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int cookie_seek(void* p, off64_t* offset, int whence) {
  auto& c = *static_cast<Cookie*>(p);
  if (c.text) {
    errno = ESPIPE;
    return -1;
  }
  off64_t r = ::lseek64(c.fd, *offset, whence);
  if (r < 0) return -1;
  *offset = r;
  return 0;
}

int cookie_close(void* p) {
  auto* c = static_cast<Cookie*>(p);
  close(c->fd);
  delete c;
  return 0;
}

}  // namespace

std::FILE* channel_of_descriptor(int fd, Channel how, Translation t) {
  auto* c = new Cookie{fd, how == Channel::READ && t == Translation::TEXT, {}};
  cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
  const char* m = how == Channel::READ ? "r" : how == Channel::WRITE ? "w" : "a";
  std::FILE* f = ::fopencookie(c, m, io);
  if (!f) {
    int err = errno;
    close(fd);
    delete c;
    throw Sys_error(std::strerror(err));
  }
  return f;
}

std::FILE* open_channel(const std::string& name, Channel how, Translation t) {
  int flags = how == Channel::READ    ? O_RDONLY
              : how == Channel::WRITE ? O_WRONLY | O_CREAT | O_TRUNC
                                      : O_WRONLY | O_CREAT | O_APPEND;
  return channel_of_descriptor(open(name, flags, 0666), how, t);
}

}  // namespace kemlu::platform
