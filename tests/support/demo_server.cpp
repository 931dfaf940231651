// demo_server CARD HOST: makes CARD a blank card, serves the sample content, and meanwhile runs
// `HOST SERVER-ROOT CARD`.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include "support/sample_content.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: demo_server CARD HOST\n";
    return 2;
  }
  support::ContentServer server;
  support::serve_sample_content(server);
  support::write_files(argv[1], support::blank_card());

  std::string root = "localhost:" + std::to_string(server.port());
  char* const arguments[] = {argv[2], root.data(), argv[1], nullptr};
  pid_t host = 0;
  int status = 0;
  if (posix_spawn(&host, argv[2], nullptr, nullptr, arguments, environ) != 0 ||
      waitpid(host, &status, 0) < 0)
    return 1;
  return status == 0 ? 0 : 1;
}
