// orvtool: the command-line tools for game makers and tests.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tool_command.h"

namespace orv::tool {

namespace {

// The list is built on first call, so it already exists whenever registerCommand first runs,
// including during other files' static initialisation.
std::vector<Command>& registry() {
  static std::vector<Command> list;
  return list;
}

void printUsage(std::FILE* out) {
  std::fprintf(out, "usage: orvtool COMMAND ARGS...\n\ncommands:\n");
  // Each usage string is split at '\n' and printed one line at a time with "  orvtool " in front.
  // For example, "dsc info IN\ndsc decode IN OUT" gives two lines. A trailing '\n' leaves u at the
  // terminator, so no empty line is printed.
  for (const Command& c : commands()) {
    const char* u = c.usage;
    while (*u) {
      const char* nl = std::strchr(u, '\n');
      size_t len = nl ? static_cast<size_t>(nl - u) : std::strlen(u);
      std::fprintf(out, "  orvtool %.*s\n", static_cast<int>(len), u);
      u += len + (nl ? 1 : 0);
    }
  }
}

}  // namespace

bool registerCommand(const Command& command) {
  // Commands are kept in registration order. A duplicate name is kept too, but main only ever runs
  // the first match.
  registry().push_back(command);
  return true;
}

const std::vector<Command>& commands() { return registry(); }

// Always returns 1, so callers can return it directly as the exit status.
int fail(const std::string& what, const std::string& message) {
  std::fprintf(stderr, "orvtool: %s: %s\n", what.c_str(), message.c_str());
  return 1;
}

int usage(const char* name) {
  // Prints the usage of every command with this name. It returns 64 even when no command matches,
  // in which case nothing is printed.
  for (const Command& c : commands()) {
    if (std::strcmp(c.name, name) == 0) {
      std::fprintf(stderr, "usage:\n");
      const char* u = c.usage;
      while (*u) {
        const char* nl = std::strchr(u, '\n');
        size_t len = nl ? static_cast<size_t>(nl - u) : std::strlen(u);
        std::fprintf(stderr, "  orvtool %.*s\n", static_cast<int>(len), u);
        u += len + (nl ? 1 : 0);
      }
    }
  }
  return 64;
}

bool parseU32(const char* text, uint32_t& out) {
  errno = 0;
  char* end = nullptr;
  // Base 0 accepts a "0x" prefix for hex and a leading 0 for octal, so "0x10" gives 16.
  unsigned long long v = std::strtoull(text, &end, 0);
  // The call rejects out-of-range input (errno), empty text, trailing characters, a leading '-'
  // that strtoull would otherwise negate and wrap, and anything above 32 bits, such as
  // "4294967296".
  if (errno || !*text || *end || text[0] == '-' || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // out is cleared only after the open succeeds, so a failed open leaves the caller's vector
  // unchanged.
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  // fread returns 0 both at end of file and on error. ferror tells the two apart.
  bool ok = !std::ferror(f);
  if (!ok && error) *error = "read error";
  std::fclose(f);
  return ok;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // For empty data, fwrite is skipped and the file is just created or truncated.
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose runs on every path. Its result counts because buffered data may only fail to reach the
  // file on close.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok && error) *error = "write error";
  return ok;
}

}  // namespace orv::tool

int main(int argc, char** argv) {
  using namespace orv::tool;
  // With no arguments, usage goes to stderr with status 64. An explicit --help or -h prints it to
  // stdout with status 0.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    printUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 64 : 0;
  }
  for (const Command& c : commands()) {
    // The command receives argv shifted by one, so its own name is argv[0] and its arguments start
    // at argv[1].
    if (std::strcmp(c.name, argv[1]) == 0) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "orvtool: unknown command '%s'\n", argv[1]);
  printUsage(stderr);
  return 64;
}
