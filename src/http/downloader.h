#pragma once

#include <cstdint>

namespace Halvane {

/// A transfer job, as its downloads see it: it hears of their progress and keeps the byte totals.
class Downloader {
 public:
  /// A download reports each time that this many more bytes have come, and once at its end.
  static constexpr std::uint64_t kProgressStep = 51200;

  virtual ~Downloader();

  /// `bytes` counts the running download only.
  virtual void on_download_progress(std::uint64_t bytes) = 0;
  /// Whether the place that the job downloads for is still there.
  virtual bool is_online() const = 0;

  /// Of the downloads that have finished.
  std::uint64_t bytes_done() const { return bytes_done_; }
  std::uint64_t total_bytes() const { return total_bytes_; }

 protected:
  void set_bytes_done(std::uint64_t bytes) { bytes_done_ = bytes; }
  void add_bytes_done(std::uint64_t bytes) { bytes_done_ += bytes; }
  void set_total_bytes(std::uint64_t bytes) { total_bytes_ = bytes; }
  void add_total_bytes(std::uint64_t bytes) { total_bytes_ += bytes; }

 private:
  std::uint64_t total_bytes_ = 0;
  std::uint64_t bytes_done_ = 0;
};

/// Tells when a running byte count has grown enough for the next progress notice.
class ProgressPace {
 public:
  bool is_due(std::uint64_t bytes) {
    if (bytes - last_notice_ < Downloader::kProgressStep) return false;
    last_notice_ = bytes;
    return true;
  }

  std::uint64_t last_notice() const { return last_notice_; }

 private:
  std::uint64_t last_notice_ = 0;
};

}  // namespace Halvane
