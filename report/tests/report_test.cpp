/*
 * Tests the pure parts of the report with FakeMachineFacts: OS codes and names, CPU text, DirectX
 * detection from library versions, product text from device descriptors, and the whole layout from
 * buildReport. Each table test sets one fact per case and compares the text it produces.
 */
#include "report.h"

#include <gtest/gtest.h>

#include "device_descriptor.h"
#include "fake_machine_facts.h"

namespace syslens {
namespace {

// Shorthands for the platform column of the OS table.
constexpr auto k9x = OsPlatform::kWindows9x;
constexpr auto kNt = OsPlatform::kWindowsNt;

// On 9x, minor 0 gives 95, minors 1..10 give 98, and minor 11 and up or major 5 give 99. Win32s
// and NT 3/4 get codes but only the name "UNKNOWN OS". NT 6.x follows the minor-0 rule of NT 5.
TEST(OsCode, MapsEveryPlatformAndVersionToItsCodeAndName) {
  struct Case {
    OsVersion version;
    uint32_t code;
    const char* name;
  };
  const Case cases[] = {
      {{OsPlatform::kWin32s, 3, 10}, 31, "UNKNOWN OS"},
      {{k9x, 4, 0}, 95, "Windows95"},
      {{k9x, 4, 1}, 98, "Windows98"},
      {{k9x, 4, 10}, 98, "Windows98"},
      {{k9x, 4, 11}, 99, "WindowsMe"},
      {{k9x, 4, 90}, 99, "WindowsMe"},  // Windows Me
      {{k9x, 5, 0}, 99, "WindowsMe"},
      {{k9x, 3, 95}, 0, "UNKNOWN OS"},
      {{kNt, 3, 51}, 3, "UNKNOWN OS"},
      {{kNt, 4, 0}, 4, "UNKNOWN OS"},  // NT 4.0
      {{kNt, 5, 0}, 2000, "Windows2000"},
      {{kNt, 5, 1}, 2001, "WindowsXP"},
      {{kNt, 5, 2}, 2001, "WindowsXP"},  // NT 5.2
      {{kNt, 6, 0}, 2000, "Windows2000"},
      {{kNt, 6, 1}, 2001, "WindowsXP"},
      {{kNt, 2, 0}, 0, "UNKNOWN OS"},
      {{kNt, 0, 0}, 0, "UNKNOWN OS"},
      {{OsPlatform::kOther, 5, 1}, 0, "UNKNOWN OS"},
  };
  for (const Case& c : cases) {
    // On failure, prints the platform number and version of the case.
    SCOPED_TRACE(testing::Message()
                 << int(c.version.platform) << " " << c.version.major << "." << c.version.minor);
    EXPECT_EQ(osCode(c.version), c.code);
    EXPECT_EQ(osName(c.code), c.name);
  }
}

// 0x000306C3 keeps 0x6C3, giving "6c3". 0x00001005 keeps 0x005, giving "5" with no leading zeros.
// 0x00001000 gives "0", the same text as having no CPUID at all.
TEST(CpuText, ShowsTheLow12BitsInLowerCaseHex) {
  EXPECT_EQ(cpuText(std::nullopt), "0");
  EXPECT_EQ(cpuText(0x000306C3), "6c3");
  EXPECT_EQ(cpuText(0x00A20F12), "f12");
  EXPECT_EQ(cpuText(0x00000633), "633");
  EXPECT_EQ(cpuText(0x00001005), "5");
  EXPECT_EQ(cpuText(0x00001000), "0");
}

// Builds the packed version that systemLibraryVersion returns from its four parts.
constexpr uint64_t V(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  return packFileVersion(a, b, c, d);
}

TEST(DirectXVersion, WalksTheThresholdTableInOrderEachSuccessOverwriting) {
  struct Case {
    std::map<std::string, uint64_t, std::less<>> libraries;
    const char* text;
  };
  const Case cases[] = {
      {{}, "Not"},
      {{{"ddraw.dll", V(4, 2, 0, 94)}}, "Not"},
      {{{"ddraw.dll", V(4, 1, 9, 9999)}}, "Not"},  // smaller high pair, larger low pair
      {{{"ddraw.dll", V(4, 2, 0, 95)}}, "1.0"},
      {{{"ddraw.dll", V(4, 3, 0, 0)}}, "1.0"},  // larger high pair, smaller low pair
      {{{"ddraw.dll", V(4, 3, 0, 1096)}}, "2.0"},
      {{{"ddraw.dll", V(4, 4, 0, 68)}}, "3.0"},
      {{{"d3drg8x.dll", V(4, 4, 0, 70)}}, "3.0a"},
      {{{"ddraw.dll", V(4, 4, 0, 68)}, {"d3drg8x.dll", V(4, 4, 0, 70)}}, "3.0a"},
      {{{"ddraw.dll", V(4, 5, 0, 155)}, {"d3drg8x.dll", V(4, 4, 0, 70)}}, "5.0"},
      {{{"ddraw.dll", V(4, 6, 0, 318)}}, "6.0"},
      {{{"ddraw.dll", V(4, 6, 0, 436)}}, "6.1"},
      {{{"ddraw.dll", V(4, 6, 0, 436)}, {"dplayx.dll", V(4, 6, 3, 518)}}, "6.1a"},
      {{{"ddraw.dll", V(4, 7, 0, 700)}, {"dplayx.dll", V(4, 6, 3, 518)}}, "7.0"},
      {{{"ddraw.dll", V(4, 7, 0, 700)}, {"dinput.dll", V(4, 7, 0, 716)}}, "7.0a"},
      {{{"ddraw.dll", V(4, 8, 0, 399)}}, "7.0"},
      {{{"ddraw.dll", V(4, 8, 0, 400)}}, "8.0"},
      {{{"ddraw.dll", V(5, 1, 2258, 399)}}, "7.0"},
      {{{"ddraw.dll", V(5, 1, 2258, 400)}}, "8.0"},
      {{{"ddraw.dll", V(6, 0, 0, 0)}}, "7.0"},  // neither 4 nor 5: the paired rows do not pass
      {{{"d3d8.dll", V(4, 8, 1, 881)}}, "8.1"},
      {{{"d3d8.dll", V(5, 1, 2600, 881)}}, "8.1"},
      {{{"d3d8.dll", V(4, 8, 1, 901)}}, "8.1a"},
      {{{"d3d8.dll", V(5, 1, 2600, 901)}}, "8.1a"},
      {{{"d3d8.dll", V(5, 1, 2600, 900)}}, "8.1"},
      {{{"mpg2splt.ax", V(6, 3, 1, 885)}}, "8.1b"},
      {{{"mpg2splt.ax", V(6, 3, 1, 884)}}, "Not"},
      {{{"dpnet.dll", V(4, 9, 0, 134)}}, "8.2"},
      {{{"dpnet.dll", V(5, 2, 3677, 134)}}, "8.2"},
      {{{"dpnet.dll", V(5, 2, 3677, 133)}, {"mpg2splt.ax", V(6, 3, 1, 885)}}, "8.1b"},
      {{{"d3d9.dll", 0}}, "9.0"},  // readable at all is enough
      {{{"ddraw.dll", V(5, 3, 2600, 5512)},
        {"d3d8.dll", V(5, 3, 2600, 5512)},
        {"dpnet.dll", V(5, 3, 2600, 5512)},
        {"d3d9.dll", V(5, 3, 2600, 5512)}},
       "9.0"},
  };
  for (const Case& c : cases) {
    FakeMachineFacts facts;
    facts.libraries = c.libraries;
    std::string libraries;
    // The trace names the libraries of the failing case.
    for (const auto& [name, version] : c.libraries) libraries += name + " ";
    SCOPED_TRACE(libraries);
    EXPECT_EQ(directXText(directXVersion(facts)), c.text);
  }
}

// 'b' is letter number 2, so 8.1b packs to 8×65536 + 256 + 2. An upper-case letter adds nothing.
// {0, 0, 'a'} packs to 1, which is non-zero, so it prints as a version and not as "Not".
TEST(DirectXText, FormatsWithAndWithoutLetterAndNotForZero) {
  EXPECT_EQ(directXText({9, 0, ' '}), "9.0");
  EXPECT_EQ(directXText({8, 1, 'b'}), "8.1b");
  EXPECT_EQ(directXText({10, 12, ' '}), "10.12");
  EXPECT_EQ(directXText({0, 0, ' '}), "Not");
  EXPECT_EQ(directXText({0, 0, 'a'}), "0.0a");  // packed 1: installed
  EXPECT_EQ(packedDirectXVersion({8, 1, 'b'}), 8u * 65536 + 1 * 256 + 2);
  EXPECT_EQ(packedDirectXVersion({3, 0, 'A'}), 3u * 65536);
}

// Lays out a header filled with 'H', stores the product offset in it and appends the tail. The
// cases treat offset 36 as the tail's first byte, so "offset at the end" is 36 + 5 = 41 for a
// five-byte tail.
std::vector<uint8_t> descriptorWithProductAt(uint32_t offset, std::string tail) {
  // Non-zero header bytes, so that reading from a wrong place shows in the result.
  std::vector<uint8_t> d(kDeviceDescriptorHeaderSize + tail.size(), 'H');
  // Little-endian: the low byte of the offset goes first.
  for (int i = 0; i < 4; ++i) d[kProductIdOffsetField + i] = uint8_t(offset >> (8 * i));
  std::copy(tail.begin(), tail.end(), d.begin() + kDeviceDescriptorHeaderSize);
  return d;
}

// An offset of 0 points into the header and gives empty text. Offsets at or past the end, even
// 0xFFFFFFFF, give empty text instead of reading outside the data. A descriptor too short to hold
// the offset field gives empty text too.
TEST(ProductIdentification, ReadsUpToZeroOrEndAndIsEmptyForBadOffsets) {
  struct Case {
    const char* what;
    std::vector<uint8_t> descriptor;
    std::string product;
  };
  const Case cases[] = {
      {"terminated", descriptorWithProductAt(36, std::string("CDROM X\0rest", 12)), "CDROM X"},
      {"no terminating zero", descriptorWithProductAt(36, "DVD-RW 8X  "), "DVD-RW 8X  "},
      {"offset 0", descriptorWithProductAt(0, std::string("CDROM\0", 6)), ""},
      {"offset at the end", descriptorWithProductAt(41, "CDROM"), ""},
      {"offset past the end", descriptorWithProductAt(600, "CDROM"), ""},
      {"offset far past the end", descriptorWithProductAt(0xFFFFFFFF, "CDROM"), ""},
      {"empty string", descriptorWithProductAt(36, std::string("\0CDROM", 6)), ""},
      {"too short for the offset field",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 36},
       ""},
      {"nothing returned", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(productIdentification(c.descriptor), c.product);
  }
}

// Every entry, the last included, ends in CR LF, so a final "" entry is the report's trailing
// blank line.
std::string joinLines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) out.append(line).append("\r\n");
  return out;
}

