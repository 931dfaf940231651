/*
 * Starts a program with its standard output on a pipe, hands that output out line by line, and
 * ends the process with SIGKILL.
 */
#include "support/host_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace support {

HostProcess::HostProcess(std::vector<std::string> arguments, const std::string& program) {
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  const int error = posix_spawn(&id_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this end stayed open here, read_line would never see the end of the output.
  close(ends[1]);
  output_ = ends[0];
  if (error != 0) throw std::runtime_error("cannot start " + program);
}

std::string HostProcess::read_line() {
  std::string line;
  // Reading single bytes leaves later lines in the pipe; the end of output also ends a line.
  for (char character; read(output_, &character, 1) == 1 && character != '\n';) line += character;
  return line;
}

void HostProcess::kill() {
  // Makes a second call harmless; signalling id 0 would hit the caller's whole process group.
  if (id_ == 0) return;
  ::kill(id_, SIGKILL);
  waitpid(id_, nullptr, 0);
  close(output_);
  id_ = 0;
}

}  // namespace support
