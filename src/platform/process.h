// Child processes: shell commands (the command interpreter is /bin/sh -c),
// programs started with an argument vector, an environment and three
// descriptors of the caller's choice, pipes to talk to them, and waiting
// for them with or without a deadline.
//
// Owns: every fork, exec and wait of the program. Does not: decide what to
// run, filter output or log anything; and it does not forget the
// file-name layer's listings after a command (the callers do, since they
// know when a command has run).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kemlu::platform {

/// Both ends of a pipe. The ends are closed on exec, so a child gets only
/// the copies it is given as its standard streams.
struct Pipe {
  int read = -1;
  int write = -1;
};
/// Fails with Sys_error("pipe: reason").
Pipe make_pipe();
/// Closes a descriptor that is open and marks it closed (-1); failures are
/// ignored.
void close_descriptor(int& fd);

/// A child's end in the shell's convention: its exit code, 128 plus the
/// signal number when a signal ended it, -1 when it could not be waited
/// for.
int status_of_wait(int wait_status);

/// Runs "/bin/sh -c command" with the program's own standard streams and
/// waits for it: the C library's system call.
int run_shell(const std::string& command);

/// A shell command whose standard output is read through a pipe.
struct Shell_child {
  int pid = -1;
  int output = -1;  ///< read end of the child's standard output
};
/// Starts "/bin/sh -c command" with its standard output on a pipe and the
/// other two streams inherited. Fails with Sys_error when no child can be
/// made; a command the shell cannot run still gives a child (which reports
/// it and ends).
Shell_child start_shell_reading(const std::string& command);

/// Starts program (found through the file-name layer, relative names in
/// the current folder; no search of PATH) with argv as its argument
/// vector, env as its whole environment, and in, out and err as its
/// standard streams, in a session of its own (no terminal, no signals from
/// the keyboard). The child's pid, or -1 when it could not be started.
int spawn(const std::string& program, const std::vector<std::string>& argv, const std::vector<std::string>& env,
          int in, int out, int err);

/// The first executable file called name in the folders of PATH, or
/// nothing.
std::optional<std::string> find_on_path(const std::string& name);

/// Waits for a child to end: its status (status_of_wait).
int wait_child(int pid);
/// Waits at most timeout_ms milliseconds: the status when the child ended
/// by then, nothing otherwise (the child still runs).
std::optional<int> wait_child_for(int pid, int timeout_ms);
/// Ends a child made by spawn, together with whatever it started in its
/// session, and waits for it.
void kill_child(int pid);

/// The first line (without its "\n") that a child writes to out, within
/// timeout_ms milliseconds. What the child writes to err meanwhile is read
/// and dropped, so that a full pipe never stops it. A child that ends
/// without a line end gives what it wrote, if anything; nothing when it
/// wrote nothing, when the time runs out first, or when a read fails. At
/// most max_length bytes are kept.
std::optional<std::string> read_first_line(int out, int err, int timeout_ms, size_t max_length = 65536);

}  // namespace kemlu::platform