// NT 5.1 gives code 2001, "WindowsXP". 0xF29 gives "f29". 512 MiB plus 0xFFFFF bytes rounds down
// to 512MB. ddraw and d3d8 at 5.3.2600.2180 reach 8.1a. Drive g's offset 0 still gives its line,
// with an empty product.
TEST(BuildReport, LaysOutEveryLineInOrderWithCrLf) {
  FakeMachineFacts facts;
  facts.os = {kNt, 5, 1};
  facts.cpuid = 0x00000F29;
  facts.memoryBytes = uint64_t{512} << 20 | 0xFFFFF;
  facts.libraries = {{"ddraw.dll", V(5, 3, 2600, 2180)}, {"d3d8.dll", V(5, 3, 2600, 2180)}};
  facts.drives = {
      {'d', makeDeviceDescriptor({5, true, "ACME", "CD-ROM CDU5211", "1.0a"})},
      {'f', descriptorWithProductAt(36, "DVD-ROM DV-516E")},
      {'g', descriptorWithProductAt(0, "")},
  };
  EXPECT_EQ(buildReport(facts), joinLines({"<System Infomation>",
                                           "Check...Success",
                                           "OS:WindowsXP",
                                           "",
                                           "CPU:f29",
                                           "",
                                           "MEMORY:512MB",
                                           "",
                                           "<Graphics Info>",
                                           "Check...Success",
                                           "",
                                           "DirectX Ver:8.1a",
                                           "",
                                           "<Drive Info>",
                                           "Check...Success",
                                           "",
                                           "PRODUCT ID:",
                                           "drive d:CD-ROM CDU5211",
                                           "drive f:DVD-ROM DV-516E",
                                           "drive g:",
                                           ""}));
}

