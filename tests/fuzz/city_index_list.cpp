#include "content/card/city_index_manager.h"
#include "frame/text.h"
#include "fuzzer.h"

using namespace Halvane;

void fuzz(const std::string& input) {
  MemoryCard card;
  card.files = {{L"/card\\qf", "1;c\\d"},
                {L"/card\\c\\d\\config.cfg", std::string(24, '\0')},
                {L"/card\\c\\Gridhaven\\cityindex.xml", input}};
  card.initialize_mapsettings();

  // Whatever was read, and whatever the server calls an index, the list that is written can be
  // read.
  const std::wstring name = to_wstring(input.substr(0, 16));
  CityIndexManager list(card);
  list.add_folder(URLInfo(name, L"", L"", L"", L"", L"", L"", 0, 0, 5, 0, 0, {}),
                  L"/card\\c\\d\\ClientIndex\\a\\b");
  require(list.save());
  require(CityIndexManager(card).has_cityindex(5));
}
