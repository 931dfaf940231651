/*
 * Checks the package protocol in both directions, without a server: items written to and read from
 * bytes, request URLs built from items, and pages of records decoded. An item is one byte of tag,
 * two of length and then the value, with low bytes first, and a tag of 0 ends the list. The last
 * tests cover the nesting guard that XML passes through on its way to TinyXML.
 */
#include <tinyxml.h>

#include "content/protocol/tlv.h"
#include "content/protocol/url_helper.h"
#include "content/protocol/xml.h"
#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;
using namespace std::string_literals;

TEST(Encode, WritesEachFormOfValue) {
  Encode items(1000, Encode::Mode::Hex);
  items.put_u16(1, 8);
  items.put_bool(99, true);
  items.put_cstr(68, "OS");
  items.put_cstr(68, nullptr);
  items.put_wstring(2, L"é🗺");
  items.put_u64(5, 0x0102030405060708);
  items.put_end();
  // Narrow text is sent with its final zero byte, so "OS" has length 3, while a null pointer gives
  // length 0. Wide text goes out as UTF-16: é takes one unit, the map sign two, and the final zero
  // one, 8 bytes in all.
  EXPECT_EQ(items.output(),
            "0102000800"
            "630100FF"
            "4403004F5300"
            "440000"
            "020800E9003DD8FADD0000"
            "0508000807060504030201"
            "000000");
}

TEST(Encode, LeavesOutAnItemThatDoesNotFitAndGoesOn) {
  // The first item takes 5 of the 8 bytes. The second needs 4 and is left out, but the end mark
  // needs 3 and still fits.
  Encode items(8, Encode::Mode::Raw);
  items.put_u16(1, 8);
  items.put_u8(2, 1);
  items.put_end();
  EXPECT_EQ(items.output(), "\1\2\0\x08\0\0\0\0"s);
  EXPECT_FALSE(items.holds_all());
  // The length field has 16 bits, so 65536 bytes are refused however much room there is.
  EXPECT_FALSE(Encode(100'000, Encode::Mode::Raw).put(1, std::string(65536, 'x')));
}

TEST(Decode, KeepsTheItemsBeforeTheEndOrAFault) {
  // Input may stop without an end mark, but only between items. A length of 5 with 2 bytes left,
  // or a header that is cut short, is a fault.
  const std::tuple<std::string, std::size_t, bool> cases[] = {
      {"0102000800000000", 1, true}, {"010100aa\n020000", 2, true}, {"\1\0\0\0\2\0\0"s, 1, true},
      {"\1\0\0\2\5\0ab"s, 1, false}, {"\1\0\0\2\0"s, 1, false},     {"", 0, true}};
  for (const auto& [input, count, sound] : cases) {
    Decode decoder({});
    EXPECT_EQ(decoder.decode(input, Decode::Mode::Automatic), sound) << wire::hex(input);
    EXPECT_EQ(decoder.items().size(), count) << wire::hex(input);
  }
  EXPECT_FALSE(TlvItem(1, "abc").as_u32());
  EXPECT_FALSE(TlvItem(1, "").as_wstring());
  EXPECT_EQ(TlvItem(1, "a\0\0"s).as_wstring(), L"a");
  EXPECT_FALSE(TlvItem(1, "a\0\0"s).is_string(true));
}

TEST(PackagePages, ARequestCarriesOnlyTheTextsThatAreSet) {
  const std::wstring head =
      L"http://s/pg?"
      "0102000800"
      "4102006D00"
      "3F04000A000000";
  const std::wstring tail =
      L"630100FF"
      "030400F4010000"
      "310400E8030000"
      "000000";
  EXPECT_EQ(URL_Helper::encode_request_url(L"http://s/", {L"m"}, 1000), head + tail);
  // The optional texts go between head and tail, and the missing slash after the host is supplied.
  EXPECT_EQ(URL_Helper::encode_request_url(L"http://s", {L"m", L"l", L"1", L"x"}, 1000),
            head +
                L"0204006C000000"
                "44040056657200"
                "45040031000000"
                "4403004F5300"
                "4502007800" +
                tail);
  EXPECT_FALSE(URL_Helper::encode_request_url(std::wstring(2048, L's'), {L"m"}, 0));
}

TEST(PackagePages, ARequestThatCannotHoldAllItsItemsIsNotSent) {
  // The longest language that leaves room for the rest, one that crowds out the offset, and one
  // that does not fit at all.
  for (const auto& [length, fits] : {std::pair{234, true}, {240, false}, {250, false}}) {
    const PackageRequest request{L"m", std::wstring(length, L'l')};
    EXPECT_EQ(URL_Helper::encode_request_url(L"http://s", request, 0).has_value(), fits) << length;
  }
}

TEST(PackagePages, AttributesComeInEitherOrderAndAFaultEndsThePage) {
  const std::string page =
      wire::item(84, wire::text(u"\"v\"")) + wire::item(83, wire::text(u"\"NAME\"")) +
      wire::record({1, 0, u"東京 🗺", {{"Empty", ""}}}) +
      wire::record({2, 0, u"", {{"Lost", "x"}}}) + wire::record({3, 1, u"third"}) +
      wire::record({4, 0, u"cut"}).substr(0, 9);
  std::vector<ServerRecord> records;
  // The record without a URL is counted but not stored, and its attribute does not pass to the
  // next record. The cut record is not counted.
  EXPECT_EQ(URL_Helper::decode_records(page, records), 3u);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].url, L"東京 🗺");
  EXPECT_EQ(records[0].attributes, (std::map<std::wstring, std::wstring>{{L"name", L"v"}}));
  EXPECT_EQ(records[1].parent_id, 1u);
  EXPECT_TRUE(records[1].attributes.empty());
}

std::string repeated(const std::string& text, int times) {
  std::string result;
  while (times-- > 0) result += text;
  return result;
}

bool parses(const std::string& text) {
  TiXmlDocument document;
  std::string error;
  return parse_xml(text, document, error);
}

// Each level contains something that looks like its end but is not, such as a closing tag in a
// comment or behind a byte that TinyXML takes for the start of a longer character. The elements
// stay open, so parsing has to fail; the point is that it returns instead of recursing 200'000
// levels deep.
TEST(Xml, DeepNestingIsAParseErrorHoweverItHides) {
  for (const char* level :
       {"<a>", "<a b='/>'>", "<a><!--</a>-->", "<a><![CDATA[></a>]]>", "<a>&#x</a>x41;",
        "<a>\xF0</a>", "<a><?xml version='></a>'?>", "<a b='\xC3'/>'>"}) {
    EXPECT_FALSE(parses("<?xml version='1.0'?>" + repeated(level, 200'000))) << level;
  }
}

TEST(Xml, OrdinaryDocumentsPassTheNestingGuard) {
  // The siblings must not add up: a guard that missed "/>" or the blank in "</a >" would count
  // 1000 levels or more.
  EXPECT_TRUE(parses("\xEF\xBB\xBF<!DOCTYPE p><p>" +
                     repeated("<a b='>é' c=\"'\"/><!--<a>--><a>&#233;é</a >", 1000) + "</p>"));
  // In UTF-8 the byte E9 would swallow the two bytes after it, here a quote or a bracket, so the
  // declared encoding has to be respected.
  EXPECT_TRUE(
      parses("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><p name=\"caf\xE9\">caf\xE9</p>"));
}

}  // namespace
}  // namespace Halvane
