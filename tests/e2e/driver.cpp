// Runs one end-to-end case: assembles its programs into "system.arc" (the start program
// main.orvs as "ipl._bp", every other NAME.orvs as "NAME._bp"), copies its data/ folder beside
// it, runs `orv --headless --clock=virtual` on the folder and compares the exit code, the box
// log, "ORVError.txt" and the files in expected_files/ with the expectations kept in the case.
//
// Case files: main.orvs (the start program; leave it out to test a missing one), *.orvs, args
// (extra options, one per line; "@" stands for the case folder), data/, expected_exit (default 0),
// expected_boxes.jsonl (default: no box), expected_error.txt (default: no error log),
// expected_files/, expected_screenshot.png (the screen picture at exit, byte for byte),
// expected_presented.png (the frame last shown in the window at exit, through
// --screenshot-presented: a shaking screen's offset included),
// expected_audio.wav (the whole mix of the run through --audio-out, sample for sample). With
// ORV_E2E_UPDATE=1 the expectations are written from the run instead.
// In args, "{data}" stands for the data folder the case runs on.
//
// usage: e2e_driver ORV CASE_DIR

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "files/archive.h"
#include "script/assembler.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int failures = 0;

void fail(const std::string& what) {
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  ++failures;
}

void compare(const std::string& what, const std::optional<std::string>& expected,
             const std::optional<std::string>& actual) {
  if (expected == actual) return;
  fail(what + "\n--- expected ---\n" + expected.value_or("<none>") + "\n--- actual ---\n" +
       actual.value_or("<none>"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: e2e_driver ORV CASE_DIR\n");
    return 64;
  }
  const fs::path orv = fs::absolute(argv[1]);
  const fs::path caseDir = fs::absolute(argv[2]);
  const bool update = std::getenv("ORV_E2E_UPDATE") != nullptr;

  std::string templ = (fs::temp_directory_path() / "orve2e-XXXXXX").string();
  if (!mkdtemp(templ.data())) return 70;
  const fs::path work = templ;
  const fs::path data = work / "data";
  fs::create_directories(data);

  // Programs into the archive.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
  for (const auto& e : fs::directory_iterator(caseDir)) {
    if (e.path().extension() != ".orvs") continue;
    std::optional<std::string> source = readFile(e.path());
    orv::AssemblyResult r = orv::assemble(*source, e.path().filename().string());
    if (!r.ok) {
      std::fprintf(stderr, "FAIL: %s\n", r.error.c_str());
      return 1;
    }
    const std::string stem = e.path().stem().string();
    entries.push_back({stem == "main" ? "ipl._bp" : stem + "._bp", r.image});
  }
  std::sort(entries.begin(), entries.end());
  const std::vector<uint8_t> archive = orv::buildArchive(entries);
  writeFile(data / "system.arc", std::string(archive.begin(), archive.end()));
  if (fs::is_directory(caseDir / "data"))
    fs::copy(caseDir / "data", data, fs::copy_options::recursive);

  // Run.
  std::vector<std::string> args = {orv.string(), "--headless", "--clock=virtual",
                                   "--box-log=" + (work / "boxes.jsonl").string()};
  if (std::optional<std::string> extra = readFile(caseDir / "args")) {
    size_t pos = 0;
    while (pos < extra->size()) {
      size_t nl = extra->find('\n', pos);
      std::string line = extra->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      pos = nl == std::string::npos ? extra->size() : nl + 1;
      if (line.empty()) continue;
      for (size_t at; (at = line.find("{data}")) != std::string::npos;)
        line.replace(at, 6, data.string());
      for (size_t at; (at = line.find('@')) != std::string::npos;)
        line.replace(at, 1, caseDir.string());
      args.push_back(line);
    }
  }
  const bool screenshot = fs::exists(caseDir / "expected_screenshot.png");
  if (screenshot) args.push_back("--screenshot=" + (work / "screenshot.png").string());
  const bool presented = fs::exists(caseDir / "expected_presented.png");
  if (presented) args.push_back("--screenshot-presented=" + (work / "presented.png").string());
  const bool audio = fs::exists(caseDir / "expected_audio.wav");
  if (audio) args.push_back("--audio-out=" + (work / "audio.wav").string());
  args.push_back(data.string());
  std::vector<char*> argvOut;
  for (std::string& s : args) argvOut.push_back(s.data());
  argvOut.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argvOut[0], nullptr, nullptr, argvOut.data(), environ) != 0) {
    std::fprintf(stderr, "FAIL: cannot start %s\n", argvOut[0]);
    return 1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  const std::optional<std::string> boxes = readFile(work / "boxes.jsonl");
  const std::optional<std::string> errorLog = readFile(data / "ORVError.txt");
  if (update) {
    writeFile(caseDir / "expected_exit", std::to_string(exitCode) + "\n");
    if (boxes && !boxes->empty()) writeFile(caseDir / "expected_boxes.jsonl", *boxes);
    if (errorLog) writeFile(caseDir / "expected_error.txt", *errorLog);
    if (std::optional<std::string> png = readFile(work / "screenshot.png"); png && screenshot)
      writeFile(caseDir / "expected_screenshot.png", *png);
    if (std::optional<std::string> png = readFile(work / "presented.png"); png && presented)
      writeFile(caseDir / "expected_presented.png", *png);
    if (std::optional<std::string> wav = readFile(work / "audio.wav"); wav && audio)
      writeFile(caseDir / "expected_audio.wav", *wav);
  }

  const std::string expectedExit = readFile(caseDir / "expected_exit").value_or("0\n");
  if (std::to_string(exitCode) + "\n" != expectedExit)
    fail("exit code " + std::to_string(exitCode) + ", expected " + expectedExit);
  compare("box log", readFile(caseDir / "expected_boxes.jsonl").value_or(""), boxes.value_or(""));
  compare("ORVError.txt", readFile(caseDir / "expected_error.txt"), errorLog);
  if (fs::is_directory(caseDir / "expected_files")) {
    for (const auto& e : fs::recursive_directory_iterator(caseDir / "expected_files")) {
      if (!e.is_regular_file()) continue;
      const fs::path rel = fs::relative(e.path(), caseDir / "expected_files");
      compare("file " + rel.string(), readFile(e.path()), readFile(data / rel));
    }
  }
  if (screenshot &&
      readFile(caseDir / "expected_screenshot.png") != readFile(work / "screenshot.png"))
    fail("screenshot.png differs from expected_screenshot.png");
  if (presented && readFile(caseDir / "expected_presented.png") != readFile(work / "presented.png"))
    fail("presented.png differs from expected_presented.png");
  if (audio && readFile(caseDir / "expected_audio.wav") != readFile(work / "audio.wav"))
    fail("audio.wav differs from expected_audio.wav");
  if (failures == 0)
    fs::remove_all(work);
  else
    std::fprintf(stderr, "(run left in %s)\n", work.c_str());
  return failures ? 1 : 0;
}
