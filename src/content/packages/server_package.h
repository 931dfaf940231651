#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/protocol/url_helper.h"

namespace Halvane {

class MapsBucket;

/// One package of the content server and its records. It has no lock; its owner guards it.
class ServerBasePackage {
 public:
  /// Takes the server's URL as it is now.
  explicit ServerBasePackage(PackageRequest request);
  virtual ~ServerBasePackage() = default;

  /// Appends the records of any package.
  [[nodiscard]] static int GetPackage(const std::wstring& server_url, const PackageRequest& request,
                                      std::vector<ServerRecord>& records);

  /// Replaces the records with the server's. After a failure there are none.
  [[nodiscard]] virtual int load();
  void clear() { data_.records.clear(); }
  /// Appends the records and answers the list's new size.
  std::size_t add_to(std::vector<ServerRecord>& records) const;

  const PackageData& records() const { return data_; }
  bool is_loaded() const { return !data_.records.empty(); }
  const std::wstring& language() const { return request_.language; }

 protected:
  const std::wstring& name() const { return request_.name; }
  void set_name(std::wstring name) { request_.name = std::move(name); }
  void set_language(std::wstring language) { request_.language = std::move(language); }
  std::vector<ServerRecord>& mutable_records() { return data_.records; }

 private:
  int download();

  PackageRequest request_;
  const std::wstring server_url_;
  PackageData data_;
};

/// A package whose records become catalog entries.
class GridhavenPackage : public ServerBasePackage {
 public:
  explicit GridhavenPackage(PackageRequest request);

  /// Appends an entry for each record and answers the list's new size.
  std::size_t copy_to(std::vector<URLInfo>& entries);
  /// Appends what belongs with `item` and is neither on the card nor in `addons` yet.
  virtual void get_addons(MapsBucket& bucket, const URLInfo& item,
                          std::vector<URLInfo>& addons) const;

  virtual std::uint32_t to_catalog_id(std::uint32_t id) const { return id; }
  virtual std::uint32_t record_id(const ServerRecord& record) const { return record.id; }
  virtual URLInfo make_urlinfo(const ServerRecord& record);

 protected:
  /// The fields of an entry that each kind of package fills in its own way.
  struct EntryFields {
    std::uint32_t id;
    std::uint32_t parent_id;
    std::uint32_t idid;
    std::wstring version = {};
    std::wstring description = {};
    std::wstring city_index = {};
  };

  /// A size that is missing or is no number becomes 0.
  static URLInfo make_entry(const ServerRecord& record, EntryFields fields);
};

}  // namespace Halvane
