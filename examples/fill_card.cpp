// A small host. It treats a folder as a memory card, puts a region and a voice on it, and deletes
// the region again.
//
//   fill_card SERVER-ROOT CARD-FOLDER

#include <halvane/halvane.h>

#include <future>
#include <iostream>
#include <map>
#include <stdexcept>

using namespace Halvane;
using ItemType = DownloadItem::ItemType;

namespace {

std::map<unsigned, std::string> titles;
std::map<ItemType::Type, unsigned> first_of_type;

void require(int result, const std::string& what) {
  if (result != RC_OK)
    throw std::runtime_error(what + " failed with result " + std::to_string(result));
}

void print_catalog(const std::vector<DownloadItem>& items, const std::string& indent) {
  for (const DownloadItem& item : items) {
    titles[item.id()] = to_string(item.title());
    first_of_type.emplace(item.type(), item.id());
    std::cout << indent << titles[item.id()];
    if (item.download_size() > 0) std::cout << " (" << item.download_size() << " bytes)";
    std::cout << '\n';
    print_catalog(item.sub_items(), indent + "  ");
  }
}

/// Draws a progress bar from the library's messages until the quit message comes.
void show_progress() {
  for (Message message; get_message(message, 0) == RC_OK && message.Type() != MSG_FINISH;) {
    ProgressType step{};
    int result = 0;
    unsigned id = 0;
    std::int64_t item_bytes = 0, package_bytes = 0;
    double item_percent = 0, package_percent = 0;
    message.GetProgress(step, result, id, item_bytes, item_percent, package_bytes, package_percent);
    if (message.Type() != MSG_DOWNLOAD_PROGRESS || step != ITEM_PROGRESS) continue;
    std::string bar(static_cast<std::size_t>(package_percent) * 40 / 100, '#');
    bar.resize(40, '.');
    std::cout << "\r  [" << bar << "] " << static_cast<int>(package_percent) << '%' << std::flush;
  }
  std::cout << '\n';
}

void print_card() {
  std::vector<unsigned> regions;
  std::vector<VoiceItem> voices;
  require(GetRegionList(regions), "listing the regions");
  require(GetVoicesList(voices), "listing the voices");
  std::cout << "On the card:\n";
  for (const unsigned id : regions) std::cout << "  region " << titles[id] << '\n';
  for (const VoiceItem& voice : voices) std::cout << "  voice " << to_string(voice.name) << '\n';
}

void fill_card(const std::wstring& folder) {
  // A host for real cards calls initialize here, and takes its drive from a MSG_DRIVE_FOUND.
  PhoneDrive* drive = KWCreatePhoneDrive(L"http://", folder);
  if (drive == nullptr || !drive->is_maps_drive())
    throw std::runtime_error("the folder is no maps card");
  const int selected = select_phone_drive(drive->id());
  if (selected != RC_MAP_UPDATE_AVAILABLE && selected != RC_VOICE_UPDATE_AVAILABLE)
    require(selected, "selecting the card");

  std::vector<DownloadItem> catalog;
  require(get_catalog(catalog), "loading the catalog");
  std::cout << "The server offers:\n";
  print_catalog(catalog, "  ");

  // An operation blocks the thread that calls it, so another one reads the messages.
  const unsigned region = first_of_type[ItemType::REGION];
  const unsigned voice = first_of_type[ItemType::VOICE];
  std::cout << "Downloading " << titles[region] << " and " << titles[voice] << ":\n";
  auto progress = std::async(std::launch::async, show_progress);
  const int downloaded = download({region, voice});
  post_quit_message();
  progress.wait();
  require(downloaded, "the download");
  print_card();

  std::cout << "Deleting " << titles[region] << ".\n";
  require(DeleteRegion(region), "deleting the region");
  print_card();
  std::cout << "The card is in " << to_string(drive->home_path()) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  try {
    if (argc != 3) throw std::runtime_error("usage: fill_card SERVER-ROOT CARD-FOLDER");
    require(set_server_root(to_wstring(argv[1])), "setting the server");
    fill_card(to_wstring(argv[2]));
  } catch (const std::runtime_error& error) {
    std::cerr << error.what() << '\n';
    status = 1;
  }
  finalize();
  return status;
}
