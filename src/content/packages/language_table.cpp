#include "content/packages/language_table.h"

#include "frame/text.h"

namespace Halvane {
namespace {

constexpr std::pair<std::wstring_view, std::wstring_view> kLanguages[] = {
    {L"english", L"L01"},    {L"french", L"L02"},
    {L"german", L"L03"},     {L"spanish", L"L04"},
    {L"italian", L"L05"},    {L"swedish", L"L06"},
    {L"danish", L"L07"},     {L"norwegian", L"L08"},
    {L"finnish", L"L09"},    {L"english_us", L"L10"},
    {L"portuguese", L"L13"}, {L"turkish", L"L14"},
    {L"russian", L"L16"},    {L"hungarian", L"L17"},
    {L"dutch", L"L18"},      {L"czech", L"L25"},
    {L"slovak", L"L26"},     {L"polish", L"L27"},
    {L"slovenian", L"L28"},  {L"taiwanese_chinese", L"L29"},
    {L"cantonese", L"L30"},  {L"mandarin_chinese", L"L31"},
    {L"thai", L"L33"},       {L"afrikaans", L"L34"},
    {L"arabic", L"L37"},     {L"bulgarian", L"L42"},
    {L"catalan", L"L44"},    {L"croatian", L"L45"},
    {L"estonian", L"L49"},   {L"farsi", L"L50"},
    {L"french_ca", L"L51"},  {L"French (Canada)", L"L51"},
    {L"greek", L"L54"},      {L"hindi", L"L58"},
    {L"indonesian", L"L59"}, {L"korean", L"L65"},
    {L"latvian", L"L67"},    {L"lithuanian", L"L68"},
    {L"malay", L"L70"},      {L"brazilian", L"L76"},
    {L"romanian", L"L78"},   {L"mexican", L"L83"},
    {L"tamil", L"L87"},      {L"urdu", L"L94"},
    {L"basque", L"L401"},    {L"galician", L"L402"}};

}  // namespace

bool LanguageTable::find(std::wstring_view name, std::wstring& code) {
  for (const auto& [language, language_code] : kLanguages) {
    if (!equals_ignoring_case(language, name)) continue;
    code = language_code;
    return true;
  }
  return false;
}

}  // namespace Halvane
