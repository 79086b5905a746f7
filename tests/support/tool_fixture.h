#pragma once
// Running orvtool from a test as a game maker would, in a temporary folder of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

struct ToolRun {
  int status;       // the exit code, or -1 when the tool did not exit normally
  std::string out;  // standard output and standard error together
};

// The tool is built beside the tests: build/tests/test_x -> build/tools/orvtool.
std::filesystem::path orvtoolPath();

// Runs `orvtool ARGS` through the shell; the arguments are the test's own.
ToolRun runOrvtool(const std::string& args);

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const std::filesystem::path& path);

// Skips when the tool is not built; gives each test an empty folder, removed afterwards.
class OrvtoolFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string at(const char* name) const { return (dir / name).string(); }

  std::filesystem::path dir;
};

}  // namespace orv::test
