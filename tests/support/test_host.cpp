// A host for the tests that need a second process.
//
//   test_host idle                      has the library loaded, and waits
//   test_host count                     prints its instance number, and waits
//   test_host download ROOT CARD ID     downloads a region onto a folder, prints "unzipping" at
//                                       each unzip progress and "result" with the result at the end
//   test_host leave ROOT                starts the library and exits while a thread is in
//                                       get_message

#include <unistd.h>

#include <iostream>
#include <thread>

#include "halvane/halvane.h"

using namespace Halvane;

namespace {

void report_unzipping() {
  for (Message message; get_message(message, 0) == RC_OK;) {
    std::wstring text;
    message.Dump(text);
    if (text.starts_with(L"MSG_UNZIP_PROGRESS type: ITEM_PROGRESS"))
      std::cout << "unzipping" << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string& command = arguments.at(0);
  if (command == "idle") {
    std::cout << is_little_endian() << std::endl;
  } else if (command == "count") {
    const HVAPIAlreadyRunning instance;
    std::cout << instance.GetInstanceNumber() << std::endl;
    pause();
  } else if (command == "download") {
    set_server_root(to_wstring(arguments.at(1)));
    select_phone_drive(KWCreatePhoneDrive(L"http://", to_wstring(arguments.at(2)))->id());
    std::thread(report_unzipping).detach();
    const int result = download({static_cast<unsigned>(std::stoul(arguments.at(3)))});
    std::cout << "result " << result << std::endl;
  } else {
    set_server_root(to_wstring(arguments.at(1)));
    const int result = initialize(INIT_MEMORY_CARD_ONLY);
    for (int i = 0; i < 50'000; ++i) post_quit_message();
    std::thread(report_unzipping).detach();
    return result == RC_CONNECTIVITY_FAILED ? 0 : 1;
  }
  pause();
}
