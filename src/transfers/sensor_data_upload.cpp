#include "transfers/sensor_data_upload.h"

#include "content/card/card_layout.h"
#include "content/card/map_settings.h"
#include "content/protocol/server_url.h"
#include "content/protocol/tags.h"
#include "content/protocol/tlv.h"
#include "devices/filesystem/file_system.h"
#include "frame/cancel_flag.h"
#include "frame/deployment.h"
#include "frame/exceptions.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "halvane/phone.h"
#include "http/http_client.h"

namespace Halvane {
namespace {

constexpr wchar_t kWaitingLetter = L's';
constexpr wchar_t kTakenLetter = L't';
constexpr std::uint64_t kMaxRenameAttempts = 1000;
constexpr std::size_t kMaxQueryLength = 255;
constexpr std::uint8_t kSensorFormat = 2;
constexpr long kAccepted = 200;

bool is_waiting(const std::wstring& path) {
  const std::wstring name = to_lower(file_name_part(path));
  return name.starts_with(kWaitingLetter) && has_extension(name, L"db");
}

}  // namespace

SensorDataUpload::SensorDataUpload(PhoneDrive& drive)
    : drive_(drive), file_system_(*drive.file_system()) {
  const TraceFn trace("Halvane::SensorDataUpload::SensorDataUpload");
}

SensorDataUpload::~SensorDataUpload() {
  const TraceFn trace("Halvane::SensorDataUpload::~SensorDataUpload");
}

void SensorDataUpload::Cancel() {
  const TraceFn trace("Halvane::SensorDataUpload::Cancel");
  cancelled_ = true;
}

int SensorDataUpload::check_result(int result) const {
  return cancelled_ ? RC_CANCELLED : PhoneDrive::CheckRC(result, &drive_);
}

int SensorDataUpload::Start() {
  ResultTrace trace("Halvane::SensorDataUpload::Start");
  const int result = DoUpload();
  const int flushed = file_system_.flush();
  return trace.leave(result == RC_OK ? flushed : result);
}

int SensorDataUpload::DoUpload() {
  ResultTrace trace("Halvane::SensorDataUpload::DoUpload");
  std::vector<std::wstring> files;
  const FileEntry folder(file_system_, CardLayout(file_system_).sensor_data);
  if (const int result = check_result(folder.files(files)); result != RC_OK)
    return trace.leave(result);

  int first_failure = RC_OK;
  for (const std::wstring& path : files) {
    const int result = is_waiting(path) ? check_result(HandleFile(path)) : RC_OK;
    if (is_interruption(result)) return trace.leave(result);
    if (first_failure == RC_OK) first_failure = result;
  }
  return trace.leave(check_result(first_failure));
}

int SensorDataUpload::HandleFile(const std::wstring& path) {
  ResultTrace trace("Halvane::SensorDataUpload::HandleFile");
  std::wstring locked;
  if (const int result = LockFile(path, locked); result != RC_OK) return trace.leave(result);
  // From here on the file is either deleted or given back, or no later run would look at it.
  const int sent = exception_barrier([&] { return UploadFile(locked); });
  if (sent == RC_OK) return trace.leave(DeleteLockedFile(locked));
  return trace.leave(check_result(UnlockFile(locked)));
}

int SensorDataUpload::LockFile(const std::wstring& path, std::wstring& locked) {
  ResultTrace trace("Halvane::SensorDataUpload::LockFile");
  const int result = RenameFile(path, kTakenLetter, locked);
  Tracer::TraceDebug("%s file %s renamed to %s for locking (ret=%d)", trace.name(), path, locked,
                     result);
  return trace.leave(result);
}

int SensorDataUpload::UnlockFile(const std::wstring& locked) {
  ResultTrace trace("Halvane::SensorDataUpload::UnlockFile");
  std::wstring unlocked;
  const int result = RenameFile(locked, kWaitingLetter, unlocked);
  Tracer::TraceDebug("%s locked file %s renamed to %s (ret=%d)", trace.name(), locked, unlocked,
                     result);
  return trace.leave(result);
}

int SensorDataUpload::DeleteLockedFile(const std::wstring& locked) {
  ResultTrace trace("Halvane::SensorDataUpload::DeleteLockedFile");
  return trace.leave(check_result(file_system_.delete_file(locked)));
}

/// RC_OK means that the file has been renamed, cancel or not.
int SensorDataUpload::RenameFile(const std::wstring& path, wchar_t letter, std::wstring& new_path) {
  ResultTrace trace("Halvane::SensorDataUpload::RenameFile");
  std::wstring name = letter + to_lower(file_name_part(path)).substr(1);
  int result = file_system_.rename_file(path, name, false);
  // The phone's clock counts whole seconds, so the attempt stands in for its milliseconds.
  for (std::uint64_t attempt = 0; result == RC_TARGET_EXISTS && attempt < kMaxRenameAttempts;
       ++attempt) {
    name = letter + std::to_wstring(drive_.phone()->phone_time() + attempt) + L".db";
    result = file_system_.rename_file(path, name, false);
  }
  if (result != RC_OK) return trace.leave(check_result(result));
  new_path = path_combine(directory_part(path), name);
  Tracer::TraceDebug("%s file %s renamed to %s", trace.name(), path, new_path);
  return trace.leave(RC_OK);
}

int SensorDataUpload::UploadFile(const std::wstring& locked) {
  ResultTrace trace("Halvane::SensorDataUpload::UploadFile");
  std::vector<char> bytes;
  std::string url;
  int result = check_result(file_system_.read_file(locked, bytes));
  if (result == RC_OK) result = EncodeURL(url);
  if (result != RC_OK) return trace.leave(result);

  long response_code = 0;
  std::string response;
  result = create_memory_uploader(to_wstring(url))->Upload(bytes, response_code, response);
  Tracer::TraceDebug("%s: upload of file %s to %s; response-code:%d; response:%s", trace.name(),
                     locked, url, response_code, response);
  result = check_result(result);
  return trace.leave(result == RC_OK && response_code != kAccepted ? RC_FAILED : result);
}

int SensorDataUpload::EncodeURL(std::string& url) const {
  ResultTrace trace("Halvane::SensorDataUpload::EncodeURL");
  const VersionInfo client = file_system_.required_map_settings()->qf_version();
  Encode query(kMaxQueryLength, Encode::Mode::Hex);
  query.put_u16(tag::kRequestType, request_type::kSensorData);
  // The service wants both parts under the major part's tag.
  query.put_u32(tag::kClientVersion[0], client.major);
  query.put_u32(tag::kClientVersion[0], client.minor);
  query.put_cstr(tag::kParameterName, "App");
  query.put_string(tag::kParameterValue, get_user_agent());
  query.put_u8(tag::kSensorFormat, kSensorFormat);
  query.put_u32(tag::kSensorClient, deployment::kSensorClientNumber);
  query.put_end();
  url = url_with_path(std::string("http://") + deployment::kSensorLabel + "." + content_domain(),
                      "tp") +
        query.output();
  return trace.leave(check_result(RC_OK));
}

}  // namespace Halvane
