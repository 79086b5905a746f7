// orvtool asm / disasm: text assembly to program image and back.

#include <cstdio>
#include <cstring>
#include <string>

#include "files/dsc.h"
#include "script/assembler.h"
#include "script/instruction_set.h"
#include "script/program_image.h"
#include "tool_command.h"

namespace orv::tool {

namespace {

// Assembles a text source into a program image and writes it to the -o path, optionally wrapped in
// a DSC container with seed 0. A lone "-" counts as the source path because only dash arguments
// longer than one character are treated as options. Any second positional argument prints usage.
// Assembler errors are printed as given, with the orvtool prefix and status 1.
int runAsm(int argc, char** argv) {
  std::string src, out;
  bool dsc = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--dsc") == 0) {
      dsc = true;
    } else if (argv[i][0] == '-' && argv[i][1]) {
      return usage("asm");
    } else if (src.empty()) {
      src = argv[i];
    } else {
      return usage("asm");
    }
  }
  if (src.empty() || out.empty()) return usage("asm");
  std::vector<uint8_t> text;
  std::string error;
  if (!readFile(src, text, &error)) return fail(src, error);
  AssemblyResult r =
      assemble(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), src);
  if (!r.ok) {
    std::fprintf(stderr, "orvtool: %s\n", r.error.c_str());
    return 1;
  }
  if (dsc) r.image = dscEncode(r.image, 0);
  if (!writeFile(out, r.image, &error)) return fail(out, error);
  return 0;
}

int runDisasm(int argc, char** argv) {
  if (argc != 2) return usage("disasm");
  std::vector<uint8_t> image;
  std::string error;
  if (!readFile(argv[1], image, &error)) return fail(argv[1], error);
  // DSC-wrapped images are unwrapped first, capped at kLoadBufferSize decoded bytes, and then
  // disassembled like a plain image.
  if (looksLikeDsc(image)) {
    std::optional<std::vector<uint8_t>> decoded = dscDecode(image, kLoadBufferSize, &error);
    if (!decoded) return fail(argv[1], "damaged DSC container: " + error);
    image = std::move(*decoded);
  }
  DisassemblyResult r = disassemble(image);
  if (!r.ok) return fail(argv[1], "not a program image: " + r.error);
  // The text is written with fwrite as one block of raw bytes, so it is not treated as a format
  // string and any embedded NUL bytes pass through.
  std::fwrite(r.text.data(), 1, r.text.size(), stdout);
  return 0;
}

// Lists every instruction the engine knows: bytes, mnemonic and inline operand shape.
int runOps(int argc, char**) {
  if (argc != 1) return usage("ops");
  // Walks every group's 256-slot table and skips slots without a mnemonic. A group with a nonzero
  // escape byte prints it before the code, forming a two-byte instruction. Groups with escape 0
  // print the code alone.
  for (const InstructionGroup* g : allGroups()) {
    for (int code = 0; code < 256; ++code) {
      const OpInfo& op = g->ops[code];
      if (!op.mnemonic) continue;
      if (g->escape)
        std::printf("%02X %02X  %-14s %s\n", g->escape, code, op.mnemonic, op.operands);
      else
        std::printf("%02X     %-14s %s\n", code, op.mnemonic, op.operands);
    }
  }
  return 0;
}

}  // namespace

ORVTOOL_COMMAND("ops", "ops", runOps);
ORVTOOL_COMMAND("asm", "asm SRC -o OUT [--dsc]", runAsm);
ORVTOOL_COMMAND("disasm", "disasm IMG", runDisasm);

}  // namespace orv::tool
