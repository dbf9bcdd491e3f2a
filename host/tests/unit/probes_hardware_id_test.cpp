// The device identifier must come out bit for bit the same on every build:
// address and processor-ID extraction, the hash message, SipHash-1-3, hex.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "probes/hardware_id.h"
#include "probes/siphash.h"

namespace fennick {
namespace {

using namespace std::string_literals;

// A tool's output and the text an extractor should take from it (none: the
// output is refused).
struct Extraction {
  std::string output;
  std::optional<std::string> text;
};

void expect_extractions(std::optional<std::string> (*extract)(std::string_view), std::span<const Extraction> cases) {
  for (const auto& c : cases) EXPECT_EQ(extract(c.output), c.text) << c.output;
}

TEST(DeviceIdentifierTest, WorkedExample) {
  const auto message = hardware_hash_message("001A2B3C4D5E", "BFEBFBFF00012345");
  EXPECT_EQ(message,
            "\x30\x30\x31\x41\x32\x42\x33\x43\x34\x44\x35\x45\xFF\x42\x46\x45\x42\x46\x42\x46\x46"
            "\x30\x30\x30\x31\x32\x33\x34\x35\xFF"s);
  EXPECT_EQ(siphash13(message), 0xB1DE6AE5E506A9DEULL);
  EXPECT_EQ(device_identifier("001A2B3C4D5E", "BFEBFBFF00012345"), "b1de6ae5e506a9de");
}

// Values from an independent implementation; they cover an empty final block,
// a nearly full one and a whole block followed by the length-only block.
TEST(DeviceIdentifierTest, SipHashBlockBoundaries) {
  EXPECT_EQ(siphash13(""), 0xd1fba762150c532cULL);
  EXPECT_EQ(siphash13("\x00\x01\x02\x03\x04\x05\x06"s), 0x2f098ab0c751325aULL);
  EXPECT_EQ(siphash13("\x00\x01\x02\x03\x04\x05\x06\x07"s), 0xead411e67ebe2eeaULL);
  // Many blocks, and lengths whose low byte is all the final block keeps
  // (values from CPython's siphash13 with a zero key).
  const auto counting = [](std::size_t n) {
    std::string m;
    for (std::size_t i = 0; i < n; ++i) m.push_back(static_cast<char>(i & 0xFF));
    return m;
  };
  EXPECT_EQ(siphash13(counting(255)), 0x5dc1f93ea135eb43ULL);
  EXPECT_EQ(siphash13(counting(300)), 0x4a3ee92cf03a1ab4ULL);
}

TEST(DeviceIdentifierTest, AddressSpellingChangesTheIdentifier) {
  struct Case {
    std::string ipconfig;
    std::string identifier;
  };
  const Case cases[] = {
      {"Physical Address. . . . . . . . . : 00-1A-2B-3C-4D-5E\r\n", "b1de6ae5e506a9de"},
      {"Physical Address. . . . . . . . . : 00-1a-2b-3c-4d-5e\r\n", "e5a5d3c1288d28b1"},
      {"Physical Address. . . . . . . . . : 00:1A:2B:3C:4D:5E\r\n", "53b124d9ea80d044"},
      // Seventeen hyphens match too: the adapter text is empty and the
      // message starts with its 0xFF marker.
      {"   -----------------\r\n", "9baaff7ca1712c17"},
  };
  for (const auto& c : cases) {
    const auto adapter = extract_adapter_text(c.ipconfig);
    ASSERT_TRUE(adapter.has_value()) << c.ipconfig;
    EXPECT_EQ(device_identifier(*adapter, "BFEBFBFF00012345"), c.identifier) << c.ipconfig;
  }
}

TEST(DeviceIdentifierTest, AdapterText) {
  const Extraction cases[] = {
      {"00-1A-2B-3C-4D-5E", "001A2B3C4D5E"},
      {"00:1A:2B:3C:4D:5E", "00:1A:2B:3C:4D:5E"},
      {"-----------------", ""},
      // The first adapter listed wins, in use or not.
      {"Ethernet adapter:\r\n   Physical Address. : AA-BB-CC-DD-EE-FF\r\n"
       "Wireless LAN adapter WLAN:\r\n   Physical Address. : 11-22-33-44-55-66\r\n",
       "AABBCCDDEEFF"},
      // A longer field before it gives its first 17 characters.
      {"Tunnel: 00-00-00-00-00-00-00-E0\r\nEthernet: 11-22-33-44-55-66\r\n", "000000000000"},
      // Mixed separators are one address to the pattern.
      {"00-1A:2B-3C:4D-5E", "001A:2B3C:4D5E"},
      {"Windows IP Configuration\r\n\r\n   Host Name . . . : LAPTOP\r\n", std::nullopt},
      {"00-1A-2B-3C-4D", std::nullopt},
      {"00 1A 2B 3C 4D 5E", std::nullopt},
      {"", std::nullopt},
  };
  expect_extractions(extract_adapter_text, cases);
}

TEST(DeviceIdentifierTest, ProcessorText) {
  const Extraction cases[] = {
      {"ProcessorId       \r\r\nBFEBFBFF00012345  \r\r\n\r\r\n", "BFEBFBFF00012345"},
      {"ProcessorId\r\r\r\r\nBFEBFBFF00012345\r\r\r\r\r\n", "BFEBFBFF00012345"},
      {"ProcessorId\nBFEBFBFF00012345", "BFEBFBFF00012345"},
      // Only the first processor counts.
      {"ProcessorId\r\nBFEBFBFF000A0652\r\nBFEBFBFF000B0671\r\n", "BFEBFBFF000A0652"},
      {"\n\xE3\x80\x80"
       "ABC\xC2\x85",
       "ABC"},
      // Empty output is a single empty piece; no line feed is one piece.
      {"", std::nullopt},
      {"ProcessorId  ", std::nullopt},
      {"ProcessorId\rBFEBFBFF00012345\r", std::nullopt},
      {"ProcessorId\r\n", std::nullopt},
      {"ProcessorId\r\n \t\r\r\nBFEBFBFF00012345\r\n", std::nullopt},
  };
  expect_extractions(extract_processor_text, cases);
}

TEST(DeviceIdentifierTest, BareProcessorText) {
  const Extraction cases[] = {
      {"BFEBFBFF00012345\r\n", "BFEBFBFF00012345"},
      {"BFEBFBFF00012345", "BFEBFBFF00012345"},
      {"\r\n  BFEBFBFF00012345  \r\n\r\n", "BFEBFBFF00012345"},
      {"\xE3\x80\x80"
       "ABC\xC2\x85\r\n",
       "ABC"},
      {"BFEBFBFF000A0652\r\nBFEBFBFF000B0671\r\n", "BFEBFBFF000A0652"},
      {"", std::nullopt},
      {"\r\n", std::nullopt},
      {" \t\r\n\r\n", std::nullopt},
  };
  expect_extractions(extract_bare_processor_text, cases);
}

// Some tools print UTF-16 into a pipe; it is decoded as UTF-8 all the same,
// NULs and all, and still gives an identifier.
TEST(DeviceIdentifierTest, Utf16OutputIsTakenAsItComes) {
  const std::string wmic = "P\0I\0D\0\r\0\n\0B\0F\0\r\0\n\0"s;
  const auto processor = extract_processor_text(utf8_lossy(wmic));
  ASSERT_TRUE(processor.has_value());
  EXPECT_EQ(*processor, "\0B\0F\0\r\0"s);
  EXPECT_EQ(device_identifier("001A2B3C4D5E", *processor), "4aa400ed5fd68609");
}

TEST(DeviceIdentifierTest, HexWithoutLeadingZeros) {
  EXPECT_EQ(format_identifier(0), "0");
  EXPECT_EQ(format_identifier(0xA), "a");
  EXPECT_EQ(format_identifier(0x0FFFFFFFFFFFFFFFULL), "fffffffffffffff");
  EXPECT_EQ(format_identifier(1ULL << 60), "1000000000000000");
  EXPECT_EQ(format_identifier(0xFFFFFFFFFFFFFFFFULL), "ffffffffffffffff");
  // A real input pair whose hash lies below 2^56: fourteen digits.
  EXPECT_EQ(device_identifier("001A2B3C4D5E", "BFEBFBFF000000A8"), "23087a6ee57608");
}

}  // namespace
}  // namespace fennick
