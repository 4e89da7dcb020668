/*
 * Starts a child process, feeds it the input and gathers its output, error text and exit status.
 * One poll loop serves the pipes, so neither side stalls on a full one while the other waits. The
 * child is reaped once both output pipes have ended or it has been killed.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace kemlu::testing {

Program_result run_program(const Program_run& run) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A copy of in[1] left open in the child would keep its standard input from ever ending.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    for (const auto& [k, v] : run.env) {
      if (v) setenv(k.c_str(), v->c_str(), 1);
      else unsetenv(k.c_str());
    }
    std::vector<char*> args;
    for (const auto& a : run.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string& program = run.program.empty() ? run.argv[0] : run.program;
    execv(program.c_str(), args.data());
    // Reached only when execv fails.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Writing to a child that has closed its input then fails with -1, where the signal would end
  // the test process.
  signal(SIGPIPE, SIG_IGN);
  Program_result r;
  size_t written = 0;
  int in_fd = in[1];
  if (run.input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // poll promises room for some bytes only; a blocking write could wait until the whole input is
    // taken.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd p[3];
    int n = 0;
    if (out_open) p[n++] = {out[0], POLLIN, 0};
    if (err_open) p[n++] = {err[0], POLLIN, 0};
    if (in_fd >= 0) p[n++] = {in_fd, POLLOUT, 0};
    // The limit is 60 seconds without activity on the pipes, not a limit on the whole run.
    if (poll(p, n, 60000) <= 0) {
      kill(pid, SIGKILL);  // hung: the test fails on its output
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!p[i].revents) continue;
      if (p[i].fd == in_fd) {
        ssize_t w = write(in_fd, run.input.data() + written, run.input.size() - written);
        if (w > 0) written += w;
        if (w < 0 || written == run.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[4096];
      ssize_t got = read(p[i].fd, buf, sizeof buf);
      if (got <= 0) {
        if (p[i].fd == out[0]) out_open = false;
        else err_open = false;
        continue;
      }
      (p[i].fd == out[0] ? r.out : r.err).append(buf, got);
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out[0]);
  close(err[0]);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  // A child ended by signal 9 gives 128 + 9 = 137.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
  return r;
}

}  // namespace kemlu::testing
