#pragma once
// Compiled program images: a little-endian header (header length, code length, further
// header bytes the engine ignores) followed by the bytecode.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orv {

class Machine;
class ScriptThread;

constexpr uint32_t kLoadBufferSize = 0x20000;  // largest image the engine accepts
constexpr uint32_t kImageHeaderMin = 8;

struct ProgramImage {
  uint32_t headerLength;
  uint32_t codeLength;
  std::span<const uint8_t> header;  // the further header bytes after the two lengths
  std::span<const uint8_t> code;
};

// Checks the header against the bytes actually present; nullopt (with the reason in English
// for tools) when the header lengths run past the image or the image is too large.
std::optional<ProgramImage> parseProgramImage(std::span<const uint8_t> bytes,
                                              std::string* why = nullptr);

// Starts a program in a new thread of the given sizes, as the start-up program and new
// threads are started. Problems are raised as script errors in the context of the root
// thread: a missing image, a damaged one, or a code area too small for it.
ScriptThread& startProgram(Machine& machine, std::optional<std::span<const uint8_t>> image,
                           const std::string& archive, const std::string& program,
                           uint32_t operandCapacity = 4096, uint32_t codeSize = kLoadBufferSize,
                           uint32_t stackSize = kLoadBufferSize);

}  // namespace orv
