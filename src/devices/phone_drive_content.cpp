// The operations on what lies on the card.

#include <algorithm>

#include "content/card/maps_bucket.h"
#include "content/packages/package_containers.h"
#include "devices/catalog_lock.h"
#include "frame/exceptions.h"
#include "frame/trace.h"
#include "frame/versions.h"
#include "halvane/phone_drive.h"
#include "transfers/download_package.h"
#include "transfers/sensor_data_upload.h"

namespace Halvane {
namespace {

bool is_voice(const URLInfo& info) {
  return DownloadItem::ItemType::wstring_to_item_type(info.type()) == DownloadItem::ItemType::VOICE;
}

}  // namespace

// Creates the bucket on first use and then shares that one object. with_maps_bucket calls this
// with the catalog mutex already held, so one thread must be able to take that mutex twice.
std::shared_ptr<MapsBucket> PhoneDrive::maps_bucket() {
  const TraceFn trace("Halvane::PhoneDrive::maps_bucket");
  const CatalogLock lock(m_mutex_catalog);
  if (!maps_bucket_) {
    maps_bucket_ = std::make_shared<MapsBucket>(*this);
    // A failed initialize is only traced: the bucket stays, is returned all the same and is not
    // initialized again here. So the result is not null, and callers dereference it unchecked.
    if (const int result = maps_bucket_->initialize(); result != RC_OK) {
      Tracer::TraceError("error (%d) while initializing maps_bucket", result);
    }
  }
  return maps_bucket_;
}

// Null when the drive check fails or no catalog can be had; callers such as DeleteRegion have to
// allow for that.
std::shared_ptr<RegionQNRMap> PhoneDrive::Regions() {
  const TraceFn trace("Halvane::PhoneDrive::Regions");
  if (check_rc(RC_OK) != RC_OK) return nullptr;
  const CatalogLock lock(m_mutex_catalog);
  if (!map_container_ && download_catalog() != RC_OK) return nullptr;
  // Success from download_catalog is not taken as proof that the container is now set.
  if (!map_container_) return nullptr;
  // An aliasing shared_ptr: it points at the regions but shares ownership of the container, so the
  // regions outlive a later replacement of map_container_ for as long as the caller holds the
  // result.
  return {map_container_, map_container_->Regions()};
}

void PhoneDrive::set_region_deleted(unsigned id, bool deleted) {
  const Mutex::ScopedLock lock(&m_mutex_catalog);
  if (deleted) {
    deleted_regions_.insert(id);
  } else {
    deleted_regions_.erase(id);
  }
}

// Returns a copy, so the caller can walk it without the mutex while set_region_deleted changes the
// original.
std::set<unsigned> PhoneDrive::deleted_regions() {
  const Mutex::ScopedLock lock(&m_mutex_catalog);
  return deleted_regions_;
}

/// The drive check, then `operation` under the catalog mutex.
template <typename Operation>
int PhoneDrive::with_maps_bucket(const char* name, Operation operation) {
  ResultTrace trace(name);
  // Checked before the mutex is taken, so a drive that fails the check is reported without waiting
  // for a running catalog operation.
  if (const int result = check_rc(RC_OK); result != RC_OK) return trace.leave(result);
  const CatalogLock lock(m_mutex_catalog);
  return trace.leave(operation(*maps_bucket()));
}

int PhoneDrive::GetRegionList(std::vector<unsigned>& ids) {
  return with_maps_bucket("Halvane::PhoneDrive::GetRegionList",
                          [&](MapsBucket& bucket) { return bucket.GetRegionList(ids); });
}

int PhoneDrive::HasOtaTiles(bool& has_tiles) {
  return with_maps_bucket("Halvane::PhoneDrive::HasOtaTiles", [&](MapsBucket& bucket) {
    // Written only once the drive check has passed; on an error the caller's variable keeps its
    // old value.
    has_tiles = bucket.has_ota_tiles();
    return RC_OK;
  });
}

int PhoneDrive::empty_diskcache() {
  return with_maps_bucket("Halvane::PhoneDrive::empty_diskcache",
                          [](MapsBucket& bucket) { return bucket.empty_diskcache(); });
}

int PhoneDrive::update_diskcache_size() {
  return with_maps_bucket("Halvane::PhoneDrive::update_diskcache_size",
                          [](MapsBucket& bucket) { return bucket.update_diskcache_size(); });
}

int PhoneDrive::UpdateSpeedcam() {
  return with_maps_bucket("Halvane::PhoneDrive::UpdateSpeedcam",
                          [](MapsBucket& bucket) { return bucket.UpdateSpeedcam(); });
}

int PhoneDrive::delete_all_voices() {
  // The outcome passes through check_rc again because the drive check can fail even for RC_OK, so
  // a finished deletion can still be reported as an error.
  return with_maps_bucket("Halvane::PhoneDrive::delete_all_voices",
                          [&](MapsBucket& bucket) { return check_rc(bucket.delete_all_voices()); });
}

int PhoneDrive::GetVoicesList(std::vector<VoiceItem>& voices) {
  return with_maps_bucket("Halvane::PhoneDrive::GetVoicesList", [&](MapsBucket& bucket) {
    // Has to succeed first: the next line dereferences voice_container_.
    if (const int result = check_rc(load_voice_package()); result != RC_OK) return result;
    return check_rc(bucket.GetVoicesList(*voice_container_->package(), voices));
  });
}

int PhoneDrive::DeleteVoice(const VoiceItem& voice) {
  ResultTrace trace("Halvane::PhoneDrive::DeleteVoice");
  if (const int result = check_rc(RC_OK); result != RC_OK) return trace.leave(result);
  // The catalog mutex is held only while maps_bucket() fetches the bucket, not during the
  // deletion. The temporary shared_ptr keeps the bucket alive until the call is over.
  return trace.leave(check_rc(maps_bucket()->delete_voice(voice)));
}

int PhoneDrive::DeleteRegion(const unsigned& id) {
  ResultTrace trace("Halvane::PhoneDrive::DeleteRegion");
  // Regions() makes the drive check here. The local variable keeps the container alive while
  // delete_region works with the bare pointer, which may be null.
  const auto regions = Regions();
  return trace.leave(check_rc(maps_bucket()->delete_region(id, regions.get())));
}

void PhoneDrive::invalidate_mapsbucket() {
  const TraceFn trace("Halvane::PhoneDrive::invalidate_mapsbucket");
  const CatalogLock lock(m_mutex_catalog);
  // A bucket that was never built holds nothing stale, so none is created just to be invalidated.
  if (maps_bucket_) maps_bucket_->invalidate();
}

int PhoneDrive::check_voice_version() {
  return with_maps_bucket("Halvane::PhoneDrive::check_voice_version", [&](MapsBucket&) {
    std::vector<VoiceItem> voices;
    // Nested under the mutex already held, and it also loads voice_container_, which the loop
    // below reads.
    if (const int result = GetVoicesList(voices); result != RC_OK) return result;
    for (const VoiceItem& voice : voices) {
      const ServerRecord* record = voice_container_->package()->find_voice_record(voice);
      // A voice the server does not list, or lists with an unreadable version, is passed over.
      // With 2.1 on the card, an offered 2.2 ends the search at once, while an offered 2.1 does
      // not.
      const auto offered =
          record == nullptr ? std::nullopt : parse_version(record->get_attribute(L"ver"));
      if (offered && *offered > voice.version) return RC_VOICE_UPDATE_AVAILABLE;
    }
    return check_rc(RC_OK);
  });
}

int PhoneDrive::update_voice_files() {
  return with_maps_bucket("Halvane::PhoneDrive::update_voice_files", [&](MapsBucket& bucket) {
    std::vector<VoiceItem> voices;
    if (const int result = GetVoicesList(voices); result != RC_OK) return result;
    // The callbacks added below refer to elements of `voices` and to `bucket`, and they must stay
    // valid through download(); hence the package is declared after the vector and is destroyed
    // before it.
    DownloadPackage package(*this);
    for (const VoiceItem& voice : voices) {
      const Catalog entries = find_voice_urlinfos(voice);
      // Without a voice among the entries there is nothing to replace the old one with, so it is
      // left alone.
      if (std::ranges::none_of(entries, is_voice)) continue;
      package.add_replacement(entries, [&](const DownloadPackage::StoredFiles& stored) {
        // The old voice is deleted only if the latest files include a voice marker, and the files
        // just stored are passed along as the exception. Otherwise the old voice stays and the
        // replacement counts as a server failure.
        const bool brought_a_voice = std::ranges::any_of(stored.latest, is_voice_marker);
        return brought_a_voice ? bucket.delete_voice_except(voice, stored.all) : RC_SERVER_FAILED;
      });
    }
    const int result = check_rc(package.download());
    // Done after a failed download too, since part of it may have reached the card. Its own result
    // is dropped so that the download's is the one returned.
    static_cast<void>(bucket.update_diskcache_size());
    return result;
  });
}

int PhoneDrive::upload_sensor_data() {
  ResultTrace trace("Halvane::PhoneDrive::upload_sensor_data");
  SensorDataUpload* upload = nullptr;
  {
    const Mutex::ScopedLock lock(&upload_lock_);
    // One upload per drive at a time: a second caller is turned away and the running upload goes
    // on.
    if (sensor_upload_) return trace.leave(RC_FAILED);
    sensor_upload_ = std::make_unique<SensorDataUpload>(*this);
    upload = sensor_upload_.get();
  }
  // Without the lock, so that a cancel can reach the upload.
  const int result = exception_barrier([&] { return upload->Start(); });
  // Taken again for the reset, so that the upload cannot be destroyed while
  // cancel_upload_sensor_data is calling into it. The exception barrier above makes sure this
  // point is reached even if Start throws.
  const Mutex::ScopedLock lock(&upload_lock_);
  sensor_upload_.reset();
  return trace.leave(result);
}

void PhoneDrive::cancel_upload_sensor_data() {
  const TraceFn trace("Halvane::PhoneDrive::cancel_upload_sensor_data");
  const Mutex::ScopedLock lock(&upload_lock_);
  if (sensor_upload_) sensor_upload_->Cancel();
}

}  // namespace Halvane