// With no drives, the blank line right after "PRODUCT ID:" ends the report.
TEST(BuildReport, WithoutDrivesOrFactsEndsWithTheBlankLineAfterProductId) {
  FakeMachineFacts facts;
  EXPECT_EQ(
      buildReport(facts),
      joinLines({"<System Infomation>", "Check...Success", "OS:UNKNOWN OS", "", "CPU:0", "",
                 "MEMORY:0MB", "", "<Graphics Info>", "Check...Success", "", "DirectX Ver:Not", "",
                 "<Drive Info>", "Check...Success", "", "PRODUCT ID:", ""}));
}

// Bytes are divided by 2^20 and rounded down: 0xFFFFF gives 0 and 24 GiB − 1 gives 24575. 2^40
// gives 1048576, beyond what 32 bits of bytes could hold. Searching with CR LF on both sides
// matches the whole line only.
TEST(BuildReport, MemoryIsWholeMegabytesRoundedDown) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0xFFFFF, "MEMORY:0MB"},
      {uint64_t{4} << 30, "MEMORY:4096MB"},
      {(uint64_t{24} << 30) - 1, "MEMORY:24575MB"},
      {uint64_t{1} << 40, "MEMORY:1048576MB"},
  };
  for (const auto& [bytes, line] : cases) {
    FakeMachineFacts facts;
    facts.memoryBytes = bytes;
    EXPECT_NE(buildReport(facts).find(std::string("\r\n") + line + "\r\n"), std::string::npos)
        << line;
  }
}

}  // namespace
}  // namespace syslens
