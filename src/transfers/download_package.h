#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/card/card_layout.h"
#include "halvane/download_item.h"
#include "halvane/url_info.h"
#include "http/downloader.h"
#include "transfers/unzip_progress.h"

namespace Halvane {

class FileSystem;
class MapsBucket;
class StagedFiles;
class PhoneDrive;
enum class NamedBy;

/// The download job: fetches catalog entries into a working folder, checks them and stores them on
/// one drive, with progress messages. It runs on the calling thread. The drive must outlive it.
class DownloadPackage : public Downloader, private UnzipSink {
 public:
  /// The path keys of the files that replacements have put on the card.
  struct StoredFiles {
    std::set<std::wstring> latest;  ///< Those of the last one.
    std::set<std::wstring> all;
  };
  /// Removes what a replacement has made obsolete, and must spare all the stored files.
  using Retire = std::function<int(const StoredFiles&)>;

  explicit DownloadPackage(PhoneDrive& drive);
  ~DownloadPackage() override;

  void add(const URLInfo& item);
  /// Adds items that together take the place of something on the card. The card is not touched
  /// until all of them have been fetched and checked; they are then stored over whatever is there,
  /// and `retire` runs last.
  void add_replacement(const std::vector<URLInfo>& items, Retire retire);

  const std::vector<URLInfo>& items() const { return items_; }
  /// The bytes that the items take up once they are unpacked.
  std::uint64_t content_total() const { return content_total_; }

  /// Stops at the first item that fails; what was stored before stays. An item that is reported as
  /// finished has reached the medium.
  [[nodiscard]] int download();
  /// Puts the items into the drive's folder "data" as they come, still packed.
  [[nodiscard]] int download_zip();

  void on_download_progress(std::uint64_t bytes) override;
  bool is_online() const override;

 protected:
  struct Source {
    std::wstring location;
    NamedBy named_by;
  };

  /// From where the item with this URL is fetched.
  virtual Source source_path(const std::wstring& url) const;

 private:
  using ItemType = DownloadItem::ItemType;

  /// A run of items_ that is fetched as a whole before any of it is stored.
  struct Group {
    std::size_t first;
    std::size_t count;
    Retire retire;
  };
  struct FetchedFile {
    const URLInfo* item;
    std::wstring path = {};
    std::uint64_t bytes = 0;
  };

  // Fetching.
  int download_group(const Group& group, const std::wstring& working_folder);
  int fetch_group(const Group& group, const std::wstring& working_folder,
                  std::vector<FetchedFile>& files);
  int download_url(const std::wstring& folder, FetchedFile& file);
  static void discard(const FetchedFile& file);
  void start_run();
  int final_result(int result) const;
  void set_current(const URLInfo& item);
  int store_packed(const FetchedFile& file, const std::wstring& folder);

  // Storing.
  int store_item(const FetchedFile& file, std::uint64_t& written);
  int save_to_target(const FetchedFile& file, std::uint64_t& written);
  int store_entry(const std::wstring& name, std::uint64_t size,
                  const FileContent& content) override;
  int SaveToTarget(const std::wstring& name, std::uint64_t size, const FileContent& content,
                   const std::wstring& local_file);
  bool goes_last(const std::wstring& name) const override;
  void on_copy_progress(std::uint64_t bytes) override;
  std::wstring target_folder(const std::wstring& name) const;
  std::function<bool(std::uint64_t)> keeps_stored(const std::wstring& target,
                                                  std::uint64_t size) const;
  int prepare_folder(const std::wstring& folder);
  int copy_to_device(const std::wstring& name, std::uint64_t size, const std::wstring& target,
                     const FileContent& content, const std::wstring& local_file);
  int copy_from_pc(const std::wstring& name, const std::wstring& folder, const FileContent& content,
                   const std::wstring& local_file);

  PhoneDrive& drive_;
  FileSystem& file_system_;
  std::vector<URLInfo> items_;
  std::vector<Group> groups_;
  std::uint64_t content_total_ = 0;

  // The state of a run.
  std::shared_ptr<MapsBucket> bucket_;
  std::optional<CardLayout> card_;
  std::uint64_t written_total_ = 0;
  const URLInfo* current_ = nullptr;
  ItemType::Type current_type_ = ItemType::UNKNOWN;
  bool replacing_ = false;
  StoredFiles replacement_files_;

  // The state of the item that is being stored.
  StagedFiles* staging_ = nullptr;  // The item's own, while it is stored.
  std::wstring unzip_folder_;
  std::set<std::wstring> ready_folders_;
  std::vector<std::wstring> cityindex_files_;
};

}  // namespace Halvane
