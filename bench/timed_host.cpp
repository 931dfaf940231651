// Does one piece of work as a new process, and prints its seconds and the process's peak memory in
// MiB.
//
//   timed_host ROOT download CARD ID    timed_host ROOT catalog CARD
//   timed_host ROOT delete CARD ID      timed_host ROOT file FOLDER URL

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "halvane/halvane.h"

using namespace Halvane;

namespace {

/// Not getrusage's figure, which starts from that of the process that started this one.
double peak_memory_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string word; status >> word && word != "VmHWM:";) continue;
  double kib = 0;
  status >> kib;
  return kib / 1024;
}

std::function<int()> prepare(const std::string& work, const std::wstring& folder,
                             const std::string& argument) {
  if (work == "file") {
    return [=] {
      std::wstring path;
      return DownloadFile(to_wstring(argument), folder, 512 << 20, path);
    };
  }
  select_phone_drive(KWCreatePhoneDrive(L"http://", folder)->id());
  static std::vector<DownloadItem> catalog;
  if (work == "catalog") return [] { return get_catalog(catalog); };

  const auto id = static_cast<unsigned>(std::stoul(argument));
  // The first listing is what makes a host load the map-tiles list, so that is part of its time.
  if (work == "delete") {
    return [=] {
      std::vector<unsigned> ids;
      return GetRegionList(ids) == RC_OK && !ids.empty() ? DeleteRegion(id) : RC_FAILED;
    };
  }
  get_catalog(catalog);
  return [=] { return download({id}); };
}

}  // namespace

int main(int argc, char** argv) {
  set_server_root(to_wstring(argv[1]));
  const auto work = prepare(argv[2], to_wstring(argv[3]), argc > 4 ? argv[4] : "");
  std::thread reader([] {
    for (Message message; get_message(message, 0) == RC_OK && message.Type() != MSG_FINISH;)
      continue;
  });

  const auto start = std::chrono::steady_clock::now();
  const int result = work();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  post_quit_message();
  reader.join();
  finalize();
  if (result == RC_OK) std::cout << elapsed.count() << ' ' << peak_memory_mib() << '\n';
  return result;
}
