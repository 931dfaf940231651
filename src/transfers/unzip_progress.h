#pragma once

#include <cstdint>
#include <string>

#include "frame/file_content.h"
#include "http/downloader.h"
#include "transfers/zip_archive.h"

namespace Halvane {

/// Takes the entries of an archive as they are inflated.
class UnzipSink {
 public:
  /// `name` is the entry's path inside the archive and `size` what the archive says of its size;
  /// `content` hands over its bytes, which need not be taken. Called on the thread that unzips.
  [[nodiscard]] virtual int store_entry(const std::wstring& name, std::uint64_t size,
                                        const FileContent& content) = 0;
  /// Whether an entry is to wait until the others have been stored.
  virtual bool goes_last(const std::wstring& name) const = 0;
  /// `bytes` counts what has been inflated of the archive.
  virtual void on_copy_progress(std::uint64_t bytes) = 0;

 protected:
  ~UnzipSink() = default;
};

/// One extraction. A second thread inflates the entries, a few MiB ahead of the calling thread,
/// which hands them to the sink one by one. Nothing goes through the PC's disk.
class UnzipProgress {
 public:
  explicit UnzipProgress(UnzipSink& sink) : sink_(sink) {}

  /// Stops at the first failure, and between entries after a cancel. An archive with an unsafe name
  /// fails with RC_UNZIP_FAILED before anything is stored; a damaged entry fails when it is
  /// reached, also when the sink did not take its bytes.
  [[nodiscard]] int unzip(const std::wstring& archive_path);

  std::uint64_t bytes() const { return bytes_; }

 private:
  void count(std::uint64_t bytes);

  UnzipSink& sink_;
  std::uint64_t bytes_ = 0;
  ProgressPace pace_;
};

/// The sum of the entries' unpacked sizes; 0 for a file that is no archive.
std::uint64_t zip_content_size(const std::wstring& archive_path);

/// Reads every entry, and fails as unzip would for the archive's own faults.
[[nodiscard]] int verify_archive(const std::wstring& archive_path);

}  // namespace Halvane
