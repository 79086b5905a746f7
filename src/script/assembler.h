#pragma once
// The text assembly of script programs: source text in, a program image out, and back.
// docs/assembly.md describes the language.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct AssemblyResult {
  bool ok = false;
  std::vector<uint8_t> image;  // the whole program image, header included
  std::string error;           // "NAME:LINE: message" when !ok
};

// Assembles source text (UTF-8). `name` appears in error messages.
AssemblyResult assemble(std::string_view source, std::string_view name = "<source>");

// Disassembles a program image into source text that assembles back to the same bytes
// (the image's own bytes from its header through the end of its code).
struct DisassemblyResult {
  bool ok = false;
  std::string text;
  std::string error;
};
DisassemblyResult disassemble(std::span<const uint8_t> image);

}  // namespace orv
