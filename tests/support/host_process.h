#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

/// A second process that runs test_host, in the test's folder. It is killed with this object.
class HostProcess {
 public:
  explicit HostProcess(std::vector<std::string> arguments, const std::string& program = TEST_HOST);
  ~HostProcess() { kill(); }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  /// Waits for the next line that it prints.
  std::string read_line();
  void kill();

 private:
  pid_t id_ = 0;
  int output_ = -1;
};

}  // namespace support
