/*
 * Holds one event for the host: a type and, depending on it, a phone, a drive or the figures of a
 * progress report. Each constructor fills the fields of its kind. The Get methods check the type
 * first; when it does not fit they answer RC_FAILED and leave their arguments alone. Dump makes
 * the same distinction to write the event as text for the log.
 */
#include "halvane/message.h"

#include <array>

#include "frame/trace_format.h"
#include "halvane/phone.h"
#include "halvane/phone_drive.h"
#include "halvane/results.h"
#include "halvane/text.h"

namespace Halvane {
namespace {

// The value of a type is the index here, so the order must follow the values of the enum. The 13
// names cover 0 to 12; other values read as "unknown".
constexpr std::array kTypeNames = {L"MSG_NOTHING",
                                   L"MSG_PHONE_FOUND",
                                   L"MSG_PHONE_LOST",
                                   L"MSG_DRIVE_FOUND",
                                   L"MSG_DRIVE_LOST",
                                   L"MSG_DOWNLOAD_PROGRESS",
                                   L"MSG_UNZIP_PROGRESS",
                                   L"MSG_DELETE_PROGRESS",
                                   L"MSG_API_UPDATE_AVAILABLE",
                                   L"MSG_FINISH",
                                   L"MSG_QUERYING_SERVER",
                                   L"MSG_INSTALL_PROGRESS",
                                   L"MSG_INSTALL_USER_ACTION_NEEDED"};

constexpr std::array kProgressNames = {L"PACKAGE_STARTED", L"PACKAGE_FINISHED", L"ITEM_STARTED",
                                       L"ITEM_FINISHED", L"ITEM_PROGRESS"};

template <typename Names>
const wchar_t* name_in(const Names& names, std::int32_t value, const wchar_t* fallback) {
  // A negative value becomes a huge index and so gets the fallback as well.
  const auto index = static_cast<std::size_t>(value);
  return index < names.size() ? names[index] : fallback;
}

bool is_about_phone(MessageType type) {
  return type == MSG_PHONE_FOUND || type == MSG_PHONE_LOST;
}

// MSG_QUERYING_SERVER is not among these, so GetPhoneDrive answers RC_FAILED for it; Dump asks for
// that type separately to print its drive.
bool is_about_drive(MessageType type) {
  return type == MSG_DRIVE_FOUND || type == MSG_DRIVE_LOST;
}

bool is_progress(MessageType type) {
  return type == MSG_DOWNLOAD_PROGRESS || type == MSG_UNZIP_PROGRESS ||
         type == MSG_DELETE_PROGRESS || type == MSG_INSTALL_PROGRESS;
}

}  // namespace

// Reports a failure until another message is assigned to it, as MessageQueue::pop does.
Message::Message() : result_(RC_FAILED) {}

Message::Message(MessageType type) : type_(type) {}

Message::Message(MessageType type, Phone* phone) : type_(type), phone_(phone) {}

// Asks the drive for its phone right away, so the drive must be alive here. A null drive leaves
// the phone null too.
Message::Message(MessageType type, PhoneDrive* drive)
    : type_(type), phone_(drive == nullptr ? nullptr : drive->phone()), drive_(drive) {}

Message::Message(MessageType type, ProgressType progress_type, int result, unsigned id,
                 const std::int64_t& bytes1, const double& percent1, const std::int64_t& bytes2,
                 const double& percent2)
    : type_(type),
      progress_type_(progress_type),
      result_(result),
      id_(id),
      bytes1_(bytes1),
      percent1_(percent1),
      bytes2_(bytes2),
      percent2_(percent2) {}

MessageType Message::Type() const {
  return type_;
}

int Message::Result() const {
  return result_;
}

int Message::GetPhone(Phone*& phone) const {
  if (!is_about_phone(type_)) return RC_FAILED;
  // May be null in spite of RC_OK, when the message was made with a null phone.
  phone = phone_;
  return RC_OK;
}

int Message::GetPhoneDrive(PhoneDrive*& drive) const {
  if (!is_about_drive(type_)) return RC_FAILED;
  drive = drive_;
  return RC_OK;
}

int Message::GetProgress(ProgressType& progress_type, int& result, unsigned& id,
                         std::int64_t& bytes1, double& percent1, std::int64_t& bytes2,
                         double& percent2) const {
  if (!is_progress(type_)) return RC_FAILED;
  progress_type = progress_type_;
  result = result_;
  id = id_;
  bytes1 = bytes1_;
  percent1 = percent1_;
  bytes2 = bytes2_;
  percent2 = percent2_;
  return RC_OK;
}

const wchar_t* Message::ToString() const {
  return name_in(kTypeNames, type_, L"unknown");
}

void Message::Dump(std::wstring& text) const {
  // Replaces what `text` held. A type without further data, such as MSG_FINISH, leaves just its
  // name and a space.
  text = std::wstring(ToString()) + L' ';
  if (is_about_phone(type_)) {
    // Reads from the phone itself, as the next branch does from the drive, so both must still
    // exist. The message queue therefore calls Dump when a message is posted and keeps the text.
    text += phone_ == nullptr ? L"null" : phone_->friendly_name();
  } else if (is_about_drive(type_) || type_ == MSG_QUERYING_SERVER) {
    text += drive_ == nullptr ? L"null" : drive_->home_path();
  } else if (is_progress(type_)) {
    text += to_wstring(
        format_text("type: %s id: %u result: %d bytes1: %d percent1: %g bytes2: %d percent2: %g",
                    {name_in(kProgressNames, progress_type_, L"???"), id_, result_, bytes1_,
                     percent1_, bytes2_, percent2_}));
  }
}

}  // namespace Halvane
