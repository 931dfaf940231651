#include "transfers/unzip_progress.h"

#include "frame/cancel_flag.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "platform/file.h"
#include "platform/local_path.h"
#include "platform/utf8.h"

namespace Halvane {
namespace {

/// Opens the archive, makes sure that all its names are safe, and then calls `visit` for each file,
/// in the order that `sink` wants if there is one.
template <typename Visit>
int for_each_file(const std::wstring& archive_path, const UnzipSink* sink, Visit visit) {
  ZipArchive archive;
  if (const int result = archive.open(archive_path); result != RC_OK) return result;
  std::vector<std::uint64_t> order;
  std::vector<std::uint64_t> last;
  for (std::uint64_t index = 0; index < archive.entry_count(); ++index) {
    const auto entry = archive.entry(index);
    if (!entry) return RC_UNZIP_FAILED;
    if (!safe_entry_path(entry->name)) {
      Tracer::TraceError("unsafe entry name '%s' in archive %s", entry->name, archive_path);
      return RC_UNZIP_FAILED;
    }
    (sink != nullptr && sink->goes_last(entry->name) ? last : order).push_back(index);
  }
  order.insert(order.end(), last.begin(), last.end());
  for (const std::uint64_t index : order) {
    const ZipArchive::Entry entry = archive.entry(index).value();
    if (const int result = entry.is_directory ? RC_OK : visit(archive, entry); result != RC_OK)
      return result;
    if (cancel_flag.is_set()) return RC_CANCELLED;
  }
  return RC_OK;
}

}  // namespace

int UnzipProgress::unzip_to_folder(const std::wstring& archive_path, const std::wstring& folder) {
  const std::string native_folder = platform::native_path(folder);
  const int result = for_each_file(archive_path, &sink_,
                                   [&](const ZipArchive& archive, const ZipArchive::Entry& entry) {
                                     return extract_and_store(archive, entry, native_folder);
                                   });
  if (result == RC_OK && bytes_ > pace_.last_notice()) sink_.on_copy_progress(bytes_);
  return result;
}

int UnzipProgress::extract_and_store(const ZipArchive& archive, const ZipArchive::Entry& entry,
                                     const std::string& folder) {
  const std::wstring name = safe_entry_path(entry.name).value();
  const std::string local_path = folder + '/' + platform::encode_utf8(file_name_part(name));

  platform::File file;
  const auto write = [&](std::span<const char> block) {
    bytes_ += block.size();
    if (pace_.is_due(bytes_)) sink_.on_copy_progress(bytes_);
    return !file.write(block);
  };
  if (file.create(local_path) || !archive.read(entry, write) || file.close()) {
    Tracer::TraceError("unable to extract '%s'", entry.name);
    return RC_UNZIP_FAILED;
  }
  const int result = sink_.SaveToTarget(platform::decode_utf8(local_path), name);
  // Now, before the sync of the card writes it to the disk for nothing.
  static_cast<void>(platform::remove_native_file(local_path));
  return result;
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
  return for_each_file(
      archive_path, nullptr, [](const ZipArchive& archive, const ZipArchive::Entry& entry) {
        return archive.read(entry, [](std::span<const char>) { return true; }) ? RC_OK
                                                                               : RC_UNZIP_FAILED;
      });
}

}  // namespace Halvane
