#pragma once
// orvtool subcommands register themselves: each tools/*.cpp file defines its commands with
// ORVTOOL_COMMAND and main dispatches on the first argument.
//
// A command receives the arguments after its own name (argv[0] is the command name) and returns
// the process exit code: 0 success, 1 bad input or failure, 64 usage error. Errors go to stderr
// as "orvtool: FILE: message".

#include <cstdint>
#include <string>
#include <vector>

namespace orv::tool {

using CommandFn = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  const char* usage;  // one or more lines, each a full usage form
  CommandFn run;
};

bool registerCommand(const Command& command);
const std::vector<Command>& commands();

// Prints "orvtool: <what>: <message>" to stderr and returns 1.
int fail(const std::string& what, const std::string& message);
// Prints the command's usage to stderr and returns 64.
int usage(const char* name);

// Parses a whole unsigned 32-bit number (decimal, or 0x hexadecimal); false on anything else.
bool parseU32(const char* text, uint32_t& out);

// Whole-file helpers; false (with errno text in *error) when the file cannot be read/written.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string* error);
bool writeFile(const std::string& path, const std::vector<uint8_t>& data, std::string* error);

}  // namespace orv::tool

#define ORVTOOL_CONCAT2(a, b) a##b
#define ORVTOOL_CONCAT(a, b) ORVTOOL_CONCAT2(a, b)
#define ORVTOOL_COMMAND(name, usageText, fn)                                        \
  static const bool ORVTOOL_CONCAT(orvtoolRegistered_, __LINE__) [[maybe_unused]] = \
      ::orv::tool::registerCommand({name, usageText, fn})
