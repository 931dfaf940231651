#pragma once

#include <atomic>
#include <string>

namespace Halvane {

class FileSystem;
class PhoneDrive;

/// One run that posts a card's sensor files and deletes those that the service accepts.
///
/// A waiting file is named "s….db". While it is being sent it begins with "t", which marks it as
/// taken.
class SensorDataUpload {
 public:
  explicit SensorDataUpload(PhoneDrive& drive);
  ~SensorDataUpload();

  /// A file that could not be sent waits for the next run and is no failure. One that could not be
  /// renamed or deleted is; the run goes on with the others and answers it at the end.
  [[nodiscard]] int Start();
  /// Any thread may call. An exchange that is under way is finished first.
  void Cancel();

 private:
  int check_result(int result) const;
  int DoUpload();
  int HandleFile(const std::wstring& path);
  int LockFile(const std::wstring& path, std::wstring& locked);
  int UnlockFile(const std::wstring& locked);
  int DeleteLockedFile(const std::wstring& locked);
  int RenameFile(const std::wstring& path, wchar_t letter, std::wstring& new_path);
  int UploadFile(const std::wstring& locked);
  int EncodeURL(std::string& url) const;

  PhoneDrive& drive_;
  FileSystem& file_system_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace Halvane
