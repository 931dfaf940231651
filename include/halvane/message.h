#pragma once

#include <cstdint>
#include <string>

#include "halvane/export.h"

namespace Halvane {

class Phone;
class PhoneDrive;

enum MessageType : std::int32_t {
  MSG_NOTHING = 0,
  MSG_PHONE_FOUND = 1,
  MSG_PHONE_LOST = 2,
  MSG_DRIVE_FOUND = 3,  ///< Without a drive: initialize has announced every device.
  MSG_DRIVE_LOST = 4,
  MSG_DOWNLOAD_PROGRESS = 5,
  MSG_UNZIP_PROGRESS = 6,
  MSG_DELETE_PROGRESS = 7,
  MSG_API_UPDATE_AVAILABLE = 8,  ///< Never posted.
  MSG_FINISH = 9,
  MSG_QUERYING_SERVER = 10,
  MSG_INSTALL_PROGRESS = 11,
  MSG_INSTALL_USER_ACTION_NEEDED = 12,
};

enum ProgressType : std::int32_t {
  PACKAGE_STARTED = 0,
  PACKAGE_FINISHED = 1,
  ITEM_STARTED = 2,
  ITEM_FINISHED = 3,
  ITEM_PROGRESS = 4,
};

/// An event for the host. Its phone and drive belong to the library and are valid until finalize,
/// which drops the queued messages that name one.
class HALVANE_API Message {
 public:
  /// MSG_NOTHING with the result RC_FAILED; every other constructor starts from RC_OK.
  Message();
  explicit Message(MessageType type);
  Message(MessageType type, Phone* phone);
  Message(MessageType type, PhoneDrive* drive);
  Message(MessageType type, ProgressType progress_type, int result, unsigned id,
          const std::int64_t& bytes1, const double& percent1, const std::int64_t& bytes2,
          const double& percent2);

  MessageType Type() const;
  int Result() const;

  // Each of the three answers RC_FAILED, and leaves its arguments alone, for other message types.
  int GetPhone(Phone*& phone) const;
  int GetPhoneDrive(PhoneDrive*& drive) const;
  /// In the ITEM_PROGRESS of a download or unzip, the first pair counts the item and the second the
  /// package. In their other steps, the first pair counts downloaded bytes, the second stored ones.
  int GetProgress(ProgressType& progress_type, int& result, unsigned& id, std::int64_t& bytes1,
                  double& percent1, std::int64_t& bytes2, double& percent2) const;

  /// The name of the type.
  const wchar_t* ToString() const;
  /// Replaces `text` with one line that describes the message.
  void Dump(std::wstring& text) const;

 private:
  MessageType type_ = MSG_NOTHING;
  Phone* phone_ = nullptr;
  PhoneDrive* drive_ = nullptr;
  ProgressType progress_type_ = ITEM_PROGRESS;
  int result_ = 0;
  unsigned id_ = 0;
  std::int64_t bytes1_ = 0;
  double percent1_ = 0;
  std::int64_t bytes2_ = 0;
  double percent2_ = 0;
};

}  // namespace Halvane
