#pragma once

#include <future>
#include <span>
#include <vector>

#include "frame/md5.h"

namespace Halvane {

/// The digest of one stream. Hashing takes longer than receiving and writing together, so it is
/// done on another thread while the next bytes come in. A short stream starts no thread.
class BackgroundMd5 {
 public:
  BackgroundMd5() { md5_init(context_); }

  void update(std::span<const char> bytes);
  /// Ends the stream and starts the next.
  Md5Digest finish();

 private:
  void wait();

  Md5Context context_{};
  std::vector<char> filling_;
  std::vector<char> hashing_;
  std::future<void> work_;  // Last, because its destructor waits for the user of the others.
};

}  // namespace Halvane
