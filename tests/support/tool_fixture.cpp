/*
 * Locates the orvtool binary beside the test executable, runs it through the shell with its output
 * and exit code captured, moves whole files in and out as byte vectors, and gives each test a
 * scratch folder. SetUp must run first: it skips the test when the tool is missing and creates the
 * folder that at() builds paths in. TearDown then deletes that folder.
 */
#include "support/tool_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace orv::test {

namespace fs = std::filesystem;

fs::path orvtoolPath() {
  // /proc/self/exe works on Linux only. The two parent_path calls drop the executable's name and
  // its folder, so build/tests/test_x becomes build/tools/orvtool.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "orvtool";
}

ToolRun runOrvtool(const std::string& args) {
  // The arguments go to the shell unquoted. The trailing 2>&1 sends standard error into the same
  // pipe as standard output.
  const std::string command = orvtoolPath().string() + " " + args + " 2>&1";
  // The status stays -1 when popen fails.
  ToolRun r{-1, ""};
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  // A tool killed by a signal gives -1, not the signal number.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void OrvtoolFixture::SetUp() {
  if (!fs::exists(orvtoolPath())) GTEST_SKIP() << "orvtool not built beside the tests";
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  // The name has the suite name and process id but not the test name, so tests of one suite share
  // this path; removing it in TearDown is what lets each test start with an empty folder.
  dir = fs::temp_directory_path() /
        ("orvtool_" + std::string(info->test_suite_name()) + "_" + std::to_string(getpid()));
  fs::create_directories(dir);
}

void OrvtoolFixture::TearDown() {
  std::error_code ec;
  // The error_code overload keeps TearDown from throwing. dir is still empty when SetUp skipped
  // before setting it.
  if (!dir.empty()) fs::remove_all(dir, ec);
}

}  // namespace orv::test
