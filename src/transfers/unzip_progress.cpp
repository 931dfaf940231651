#include "transfers/unzip_progress.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/cancel_flag.h"
#include "frame/trace.h"
#include "halvane/results.h"

namespace Halvane {
namespace {

/// So many inflated bytes wait for the thread that stores them, at most.
constexpr std::size_t kQueuedBytes = 4 << 20;

/// Opens the archive and makes sure that all its names are safe. `entries` gets them in the order
/// that `sink` wants if there is one, with their safe paths as names.
int list_entries(const std::wstring& archive_path, const UnzipSink* sink, ZipArchive& archive,
                 std::vector<ZipArchive::Entry>& entries) {
  if (const int result = archive.open(archive_path); result != RC_OK) return result;
  std::vector<ZipArchive::Entry> last;
  for (std::uint64_t index = 0; index < archive.entry_count(); ++index) {
    auto entry = archive.entry(index);
    if (!entry) return RC_UNZIP_FAILED;
    auto path = safe_entry_path(entry->name);
    if (!path) {
      Tracer::TraceError("unsafe entry name '%s' in archive %s", entry->name, archive_path);
      return RC_UNZIP_FAILED;
    }
    entry->name = std::move(*path);
    (sink != nullptr && sink->goes_last(entry->name) ? last : entries).push_back(std::move(*entry));
  }
  entries.insert(entries.end(), std::make_move_iterator(last.begin()),
                 std::make_move_iterator(last.end()));
  return RC_OK;
}

/// Inflates the files of an archive on a thread of its own, into a queue of limited size.
class Inflater {
 public:
  struct Block {
    std::vector<char> bytes;
    /// The last block of an entry carries no bytes, but the entry's result.
    bool ends_entry = false;
    int result = RC_OK;
  };

  Inflater(const ZipArchive& archive, const std::vector<ZipArchive::Entry>& entries)
      : archive_(archive), entries_(entries), thread_([this] { run(); }) {}
  ~Inflater() {
    close();
    thread_.join();
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  /// Waits for the next block. There is one for every file entry, in order, until one fails.
  Block next() {
    std::unique_lock lock(mutex_);
    has_block_.wait(lock, [&] { return !blocks_.empty(); });
    Block block = std::move(blocks_.front());
    blocks_.pop_front();
    queued_bytes_ -= block.bytes.size();
    has_room_.notify_one();
    return block;
  }

 private:
  void run() {
    try {
      for (const ZipArchive::Entry& entry : entries_) {
        if (entry.is_directory) continue;
        const bool whole = archive_.read(entry, [&](std::span<const char> bytes) {
          return push({{bytes.begin(), bytes.end()}});
        });
        if (!push({{}, true, whole ? RC_OK : RC_UNZIP_FAILED}) || !whole) return;
      }
    } catch (const std::exception&) {
      static_cast<void>(push({{}, true, RC_CREATE_FAILED}));
    }
  }

  /// False once nobody waits for more.
  bool push(Block block) {
    std::unique_lock lock(mutex_);
    has_room_.wait(lock, [&] { return closed_ || queued_bytes_ < kQueuedBytes; });
    if (closed_) return false;
    queued_bytes_ += block.bytes.size();
    blocks_.push_back(std::move(block));
    has_block_.notify_one();
    return true;
  }

  void close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    has_room_.notify_all();
  }

  const ZipArchive& archive_;
  const std::vector<ZipArchive::Entry>& entries_;

  std::mutex mutex_;  // Guards the four below.
  std::condition_variable has_block_;
  std::condition_variable has_room_;
  std::deque<Block> blocks_;
  std::size_t queued_bytes_ = 0;
  bool closed_ = false;

  std::thread thread_;  // Last, so that it starts when the rest is ready.
};

}  // namespace

void UnzipProgress::count(std::uint64_t bytes) {
  bytes_ += bytes;
  if (pace_.is_due(bytes_)) sink_.on_copy_progress(bytes_);
}

int UnzipProgress::unzip(const std::wstring& archive_path) {
  ZipArchive archive;
  std::vector<ZipArchive::Entry> entries;
  if (const int result = list_entries(archive_path, &sink_, archive, entries); result != RC_OK)
    return result;

  Inflater inflater(archive, entries);
  for (const ZipArchive::Entry& entry : entries) {
    if (!entry.is_directory) {
      bool ended = false;
      // Hands the entry's bytes to `write`, or lets them go when there is none.
      const auto pass_on = [&](const WriteBlock* write) {
        for (;;) {
          Inflater::Block block = inflater.next();
          if (block.ends_entry) {
            ended = true;
            if (block.result != RC_OK) Tracer::TraceError("unable to extract '%s'", entry.name);
            return block.result;
          }
          count(block.bytes.size());
          if (write == nullptr) continue;
          if (const int result = (*write)(block.bytes); result != RC_OK) return result;
        }
      };
      int result = sink_.store_entry(entry.name, entry.size,
                                     [&](const WriteBlock& write) { return pass_on(&write); });
      // What the sink did not take must still prove sound.
      if (result == RC_OK && !ended) result = pass_on(nullptr);
      if (result != RC_OK) return result;
    }
    if (cancel_flag.is_set()) return RC_CANCELLED;
  }
  if (bytes_ > pace_.last_notice()) sink_.on_copy_progress(bytes_);
  return RC_OK;
}

std::uint64_t zip_content_size(const std::wstring& archive_path) {
  ZipArchive archive;
  if (archive.open(archive_path) != RC_OK) return 0;
  std::uint64_t size = 0;
  for (std::uint64_t index = 0; index < archive.entry_count(); ++index) {
    if (const auto entry = archive.entry(index)) size += entry->size;
  }
  return size;
}

int verify_archive(const std::wstring& archive_path) {
  ZipArchive archive;
  std::vector<ZipArchive::Entry> entries;
  if (const int result = list_entries(archive_path, nullptr, archive, entries); result != RC_OK)
    return result;
  for (const ZipArchive::Entry& entry : entries) {
    if (!entry.is_directory && !archive.read(entry, [](std::span<const char>) { return true; }))
      return RC_UNZIP_FAILED;
  }
  return RC_OK;
}

}  // namespace Halvane
