// own_mutex_host: a host that has a class Mutex of its own beside the library's, and uses both
// with a log, whose lock the library enters again while it holds it. It ends with 0 unless the
// library has taken the host's class for its own.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "halvane/halvane.h"

int count_under_own_lock();
int own_mutexes_made();

namespace {

bool use_the_library() {
  using namespace Halvane;
  std::ofstream("hvapi.ini") << "tracelevel=4\nlogfile=host.log\n";
  if (set_server_root(L"localhost") != RC_OK || set_server_root(L"") != RC_FAILED) return false;
  if (cancel_operation() != RC_OK || reset_cancel() != RC_OK) return false;
  std::string log;
  std::getline(std::ifstream("host.log"), log, '\0');
  return log.find("setting server root to localhost") != std::string::npos;
}

}  // namespace

int main() {
  std::string folder = std::filesystem::temp_directory_path() / "own_mutex_host.XXXXXX";
  if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) return 2;
  const bool used = count_under_own_lock() == 1 && use_the_library() && count_under_own_lock() == 2;
  std::filesystem::remove_all(folder);
  if (!used || own_mutexes_made() != 1) return 1;
  std::cout << "done" << std::endl;
}
