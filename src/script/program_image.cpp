/*
 * parseProgramImage checks the two length words against the span and slices it without copying.
 * startProgram parses the image, creates a thread of the requested sizes and copies the code into
 * that thread's code area.
 */
#include "script/program_image.h"

#include <cstring>

#include "base/text_encoding.h"
#include "script/errors.h"
#include "script/machine.h"
#include "script/script_thread.h"

namespace orv {

std::optional<ProgramImage> parseProgramImage(std::span<const uint8_t> bytes, std::string* why) {
  auto fail = [&](const char* reason) -> std::optional<ProgramImage> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (bytes.size() > kLoadBufferSize) return fail("image larger than 131072 bytes");
  if (bytes.size() < kImageHeaderMin) return fail("image shorter than its 8-byte header");
  uint32_t h, l;
  std::memcpy(&h, bytes.data(), 4);
  std::memcpy(&l, bytes.data() + 4, 4);
  // A header length below 8 would make the header slice's length, h - 8, wrap around.
  if (h < kImageHeaderMin) return fail("header length below 8");
  // Summed in 64 bits so that h = 0xFFFFFFF8 and l = 16 cannot wrap to 8 and pass.
  if (uint64_t{h} + l > bytes.size()) return fail("header and code lengths run past the image");
  // With h = 12 and l = 100, the header slice is bytes 8..11 and the code is bytes 12..111; any
  // bytes past h + l are ignored.
  return ProgramImage{h, l, bytes.subspan(kImageHeaderMin, h - kImageHeaderMin),
                      bytes.subspan(h, l)};
}

ScriptThread& startProgram(Machine& machine, std::optional<std::span<const uint8_t>> image,
                           const std::string& archive, const std::string& program,
                           uint32_t operandCapacity, uint32_t codeSize, uint32_t stackSize) {
  ScriptThread& root = machine.threads.root();
  if (!image) {
    raise_script_error(
        sjisf("指定されたプログラム [ %s : %s ] は存在しません", archive.c_str(), program.c_str()),
        root);
  }
  std::optional<ProgramImage> parsed = parseProgramImage(*image);
  if (!parsed) {
    raise_script_error(
        sjisf("指定されたプログラム [ %s : %s ] は壊れています", archive.c_str(), program.c_str()),
        root);
  }
  ScriptThread& thread = machine.threads.create(operandCapacity, codeSize, stackSize);
  // A thread without areas and a load that does not fit the code area get the same message.
  if (!thread.hasAreas() || thread.loadProgram(parsed->code.data(), parsed->codeLength, program) ==
                                ScriptThread::kProgramTooLarge) {
    raise_script_error(
        sjisf("生成されたスレッドのコード領域のサイズが不足しているので、プログラム [ %s : %s ] "
              "を読み込むことができません",
              archive.c_str(), program.c_str()),
        root);
  }
  return thread;
}

}  // namespace orv
