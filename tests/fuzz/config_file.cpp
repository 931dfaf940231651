/*
 * Fuzzes the reading of a config file, then raises its disk cache size by one and requires a
 * second read to give the new size.
 */
#include "content/card/config_file.h"

#include "frame/exceptions.h"
#include "fuzzer.h"

using namespace Halvane;

void fuzz(const std::string& input) {
  MemoryCard card;
  card.files[L"config"] = input;
  std::optional<ConfigFile> file;
  try {
    file.emplace(card, L"config");
  } catch (const PhoneDriveInvalidException&) {
    // Refusing an input is a correct outcome.
    return;
  }
  require(file->set_diskcache_size(file->diskcache_size() + 1) == RC_OK);
  require(ConfigFile(card, L"config").diskcache_size() == file->diskcache_size());
  require(card.files[L"config"].substr(0, 20) == input.substr(0, 20));
}
