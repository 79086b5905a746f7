// orvtool gdb dump / save dump: the global database and the save files, readable.

#include <cstdio>
#include <cstring>
#include <string>

#include "base/text_encoding.h"
#include "files/sdc.h"
#include "system/database.h"
#include "system/save_files.h"
#include "system/save_storage.h"
#include "tool_command.h"

namespace orv::tool {

namespace {

// Rows of 16 bytes that hold anything but zeros, with their offsets; all-zero rows are left
// out and counted.
void dumpNonZero(const char* title, const uint8_t* p, size_t n) {
  // shown only decides which closing line is printed.
  size_t shown = 0;
  std::printf("%s (%zu bytes):\n", title, n);
  for (size_t row = 0; row < n; row += 16) {
    // The last row may be shorter than 16 bytes: with n = 40, rows start at 0, 16 and 32, and the
    // last one holds 8 bytes.
    const size_t len = std::min<size_t>(16, n - row);
    bool any = false;
    for (size_t i = 0; i < len; ++i) any |= p[row + i] != 0;
    if (!any) continue;
    ++shown;
    // Offsets are relative to p and printed as six hex digits.
    std::printf("  %06zX:", row);
    for (size_t i = 0; i < len; ++i) std::printf(" %02X", p[row + i]);
    std::printf("\n");
  }
  if (shown == 0)
    std::printf("  all zero\n");
  else
    std::printf("  (rows not shown are zero)\n");
}

// The set flags as a list of indexes and ranges: "0 3-12 19".
std::string setFlags(const GlobalDatabase::FlagGroup& g) {
  std::string out;
  // i moves either one past a clear flag or to the end of a whole run of set flags, so each flag
  // is examined once.
  for (uint32_t i = 0; i < g.count;) {
    if (!(g.bits[i / 8] & flagMask(i))) {
      ++i;
      continue;
    }
    // j extends over consecutive set flags: with flags 3, 4 and 5 set and 6 clear, i = 3 ends with
    // j = 5 and "3-5" is written, while a lone set flag writes only its index.
    uint32_t j = i;
    while (j + 1 < g.count && (g.bits[(j + 1) / 8] & flagMask(j + 1))) ++j;
    if (!out.empty()) out += ' ';
    out += std::to_string(i);
    if (j > i) {
      out += '-';
      out += std::to_string(j);
    }
    i = j + 1;
  }
  // A group with no flags, or with none set, prints "none".
  return out.empty() ? "none" : out;
}

// The bytes are treated as code page 932 and converted to UTF-8 for printing; the quotes make an
// empty or space-padded name visible.
std::string utf8Quoted(std::string_view sjis) {
  std::string out(1, '"');
  out += cp932ToUtf8(sjis);
  out += '"';
  return out;
}

int dumpDatabase(const std::string& in) {
  std::vector<uint8_t> data;
  std::string error;
  if (!readFile(in, data, &error)) return fail(in, error);
  SdcHeader h;
  // The header is checked before decoding, so a file that is not SDC gets its own message instead
  // of a decode error.
  if (!looksLikeSdc(data) || !readSdcHeader(data, h))
    return fail(in, "not a global database (no SDC header at offset 0)");
  // Decoding stops at kMaxImageSize, and parseImage then splits the image into the areas, names
  // and groups printed below.
  std::optional<std::vector<uint8_t>> image =
      sdcDecode(data, GlobalDatabase::kMaxImageSize, &error);
  if (!image) return fail(in, "damaged database: " + error);
  std::optional<GlobalDatabase::Image> db = GlobalDatabase::parseImage(*image, &error);
  if (!db) return fail(in, "damaged database: " + error);

  std::printf("global database: SDC seed %u, %zu bytes stored, %zu bytes decoded\n", h.seed,
              data.size(), image->size());
  std::printf("window position: %d, %d\n", db->windowX, db->windowY);
  dumpNonZero("first KiB of the global area", db->global.data(), db->global.size());
  dumpNonZero("database area", db->area.data(), db->area.size());

  // A slot counts as used when its first byte is nonzero; this first pass only counts, so the
  // total can be printed before the list.
  size_t names = 0;
  for (uint32_t s = 0; s < GlobalDatabase::kNameSlots; ++s)
    names += db->names[size_t{s} * GlobalDatabase::kNameSlotSize] != 0;
  std::printf("registered names (%zu):\n", names);
  for (uint32_t s = 0; s < GlobalDatabase::kNameSlots; ++s) {
    const uint8_t* slot = db->names.data() + size_t{s} * GlobalDatabase::kNameSlotSize;
    if (slot[0] == 0) continue;
    // A name ends at the first zero in its slot; a slot with no zero is printed at its full
    // kNameSlotSize length.
    const void* end = std::memchr(slot, 0, GlobalDatabase::kNameSlotSize);
    const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - slot)
                         : GlobalDatabase::kNameSlotSize;
    std::printf("  %4u %s\n", s,
                utf8Quoted(std::string_view(reinterpret_cast<const char*>(slot), n)).c_str());
  }
  std::printf("flag groups (%zu):\n", db->groups.size());
  for (const GlobalDatabase::FlagGroup& g : db->groups)
    std::printf("  %s: %u flags, set: %s\n", utf8Quoted(g.name).c_str(), g.count,
                setFlags(g).c_str());
  return 0;
}

int dumpSave(const std::string& in) {
  std::vector<uint8_t> file;
  std::string error;
  if (!readFile(in, file, &error)) return fail(in, error);
  // This check comes before any header read, because u16 and the comment search index the first
  // kSaveHeaderSize bytes unchecked.
  if (file.size() < kSaveHeaderSize)
    return fail(in, "not a save file: " + std::to_string(file.size()) +
                        " bytes, shorter than the 64-byte header");
  // Reads little-endian 16-bit fields; the value at offset 4 is printed last, as the day of week,
  // although it lies between the offsets used for month and day.
  auto u16 = [&](size_t at) { return static_cast<unsigned>(file[at] | file[at + 1] << 8); };
  std::printf("saved: %04u-%02u-%02u %02u:%02u:%02u.%03u (day of week %u)\n", u16(0), u16(2),
              u16(6), u16(8), u16(10), u16(12), u16(14), u16(4));
  // The comment starts at byte 16 and ends at the first zero within kSaveCommentField bytes; if no
  // zero is found, the whole field is printed and marked.
  const void* end = std::memchr(file.data() + 16, 0, kSaveCommentField);
  const size_t commentLength =
      end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - (file.data() + 16))
          : kSaveCommentField;
  std::printf(
      "comment: %s%s\n",
      utf8Quoted(std::string_view(reinterpret_cast<const char*>(file.data()) + 16, commentLength))
          .c_str(),
      end ? "" : " (no terminator)");

