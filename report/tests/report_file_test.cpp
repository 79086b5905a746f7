// Writing the report file, in-process and through the program's own command line on this
// machine.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string_view>

#include "report.h"
#include "temp_folder.h"

// Passed to posix_spawn so the child program inherits this process's environment.
extern char** environ;

namespace syslens {
namespace {

// The old file is longer than the report, so any of its bytes left after the report would show
// that it was not truncated.
TEST(WriteReportFile, ReplacesAnExistingFileWhole) {
  TempFolder folder;
  folder.write("log.txt", std::string(5000, 'x'));
  std::string error;
  ASSERT_TRUE(writeReportFile((folder.path() / "log.txt").string(), "A\r\nB\r\n", &error)) << error;
  EXPECT_EQ(readWholeFile(folder.path() / "log.txt"), "A\r\nB\r\n");
}

// A missing parent folder makes the create step fail, and the error text must say so.
TEST(WriteReportFile, FailsWhenTheFileCannotBeCreatedOrFilled) {
  TempFolder folder;
  std::string error;
  EXPECT_FALSE(writeReportFile((folder.path() / "missing" / "log.txt").string(), "A\r\n", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  if (std::filesystem::exists("/dev/full")) {
    // The device accepts the open and refuses every byte: a short write is no success.
    error.clear();
    EXPECT_FALSE(writeReportFile("/dev/full", std::string(10000, 'r'), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  }
}

// exitCode stays -1 when the spawn fails or the child does not exit normally, for example when a
// signal kills it.
struct ProgramRun {
  int exitCode = -1;
  std::string errors;
};

// Runs the built program with the given arguments and waits for it. Its standard error goes to a
// file in the folder, which is truncated on each run, so errors holds only this run's output.
ProgramRun runSyslens(const std::vector<std::string>& arguments, const TempFolder& folder) {
  const std::string errorsPath = (folder.path() / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // argv[0] is the program path itself, followed by the test's arguments.
  std::vector<std::string> all = {SYSLENS_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers point into `all`, so it must stay alive until posix_spawn has copied the
  // arguments.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  ProgramRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, SYSLENS_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read only after waitpid, when the child has finished writing.
  run.errors = readWholeFile(errorsPath);
  return run;
}

// Decimal (or lower-case hexadecimal) digits without leading zeros, as printf writes them.
bool isNumber(std::string_view text, bool hex = false) {
  // "0" alone passes, but "07" and "" fail. Upper-case hex digits are never accepted.
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
  for (char c : text) {
    if (!(c >= '0' && c <= '9') && !(hex && c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

// Accepts "Not", or digits, a dot, digits and an optional lower-case letter. For "8.1b" the minor
// part becomes "1" and passes. "8.a" leaves an empty minor part and fails.
bool isDirectXText(std::string_view text) {
  if (text == "Not") return true;
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view minor = text.substr(dot + 1);
  if (!minor.empty() && minor.back() >= 'a' && minor.back() <= 'z') minor.remove_suffix(1);
  return isNumber(text.substr(0, dot)) && isNumber(minor);
}

// Checks the form every report has on any machine; returns the lines for further checks.
std::vector<std::string> expectWellFormed(const std::string& report) {
  // UTF-8 byte-order mark.
  EXPECT_FALSE(report.starts_with("\xEF\xBB\xBF")) << "byte-order mark";
  EXPECT_TRUE(report.ends_with("\r\n"));
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits on CR LF. Bytes after the last CR LF count as a failure instead of becoming a line.
  while (start < report.size()) {
    const size_t crlf = report.find("\r\n", start);
    if (crlf == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF";
      break;
    }
    lines.push_back(report.substr(start, crlf - start));
    start = crlf + 2;
  }
  for (const std::string& line : lines) {
    // The three-argument constructor keeps the zero byte in the set, which a plain literal would
    // end at.
    EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos)
        << "stray CR, LF or zero in: " << line;
    // Only the identification a drive sends may hold bytes beyond plain ASCII text.
    if (line.starts_with("drive ")) continue;
    for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c);
  }

  // Compared with starts_with, so a head line such as "OS:" matches "OS:WindowsXP" while a blank
  // entry matches only by prefix.
  const std::vector<std::string> fixedHead = {"<System Infomation>",
                                              "Check...Success",
                                              "OS:",
                                              "",
                                              "CPU:",
                                              "",
                                              "MEMORY:",
                                              "",
                                              "<Graphics Info>",
                                              "Check...Success",
                                              "",
                                              "DirectX Ver:",
                                              "",
                                              "<Drive Info>",
                                              "Check...Success",
                                              "",
                                              "PRODUCT ID:"};
  // The head must be followed by at least one more line, the final blank line.
  if (lines.size() < fixedHead.size() + 1) {
    ADD_FAILURE() << "only " << lines.size() << " lines";
    return lines;
  }
  for (size_t i = 0; i < fixedHead.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with(fixedHead[i])) << "line " << i + 1 << ": " << lines[i];
  }
  // Skips "OS:".
  const std::string_view os = std::string_view(lines[2]).substr(3);
  EXPECT_TRUE(os == "Windows95" || os == "Windows98" || os == "WindowsMe" || os == "Windows2000" ||
              os == "WindowsXP" || os == "UNKNOWN OS")
      << lines[2];
  // Skips "CPU:". Twelve bits need at most three hex digits.
  const std::string_view cpu = std::string_view(lines[4]).substr(4);
  EXPECT_TRUE(isNumber(cpu, true) && cpu.size() <= 3) << lines[4];
  // "MEMORY:" is 7 bytes and "MB" 2, so the number is size − 9 bytes long. For "MEMORY:512MB" (12
  // bytes) that is substr(7, 3) = "512".
  EXPECT_TRUE(lines[6].ends_with("MB") &&
              isNumber(std::string_view(lines[6]).substr(7, lines[6].size() - 9)))
      << lines[6];
  // Skips "DirectX Ver:", which is 12 bytes.
  EXPECT_TRUE(isDirectXText(std::string_view(lines[11]).substr(12))) << lines[11];
  char previous = 0;
  // Every line between the head and the final blank line is a drive line. previous starts at 0, so
  // the first letter always passes and each later letter must be strictly greater.
  for (size_t i = fixedHead.size(); i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].size() >= 8 && lines[i].starts_with("drive ") && lines[i][6] >= 'a' &&
                lines[i][6] <= 'z' && lines[i][7] == ':')
        << lines[i];
    EXPECT_GT(lines[i][6], previous) << "drive letters out of order";
    previous = lines[i][6];
  }
  EXPECT_EQ(lines.back(), "");
  return lines;
}

TEST(RealRun, WritesAWellFormedReportOfThisMachine) {
  TempFolder folder;
  const std::string path = (folder.path() / "log.txt").string();
  // Pre-filled so a report appended to the old bytes would fail the form checks.
  folder.write("log.txt", std::string(8000, 'o'));  // replaced, not appended to
  const ProgramRun run = runSyslens({"--output", path}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<std::string> lines = expectWellFormed(readWholeFile(path));
  // expectWellFormed can return fewer lines after a failure, so indexing lines[11] needs this
  // guard.
  ASSERT_GE(lines.size(), 12u);
  // This is no Windows machine: no version, no graphics libraries.
  EXPECT_EQ(lines[2], "OS:UNKNOWN OS");
  EXPECT_EQ(lines[11], "DirectX Ver:Not");
  EXPECT_NE(lines[6], "MEMORY:0MB");
}

// A missing parent folder must give exit code 1 and an error naming the path. The /dev/full run
// also checks the --output=PATH spelling.
TEST(RealRun, ReportsAFileItCouldNotWriteCompletely) {
  TempFolder folder;
  const std::string missing = (folder.path() / "missing" / "log.txt").string();
  ProgramRun run = runSyslens({"--output", missing}, folder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find(missing), std::string::npos) << run.errors;
  if (std::filesystem::exists("/dev/full")) {
    run = runSyslens({"--output=/dev/full"}, folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("cannot write"), std::string::npos) << run.errors;
  }
}

// Each case, a missing value, an empty path, an unknown option, a negative, too large or empty
// number, must end with exit code 64 and a usage message.
TEST(RealRun, RejectsBadArgumentsWithUsage) {
  TempFolder folder;
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--output"},
                                                    {"--output", ""},
                                                    {"--bogus"},
                                                    {"--smoke-close-after-ms=-1"},
                                                    {"--smoke-close-after-ms=9999999"},
                                                    {"--smoke-close-after-ms="}}) {
    const ProgramRun run = runSyslens(arguments, folder);
    EXPECT_EQ(run.exitCode, 64) << arguments[0];
    EXPECT_NE(run.errors.find("usage:"), std::string::npos);
  }
}

}  // namespace
}  // namespace syslens
