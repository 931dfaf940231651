#pragma once

#include <cstdint>
#include <string>

#include "http/downloader.h"
#include "transfers/zip_archive.h"

namespace Halvane {

/// Takes the entries of an archive as they are extracted.
class UnzipSink {
 public:
  /// `source` is the whole entry, in a local file that goes away afterwards; `name` is its path
  /// inside the archive.
  [[nodiscard]] virtual int SaveToTarget(const std::wstring& source, const std::wstring& name) = 0;
  /// Whether an entry is to wait until the others have been stored.
  virtual bool goes_last(const std::wstring& name) const = 0;
  /// `bytes` counts what has been extracted of the archive.
  virtual void on_copy_progress(std::uint64_t bytes) = 0;

 protected:
  ~UnzipSink() = default;
};

/// One extraction. Only one entry at a time lies on the PC, always as a plain file.
class UnzipProgress {
 public:
  explicit UnzipProgress(UnzipSink& sink) : sink_(sink) {}

  /// Stops at the first failure, and between entries after a cancel. An archive with an unsafe name
  /// fails with RC_UNZIP_FAILED before anything is stored; a damaged entry fails when it is
  /// reached.
  [[nodiscard]] int unzip_to_folder(const std::wstring& archive_path, const std::wstring& folder);

  std::uint64_t bytes() const { return bytes_; }

 private:
  int extract_and_store(const ZipArchive& archive, const ZipArchive::Entry& entry,
                        const std::string& folder);

  UnzipSink& sink_;
  std::uint64_t bytes_ = 0;
  ProgressPace pace_;
};

/// The sum of the entries' unpacked sizes; 0 for a file that is no archive.
std::uint64_t zip_content_size(const std::wstring& archive_path);

/// Reads every entry, and fails as unzip_to_folder would for the archive's own faults.
[[nodiscard]] int verify_archive(const std::wstring& archive_path);

}  // namespace Halvane