  const size_t size = file.size() - kSaveHeaderSize;
  bool areaSize = false;
  // Accepted sizes are 4096 shifted left 0 to 8 times, that is 4 KiB through 1 MiB; for example,
  // 8192 matches at n = 1.
  for (int n = 0; n <= 8; ++n) areaSize |= size == (4096u << n);
  std::printf("data: %zu bytes%s\n", size, areaSize ? "" : " (no global-area size: 4 KiB << 0..8)");

  // Only the value 1 means scrambled; any other value is reported as plain.
  const bool scrambled = file[kSaveScrambledOffset] == 1;
  uint8_t sum = 0, x = 0;
  // The sum and xor cover the stored bytes after the header, before any descrambling, and each
  // wraps at 8 bits.
  for (size_t i = kSaveHeaderSize; i < file.size(); ++i) {
    sum = static_cast<uint8_t>(sum + file[i]);
    x ^= file[i];
  }
  const bool sumsMatch = sum == file[kSaveSumOffset] && x == file[kSaveXorOffset];
  std::printf(
      "protection: %s; sum %02X xor %02X stored, %02X %02X computed (%s); extra %02X %02X\n",
      scrambled ? "scrambled" : "plain (byte 60 is not 1)", file[kSaveSumOffset],
      file[kSaveXorOffset], sum, x, sumsMatch ? "match" : "MISMATCH", file[kSaveExtraOffset],
      file[kSaveExtraOffset + 1]);
  std::vector<uint8_t> data(file.begin() + kSaveHeaderSize, file.end());
  // The key is the 16-bit field at offset 14, the one printed above as the fraction of a second.
  if (scrambled) descrambleSaveData(static_cast<uint16_t>(u16(14)), data);
  // The data is dumped even when the sums differ, so the output is complete before the failure
  // exit below.
  dumpNonZero(scrambled ? "data, descrambled" : "data", data.data(), data.size());
  // A mismatch on plain data is only reported; only scrambled data makes the command return 1.
  if (scrambled && !sumsMatch) return fail(in, "the sums of the scrambled data do not match");
  return 0;
}

int runGdb(int argc, char** argv) {
  // argv[0] is the command name, so only the form "dump FILE" is accepted.
  if (argc != 3 || std::strcmp(argv[1], "dump") != 0) return usage("gdb");
  return dumpDatabase(argv[2]);
}

int runSave(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "dump") != 0) return usage("save");
  return dumpSave(argv[2]);
}

}  // namespace

// Registration runs during static initialization, before main dispatches on the first argument.
ORVTOOL_COMMAND("gdb", "gdb dump FILE", runGdb);
ORVTOOL_COMMAND("save", "save dump FILE", runSave);

}  // namespace orv::tool
