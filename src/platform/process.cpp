// Child processes over posix_spawn, waitpid and poll.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/error.h"
#include "platform/case_ins.h"

namespace kemlu::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Argument and environment vectors in the form exec wants.
std::vector<char*> c_vector(const std::vector<std::string>& texts) {
  // The pointers lead into the strings of texts, so texts must outlive the result and stay
  // unchanged until the spawn call returns. The closing null marks the end: "sh", "-c", "ls" give
  // four entries.
  std::vector<char*> v;
  v.reserve(texts.size() + 1);
  for (const auto& t : texts) v.push_back(const_cast<char*>(t.c_str()));
  v.push_back(nullptr);
  return v;
}

// Spawn attributes that give a child default handling of the signals a
// parent may have set aside.
struct Spawn_attributes {
  posix_spawnattr_t attr;
  // Ignored signals stay ignored across exec, so the three are reset by name. With own_session the
  // child leads a new session and process group whose number is its pid, which kill_child relies
  // on.
  explicit Spawn_attributes(bool own_session) {
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (own_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, flags);
  }
  ~Spawn_attributes() { posix_spawnattr_destroy(&attr); }
};

// Ties the actions to a scope, so they are released on every way out, including the throw in
// start_shell_reading.
struct File_actions {
  posix_spawn_file_actions_t actions;
  File_actions() { posix_spawn_file_actions_init(&actions); }
  ~File_actions() { posix_spawn_file_actions_destroy(&actions); }
};

// Rounds down to whole milliseconds, so 0.6 ms left gives 0. Past deadlines also give 0, since
// poll would take a negative timeout as waiting without end.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) sys_error("pipe");
  return Pipe{fds[0], fds[1]};
}

// Takes the descriptor by reference and sets it to -1, so a second call does nothing and cannot
// close a number that has been reused since.
void close_descriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Exit code 3 gives 3, and an end by SIGKILL (9) gives 128 + 9 = 137.
int status_of_wait(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

int run_shell(const std::string& command) {
  // Writes out what the program has buffered, so that it appears before the output of the command.
  std::fflush(nullptr);
  int status = std::system(command.c_str());
  return status == -1 ? -1 : status_of_wait(status);
}

Shell_child start_shell_reading(const std::string& command) {
  Pipe p = make_pipe();
  File_actions fa;
  // The copy on descriptor 1 stays open across exec, while both original pipe ends close there.
  posix_spawn_file_actions_adddup2(&fa.actions, p.write, 1);
  Spawn_attributes sa(false);
  std::vector<std::string> argv{"sh", "-c", command};
  std::vector<char*> cargv = c_vector(argv);
  pid_t pid = -1;
  std::fflush(nullptr);
  int err = posix_spawn(&pid, "/bin/sh", &fa.actions, &sa.attr, cargv.data(), environ);
  // The parent has to drop its write end, or reading the pipe would never reach an end of file
  // after the child is gone.
  close_descriptor(p.write);
  if (err != 0) {
    close_descriptor(p.read);
    throw Sys_error(std::string("/bin/sh: ") + std::strerror(err));
  }
  return Shell_child{pid, p.read};
}

int spawn(const std::string& program, const std::vector<std::string>& argv, const std::vector<std::string>& env,
          int in, int out, int err) {
  std::string path = fix_name(program);
  File_actions fa;
  posix_spawn_file_actions_adddup2(&fa.actions, in, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, out, 1);
  posix_spawn_file_actions_adddup2(&fa.actions, err, 2);
  Spawn_attributes sa(true);
  // An empty argv still gives the child a first argument: the program name as the caller wrote it,
  // not the resolved path.
  std::vector<std::string> args = argv.empty() ? std::vector<std::string>{program} : argv;
  std::vector<char*> cargv = c_vector(args);
  std::vector<char*> cenv = c_vector(env);
  pid_t pid = -1;
  std::fflush(nullptr);
  if (posix_spawn(&pid, path.c_str(), &fa.actions, &sa.attr, cargv.data(), cenv.data()) != 0) return -1;
  return pid;
}

std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  std::string_view dirs(path);
  // The bound is inclusive so that an empty last entry counts too: in "/bin:" the second round
  // starts at 5, the size, and looks in the current folder.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string dir(dirs.substr(start, end - start));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st {};
    // Folders can carry execute permission as well, hence the test for a regular file.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

int wait_child(int pid) {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid, &status, 0); while (r < 0 && errno == EINTR);
  return r == pid ? status_of_wait(status) : -1;
}

// Polls without blocking, with pauses of 1, 2, 4, 8, 16 and then 32 ms, each cut to the time left.
// The child is checked before the deadline, so a timeout of 0 still checks once.
std::optional<int> wait_child_for(int pid, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status_of_wait(status);
    if (r < 0 && errno != EINTR) return -1;  // not our child, or already waited for
    if (Clock::now() >= deadline) return std::nullopt;
    // The added millisecond makes up for the rounding down in remaining_ms; without it the last
    // fraction would be spent in sleeps of zero length.
    std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(remaining_ms(deadline) + 1)));
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

void kill_child(int pid) {
  // Must come first: kill takes 0 as the caller's own process group and -1 as every process it may
  // signal, and -1 is what a failed spawn returns.
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);  // its session's process group: the child and what it started
  ::kill(pid, SIGKILL);
  // Collects the ended child, which would otherwise remain as a zombie.
  wait_child(pid);
}

std::optional<std::string> read_first_line(int out, int err, int timeout_ms, size_t max_length) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  char buf[4096];
  for (;;) {
    int left = remaining_ms(deadline);
    if (left == 0) return std::nullopt;
    int n = ::poll(fds, 2, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return std::nullopt;
    if (fds[1].fd >= 0 && fds[1].revents) {
      long got = ::read(fds[1].fd, buf, sizeof buf);
      // poll skips negative descriptors. Left in place, a closed error stream would be reported at
      // once in every round and the loop would spin until the deadline.
      if (got <= 0 && !(got < 0 && errno == EINTR)) fds[1].fd = -1;  // end of the error stream
    }
    if (fds[0].revents) {
      long got = ::read(out, buf, sizeof buf);
      if (got < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (got == 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
      const char* nl = static_cast<const char*>(std::memchr(buf, '\n', static_cast<size_t>(got)));
      size_t take = nl ? static_cast<size_t>(nl - buf) : static_cast<size_t>(got);
      // Keeps only what still fits: with max_length 10, 8 bytes held and 5 taken, 2 are added. The
      // inner min keeps the unsigned subtraction from wrapping.
      line.append(buf, std::min(take, max_length - std::min(max_length, line.size())));
      // Bytes read after the line end are dropped, so a later reader of out does not see them.
      if (nl || line.size() >= max_length) return line;
    }
  }
}

}  // namespace kemlu::platform
