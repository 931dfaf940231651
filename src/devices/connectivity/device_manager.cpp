// Finding phones through Tandrel: the static side of QRVFileSystem.

#include "devices/connectivity/device_manager.h"

#include <algorithm>
#include <atomic>

#include "content/packages/vexal_devices.h"
#include "devices/connectivity/device_notify.h"
#include "devices/connectivity/qrv_file_system.h"
#include "devices/phone_manager.h"
#include "frame/text.h"
#include "frame/trace.h"
#include "halvane/phone.h"
#include "platform/clock.h"
#include "platform/process_wide.h"

namespace Halvane {
namespace {

std::atomic<tandrel::DmHandle> device_manager{nullptr};
HALVANE_PROCESS_WIDE LynkDevDeviceNotify device_notify;

DeviceType device_type_of(std::uint32_t device_class) {
  constexpr std::pair<std::uint32_t, DeviceType> kClasses[] = {{0x1000001, DEVICE_TRL},
                                                               {0x2000010, DEVICE_SMARTPHONE_1},
                                                               {0x2000020, DEVICE_SMARTPHONE_2},
                                                               {0x2000100, DEVICE_SMARTPHONE_3},
                                                               {0x2001000, DEVICE_SMARTPHONE_4}};
  for (const auto& [known_class, type] : kClasses) {
    if (known_class == device_class) return type;
  }
  return DEVICE_UNKNOWN;
}

/// Hands the phone's information of one kind to `read`, if Tandrel has it.
template <typename Info, typename Read>
tandrel::Code query_device(const Phone& phone, std::uint32_t kind, Read read) {
  void* info = nullptr;
  const tandrel::Code code =
      LYNAGetDeviceInfo(device_manager, phone.serial_number().c_str(), kind, &info);
  if (code != tandrel::kOk) return code;
  const ReleaseAtEnd free_info([&] { LYNAFreeDeviceInfoStructure(kind, info); });
  read(info == nullptr ? Info{} : *static_cast<const Info*>(info));
  return code;
}

tandrel::Code query_text(const Phone& phone, std::uint32_t kind, std::wstring& text) {
  return query_device<tandrel::TextInfo>(
      phone, kind, [&](const tandrel::TextInfo& info) { text = to_wstring_or_empty(info.text); });
}

void read_general_info(Phone& phone) {
  const tandrel::Code code = query_device<tandrel::GeneralInfo>(
      phone, tandrel::kGeneralInfo, [&](const tandrel::GeneralInfo& info) {
        phone.set_can_install_sis((info.capabilities & tandrel::kCanInstallApplications) != 0);
        phone.set_can_list_applications((info.capabilities & tandrel::kCanListApplications) != 0);
        phone.set_model_name(to_wstring_or_empty(info.model));
        phone.set_device_type(device_type_of(info.device_class));
      });
  if (code != tandrel::kOk) {
    Tracer::TraceWarning("LYNAGetDeviceInfo() with phone %s failed (ret=0x%X)",
                         phone.friendly_name(), code);
  }
}

void read_sim_numbers(Phone& phone) {
  const std::wstring name = phone.friendly_name();
  std::wstring imsi;
  if (const tandrel::Code code = query_text(phone, tandrel::kImsiInfo, imsi);
      code == tandrel::kOk) {
    Tracer::TraceInfo("imsi of phone %s = %s", name, imsi);
  } else {
    Tracer::TraceWarning("imsi of phone %s not available (ret=0x%X)", name, code);
  }
  phone.set_imsi(imsi);

  if (!phone.is_trl()) return;
  std::wstring iccid;
  if (const tandrel::Code code = query_text(phone, tandrel::kIccidInfo, iccid);
      code == tandrel::kOk) {
    phone.set_iccid(decode_iccid(iccid));
    Tracer::TraceInfo("iccid of phone %s = %s", name, phone.iccid());
  } else {
    Tracer::TraceWarning("iccid of phone %s not available (ret=0x%X)", name, code);
  }
}

/// Takes every step whatever the others answer, and tells whether all succeeded.
bool close_device_manager() {
  const tandrel::DmHandle manager = device_manager.exchange(nullptr);
  const std::initializer_list<tandrel::Code> codes = {
      manager == nullptr ? tandrel::kOk : LYNACloseDM(manager), LynkFile.terminate(0),
      LynkDev.terminate(0)};
  return std::ranges::all_of(codes, [](tandrel::Code code) { return code == tandrel::kOk; });
}

}  // namespace

tandrel::DmHandle get_device_manager_handle() {
  return device_manager;
}

std::wstring decode_iccid(const std::wstring& text) {
  if (text.starts_with(L"89")) return text;
  std::wstring swapped = text;
  for (std::size_t i = 1; i < swapped.size(); i += 2) std::swap(swapped[i - 1], swapped[i]);
  return swapped;
}

std::uint64_t impl_get_phone_time(const Phone& /*phone*/) {
  constexpr std::int64_t kTwelveHours = 12 * 60 * 60;
  return static_cast<std::uint64_t>(platform_get_time() - kTwelveHours) * 1000;
}

int QRVFileSystem::initialize() {
  ResultTrace trace("Halvane::QRVFileSystem::initialize");
  VexalDevices::instance();

  if (const tandrel::Code code = LynkDev.initialize(tandrel::kInterfaceVersion, 0);
      code != tandrel::kOk) {
    Tracer::TraceError("%s failed in LynkDev_Initialize( ) with %d", trace.name(), code);
    return trace.leave(RC_CONNECTIVITY_FAILED);
  }
  Tracer::TraceInfo("LynkDev version: %d", LynkDev_GetAPIVersion());
  if (const tandrel::Code code = LynkFile.initialize(tandrel::kInterfaceVersion, 0);
      code != tandrel::kOk) {
    LynkDev.terminate(0);
    Tracer::TraceError("QRVFileSystem::initialize( ) failed in LynkFile_Initialize( ) with %d",
                       code);
    return trace.leave(RC_CONNECTIVITY_FAILED);
  }
  Tracer::TraceInfo("LynkFile version: %d", LynkFile_GetAPIVersion());

  const auto give_up = [&](const char* step, auto code) {
    device_notify.close();
    close_device_manager();
    Tracer::TraceError("%s failed in %s( ) with %d", trace.name(), step, code);
    return trace.leave(RC_FAILED);
  };
  tandrel::DmHandle manager = nullptr;
  if (const tandrel::Code code = LYNAOpenDM(&manager); code != tandrel::kOk)
    return give_up("LYNAOpenDM", code);
  device_manager = manager;
  if (const int result = get_phones_list(); result != RC_OK)
    return give_up("get_phones_list", result);
  device_notify.open();
  if (const tandrel::Code code =
          LYNARegisterDMNotifyIF(manager, tandrel::kRegister, &device_notify);
      code != tandrel::kOk) {
    return give_up("LYNARegisterDMNotifyIF", code);
  }
  return trace.leave(RC_OK);
}

int QRVFileSystem::finalize() {
  ResultTrace trace("Halvane::QRVFileSystem::finalize");
  const tandrel::Code code =
      LYNARegisterDMNotifyIF(device_manager, tandrel::kUnregister, &device_notify);
  device_notify.close();
  const bool closed = close_device_manager();
  return trace.leave(code == tandrel::kOk && closed ? RC_OK : RC_FAILED);
}

int QRVFileSystem::get_phones_list() {
  ResultTrace trace("Halvane::QRVFileSystem::get_phones_list");
  const TandrelModule::Claim claim(LynkDev);
  std::uint32_t count = 0;
  if (claim.library() == nullptr || LYNAGetDeviceCount(device_manager, &count) != tandrel::kOk) {
    return trace.leave(RC_FAILED);
  }
  if (count == 0) return trace.leave(RC_OK);

  std::vector<tandrel::DeviceRecord> records(count);
  if (LYNAGetDevices(device_manager, &count, records.data()) != tandrel::kOk)
    return trace.leave(RC_FAILED);
  records.resize(std::min<std::size_t>(count, records.size()));
  for (const tandrel::DeviceRecord& record : records) {
    try {
      if (record.serial_number != nullptr) add_phone(record, 0);
    } catch (const std::exception&) {
      Tracer::TraceError("exception in get_phones_list( ) while enumerating phones");
    }
  }
  LYNAFreeDeviceStructure(static_cast<std::uint32_t>(records.size()), records.data());
  return trace.leave(RC_OK);
}

void QRVFileSystem::add_phone(const tandrel::DeviceRecord& record, std::uint32_t media) {
  Phone& phone = *PhoneManager::AddPhone(to_wstring_or_empty(record.friendly_name),
                                         to_wstring_or_empty(record.serial_number));
  phone.set_model_name(to_wstring_or_empty(record.model));
  phone.set_manufacturer(to_wstring_or_empty(record.manufacturer));
  get_phone_properties(phone);
  create_drives(phone, media);
}

void QRVFileSystem::get_phone_properties(Phone& phone) {
  const std::wstring name = phone.friendly_name();
  try {
    Tracer::TraceInfo("start get_phone_properties for phone %s", name);
    read_general_info(phone);
    if (std::uint32_t generation = 0; find_device_generation(phone, generation))
      phone.set_device_generation(generation);
    Tracer::TraceInfo("model name of phone %s = %s", name, phone.model_name());
    Tracer::TraceInfo("device type of phone %s = %d", name, phone.device_type());
    Tracer::TraceInfo("device generation of phone %s = %d", name, phone.device_generation());
    Tracer::TraceInfo("device supports SIS applications' installation: %s",
                      yes_or_no(phone.can_install_sis()));
    Tracer::TraceInfo("device supports installed applications' listing: %s",
                      yes_or_no(phone.can_list_applications()));
    read_sim_numbers(phone);
  } catch (const std::exception&) {
    Tracer::TraceError("exception in get_phone_properties( )");
  }
  Tracer::TraceInfo("finished get_phone_properties for phone %s", name);
}

bool QRVFileSystem::find_device_generation(const Phone& phone, std::uint32_t& generation) {
  const std::wstring model = phone.model_name();
  if (DeviceProperties listed; VexalDevices::instance().get_generation(model, listed)) {
    generation = listed.generation;
    Tracer::TraceDebug("device generation for model %s found in package 'mclients': %d", model,
                       generation);
    return true;
  }
  Tracer::TraceDebug("device generation for model %s not found in package 'mclients'", model);
  const auto read = [&](const tandrel::GenerationInfo& info) { generation = info.generation; };
  return query_device<tandrel::GenerationInfo>(phone, tandrel::kGenerationInfo, read) ==
         tandrel::kOk;
}

void QRVFileSystem::create_drives(Phone& phone, std::uint32_t media) {
  const std::wstring name = phone.friendly_name();
  const FsHandleGuard guard(phone.serial_number(),
                            {.media = media == 0 ? tandrel::kAnyMedia : media});
  if (guard.handle() == nullptr) {
    Tracer::TraceError("LYNAOpenFS() failed for phone %s", name);
    return;
  }
  Tracer::TraceInfo("LYNAOpenFS returned: phone:%s media:0x%X dev_id:0x%X", name,
                    guard.link().media, guard.link().device_id);

  guard.for_each_folder(tandrel::kPhoneRoot, [&](const tandrel::FolderRecord& memory) {
    if (memory.memory_type == nullptr)
      Tracer::TraceInfo("LYNAPI_FOLDER_INFO.pstrMemoryType is NULL");
    Tracer::TraceInfo("LYNAFindNextFolder found: name:%s label:%s type:%s", memory.name,
                      memory.label,
                      memory.memory_type == nullptr ? kDefaultMemoryType : memory.memory_type);
    const std::wstring path = tandrel::kPhoneRoot + to_wstring_or_empty(memory.name);
    try {
      PhoneManager::AddPhoneDrive(
          &phone, std::make_unique<QRVFileSystem>(phone.serial_number(), guard.link(), path), true);
    } catch (const UnreadableMemory&) {
      Tracer::TraceError("construction of filesystem object failed: %s - %s", name, path);
    }
  });
}

}  // namespace Halvane
