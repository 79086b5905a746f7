// syslens: writes a plain-text system report for support.
//
//   syslens                              the dialog
//   syslens --output FILE                writes the report to FILE without any dialog
//   syslens --smoke-close-after-ms=N     the dialog, closing itself after N ms (for tests)
//
// Exit codes: 0 done; 1 the report could not be written completely (or a smoke run failed);
// 3 no display; 64 usage error.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog.h"
#include "linux_machine_facts.h"
#include "report.h"

namespace {

constexpr int kMaxSmokeMs = 60000;

int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: syslens\n"
               "       syslens --output FILE\n"
               "       syslens --smoke-close-after-ms=N   (0..%d)\n",
               kMaxSmokeMs);
  return 64;
}

int writeReport(const std::string& path) {
  const syslens::LinuxMachineFacts facts;
  std::string error;
  if (!syslens::writeReportFile(path, syslens::buildReport(facts), &error)) {
    std::fprintf(stderr, "syslens: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

bool parseMilliseconds(const char* text, int* out) {
  if (*text == 0) return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != 0 || value < 0 || value > kMaxSmokeMs) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kOutputEq[] = "--output=";
  constexpr char kSmokeEq[] = "--smoke-close-after-ms=";
  if (argc >= 2 && std::strcmp(argv[1], "--output") == 0) {
    if (argc != 3 || argv[2][0] == 0) return usage();
    return writeReport(argv[2]);
  }
  if (argc == 2 && std::strncmp(argv[1], kOutputEq, sizeof kOutputEq - 1) == 0) {
    const char* path = argv[1] + sizeof kOutputEq - 1;
    if (*path == 0) return usage();
    return writeReport(path);
  }
  syslens::DialogOptions options;
  if (argc == 2 && std::strncmp(argv[1], kSmokeEq, sizeof kSmokeEq - 1) == 0) {
    if (!parseMilliseconds(argv[1] + sizeof kSmokeEq - 1, &options.smokeCloseAfterMs)) {
      return usage();
    }
    argc = 1;
  } else if (argc == 2 &&
             (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  } else if (argc != 1) {
    return usage();
  }
  return syslens::runDialog(argc, argv, options);
}
