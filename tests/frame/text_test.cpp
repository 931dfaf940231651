/*
 * Checks the text helpers with literal inputs and expected results: conversion between UTF-8 and
 * wide text, number reading, splitting, line reading, path handling, MD5 and printf-like
 * formatting. The tests share no state, so each can be read and changed alone. Only MD5 is
 * compared with a second implementation instead of literals.
 */
#include "frame/text.h"

#include "frame/exceptions.h"
#include "frame/md5.h"
#include "frame/paths.h"
#include "frame/trace_format.h"
#include "support/harness.h"

namespace Halvane {
namespace {

using testing::ElementsAre;

TEST(Text, ConvertsUtf8WholeAndStopsAtInvalidInput) {
  EXPECT_EQ(to_wstring("Köln 東京 🗺"), L"Köln 東京 🗺");
  EXPECT_EQ(to_string(L"Köln 東京 🗺"), "Köln 東京 🗺");
  // In turn: a byte that UTF-8 never uses, a sequence cut off by the end, an overlong slash, an
  // encoded surrogate, a value above U+10FFFF and a sequence cut off by a letter. The z must not
  // appear, as the conversion stops at the bad bytes and does not skip them.
  for (const char* invalid : {"ab\xFF", "ab\xC3", "ab\xC0\xAFz", "ab\xED\xA0\x80z",
                              "ab\xF4\x90\x80\x80z", "ab\xE2\x82z"}) {
    EXPECT_EQ(to_wstring(invalid), L"ab");
  }
  // A lone surrogate has no UTF-8 form, so the b after it is lost too.
  EXPECT_EQ(to_string({L'a', wchar_t{0xD800}, L'b'}), "a");
}

TEST(Text, NumbersAreReadAsAStreamWouldAndMustFit) {
  EXPECT_EQ(parse_number<std::uint32_t>(L"  42abc"), 42u);
  EXPECT_EQ(parse_number<std::uint32_t>(L"4294967295"), 4294967295u);
  EXPECT_EQ(parse_number<std::uint64_t>(L"4294967296"), 4294967296u);
  std::uint32_t number = 7;
  // The last text is one more than 32 bits hold. A failed read must leave the target alone, hence
  // the 7 checked afterwards.
  for (const wchar_t* text : {L"", L"x1", L"-", L"4294967296"})
    EXPECT_THROW(from_wstring(text, number), ConversionFailedException);
  EXPECT_EQ(number, 7u);

  // The list is appended to, so the 9 stays in front. Empty pieces and the x are passed over
  // without an exception.
  std::vector<std::uint32_t> list = {9};
  parse_number_list(L"1, 2,,x,3, ", list);
  EXPECT_THAT(list, ElementsAre(9, 1, 2, 3));
}

TEST(Text, IsTrimmedAndSplitWithoutEmptyPieces) {
  using Pair = std::pair<std::wstring, std::wstring>;
  EXPECT_THAT(tokenize(L".1..2.", L"."), ElementsAre(L"1", L"2"));
  EXPECT_THAT(tokenize(L"..", L"."), ElementsAre());
  EXPECT_EQ(split_first(L"key:", L":="), Pair(L"key", L""));
  // The separators are a set and the leftmost match wins: the equals sign comes before the colon
  // here, although the colon is listed first.
  EXPECT_EQ(split_first(L"a=b:c", L":="), Pair(L"a", L"b:c"));
  EXPECT_EQ(split_first(L"plain", L":"), Pair(L"plain", L""));
  EXPECT_EQ(trim(L" \t a b \t", L" \t"), L"a b");
  EXPECT_EQ(trim(L" \t ", L" \t"), L"");
  EXPECT_EQ(trim_left(L"\\\\a\\", L"\\"), L"a\\");

  std::wstring path = L"\\\\\\a\\\\b\\c\\\\";
  collapse_repeated(path, L'\\');
  EXPECT_EQ(path, L"\\a\\b\\c\\");

  std::map<std::wstring, std::wstring> values = {{L"kept", L"1"}};
  // Keys and values lose the blanks around them, a later line replaces an earlier one with the
  // same key, and a line without a separator gets an empty value. Entries already in the map stay.
  parse_key_values({L" version : 1.2 ", L"version:1.3", L"\tbare\t", L": x"}, values, L":");
  EXPECT_EQ(values, (std::map<std::wstring, std::wstring>{
                        {L"", L"x"}, {L"bare", L""}, {L"kept", L"1"}, {L"version", L"1.3"}}));
}

TEST(Text, LinesLoseCarriageReturnsAndKeepForeignBytes) {
  // The byte E9 is not valid UTF-8 where it stands, while C3 A9 is. Both must come back byte for
  // byte, and the carriage return inside the last line goes as well.
  std::string_view bytes = "a\r\n\nb\rc\xE9\xC3\xA9";
  std::vector<std::string> lines;
  for (std::wstring line; next_line(bytes, line);) lines.push_back(file_text(line));
  EXPECT_THAT(lines, ElementsAre("a", "", "bc\xE9\xC3\xA9"));
}

TEST(Paths, AreJoinedAndSplitAtEitherSeparator) {
  // The seam gets one separator: one that ends the first part is kept as it is, otherwise a
  // backslash is put in. An empty first part adds none, but an empty second part still leaves one
  // at the end.
  const std::wstring joins[][3] = {{L"E:", L"data", L"E:\\data"},
                                   {L"E:\\", L"\\data", L"E:\\data"},
                                   {L"", L"\\data", L"data"},
                                   {L"a/", L"b", L"a/b"},
                                   {L"a", L"", L"a\\"}};
  for (const auto& [first, second, joined] : joins) EXPECT_EQ(path_combine(first, second), joined);
  EXPECT_EQ(directory_part(L"a/b\\c.d"), L"a/b");
  EXPECT_EQ(directory_part(L"c.d"), L"");
  EXPECT_EQ(base_name(L"C:\\x.y/city.v2.zip"), L"city.v2");
  EXPECT_EQ(file_extension(L"a.b\\c"), L"b\\c");
}

TEST(Paths, OnlyThoseBelowARootHaveNames) {
  // Dots are resolved by name: a, then x taken back by the two dots, then b.
  EXPECT_THAT(*path_names_below(L"/card/", L"/card\\\\a/./x/../b\\"), ElementsAre(L"a", L"b"));
  EXPECT_THAT(*path_names_below(L"/", L"/a"), ElementsAre(L"a"));
  // The second path only shares its first letters with the root. The fourth climbs above the root
  // and comes back, which is refused as well.
  for (const wchar_t* path : {L"", L"/card2\\a", L"/card\\..", L"/card/a/../../card/a", L"a"}) {
    EXPECT_FALSE(path_names_below(L"/card", path)) << path;
  }
}

TEST(Md5, MatchesAnotherImplementationInAnyChunking) {
  // The sizes lie around MD5's 64-byte blocks. Padding takes at least 9 bytes, so 55 still fits
  // into one block (55 + 9 = 64) while 56 needs a second; 119 and 120 are the same step one block
  // later.
  for (const std::size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 10'000}) {
    std::string bytes = support::noise(size, 1);
    for (std::size_t i = 0; i < size; i += 3) bytes[i] = static_cast<char>(i);
    for (const std::size_t chunk : {1, 63, 64, 65, 100'000}) {
      Md5Context context;
      md5_init(context);
      for (std::size_t done = 0; done < size; done += chunk)
        md5_update(context, std::string_view(bytes).substr(done, chunk));
      Md5Digest digest;
      md5_final(context, digest);
      EXPECT_EQ(bytes_to_hex(digest), support::md5_of(bytes)) << size << " in " << chunk;
    }
  }
}

TEST(TraceFormat, PrintsEachArgumentByItsOwnType) {
  const wchar_t* no_text = nullptr;
  // The percent sign inside an argument is not read as a format again, and a null text prints as
  // nothing.
  EXPECT_EQ(format_text(L"%s|%s|%s|%s", {"narrow", L"wïde", std::string("%d"), no_text}),
            "narrow|wïde|%d|");
  EXPECT_EQ(format_text("%I64d %llu %d %d %u",
                        {std::int64_t{-5}, ~std::uint64_t{0}, std::size_t{7}, short{-1}, 3}),
            "-5 18446744073709551615 7 -1 3");
  EXPECT_EQ(format_text("0x%X %X %02d %c", {0x80100abcu, -1, 7, L'E'}), "0x80100ABC FFFFFFFF 07 E");
  EXPECT_EQ(format_text("%g%% %.0f", {100.0 / 3, 51200.4}), "33.3333% 51200");
  // The argument's type wins over the conversion's letter, and conversions left without an
  // argument are printed as they stand.
  EXPECT_EQ(format_text("%s %d %s %n", {1, "two"}), "1 two %s %n");
}

}  // namespace
}  // namespace Halvane
