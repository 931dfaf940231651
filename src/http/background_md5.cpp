#include "http/background_md5.h"

namespace Halvane {
namespace {

constexpr std::size_t kBatchSize = 2 * 1024 * 1024;

}  // namespace

void BackgroundMd5::update(std::span<const char> bytes) {
  filling_.insert(filling_.end(), bytes.begin(), bytes.end());
  if (filling_.size() < kBatchSize) return;
  wait();
  filling_.swap(hashing_);
  filling_.clear();
  // When no thread can be started, the batch is deferred and wait() does the work.
  work_ = std::async(std::launch::async | std::launch::deferred,
                     [this] { md5_update(context_, hashing_); });
}

Md5Digest BackgroundMd5::finish() {
  wait();
  md5_update(context_, filling_);
  filling_.clear();
  Md5Digest digest{};
  md5_final(context_, digest);
  md5_init(context_);
  return digest;
}

void BackgroundMd5::wait() {
  if (work_.valid()) work_.get();
}

}  // namespace Halvane
