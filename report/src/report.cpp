/*
 * Turns the answers of a MachineFacts into the CRLF-terminated text report and writes it to a
 * file. buildReport asks for each fact once: OS version, CPUID, memory, the DirectX libraries and
 * the CD-ROM drives. It turns each answer into text through osCode and osName, cpuText,
 * directXVersion and directXText, and productIdentification, with fixed section headers in
 * between. writeReportFile stores the text with plain POSIX calls and fails on any write or close
 * error, filling the optional message from errno.
 */
#include "report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "device_descriptor.h"

namespace syslens {

namespace {

// One row of the DirectX check table. A row with a second threshold compares a library whose
// first version part is 4 with `threshold` and one whose first part is 5 with `thresholdWhenA5`;
// any other first part does not pass that row. A row with `anyVersion` passes whenever the
// library's version can be read at all, and ends the walk.
struct DirectXCheck {
  const char* library;
  uint64_t threshold;
  uint64_t thresholdWhenA5;
  DirectXVersion result;
  bool anyVersion = false;
};

constexpr uint64_t V(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  return packFileVersion(a, b, c, d);
}

const DirectXCheck kDirectXChecks[] = {
    {"ddraw.dll", V(4, 2, 0, 95), 0, {1, 0, ' '}},
    {"ddraw.dll", V(4, 3, 0, 1096), 0, {2, 0, ' '}},
    {"ddraw.dll", V(4, 4, 0, 68), 0, {3, 0, ' '}},
    {"d3drg8x.dll", V(4, 4, 0, 70), 0, {3, 0, 'a'}},
    {"ddraw.dll", V(4, 5, 0, 155), 0, {5, 0, ' '}},
    {"ddraw.dll", V(4, 6, 0, 318), 0, {6, 0, ' '}},
    {"ddraw.dll", V(4, 6, 0, 436), 0, {6, 1, ' '}},
    {"dplayx.dll", V(4, 6, 3, 518), 0, {6, 1, 'a'}},
    {"ddraw.dll", V(4, 7, 0, 700), 0, {7, 0, ' '}},
    {"dinput.dll", V(4, 7, 0, 716), 0, {7, 0, 'a'}},
    {"ddraw.dll", V(4, 8, 0, 400), V(5, 1, 2258, 400), {8, 0, ' '}},
    {"d3d8.dll", V(4, 8, 1, 881), V(5, 1, 2600, 881), {8, 1, ' '}},
    {"d3d8.dll", V(4, 8, 1, 901), V(5, 1, 2600, 901), {8, 1, 'a'}},
    {"mpg2splt.ax", V(6, 3, 1, 885), 0, {8, 1, 'b'}},
    {"dpnet.dll", V(4, 9, 0, 134), V(5, 2, 3677, 134), {8, 2, ' '}},
    {"d3d9.dll", 0, 0, {9, 0, ' '}, true},
};

// "At least": the most significant pair larger, or equal with the least significant pair equal
// or larger — which is the plain comparison of the packed 64-bit values.
bool atLeast(uint64_t version, uint64_t threshold) { return version >= threshold; }

bool passes(const DirectXCheck& check, uint64_t version) {
  if (check.anyVersion) return true;
  if (check.thresholdWhenA5 == 0) return atLeast(version, check.threshold);
  // version >> 48 is the first part. For example, a ddraw.dll of 5.1.2600.0 checked against the
  // 8.0 row is compared with 5.1.2258.400 and passes, while any 6.x version fails that row
  // outright.
  switch (version >> 48) {
    case 4: return atLeast(version, check.threshold);
    case 5: return atLeast(version, check.thresholdWhenA5);
    default: return false;
  }
}

// Every line ends in CR LF, whatever the host.
void appendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

}  // namespace

uint32_t osCode(const OsVersion& version) {
  switch (version.platform) {
    case OsPlatform::kWin32s: return 31;
    case OsPlatform::kWindows9x:
      if (version.major > 4) return 99;
      if (version.major < 4) return 0;
      if (version.minor == 0) return 95;
      return version.minor <= 10 ? 98 : 99;
    case OsPlatform::kWindowsNt:
      if (version.major == 3 || version.major == 4) return version.major;
      if (version.major >= 5) return version.minor == 0 ? 2000 : 2001;
      return 0;
    case OsPlatform::kOther: return 0;
  }
  return 0;
}

std::string_view osName(uint32_t code) {
  switch (code) {
    case 95: return "Windows95";
    case 98: return "Windows98";
    case 99: return "WindowsMe";
    case 2000: return "Windows2000";
    case 2001: return "WindowsXP";
    default: return "UNKNOWN OS";
  }
}

std::string cpuText(std::optional<uint32_t> cpuidLeaf1Eax) {
  char text[16];
  // Keeps the low 12 bits of EAX (stepping, model and family) as lowercase hex without padding.
  // For example, 0x000306C3 gives "6c3", and a missing CPUID gives "0".
  std::snprintf(text, sizeof text, "%x", cpuidLeaf1Eax.value_or(0) & 0xFFFu);
  return text;
}

uint32_t packedDirectXVersion(const DirectXVersion& version) {
  const uint32_t letter =
      version.letter >= 'a' && version.letter <= 'z' ? uint32_t(version.letter - 'a' + 1) : 0;
  return uint32_t(version.major) * 65536 + uint32_t(version.minor) * 256 + letter;
}

DirectXVersion directXVersion(const MachineFacts& facts) {
  DirectXVersion result;
  for (const DirectXCheck& check : kDirectXChecks) {
    const std::optional<uint64_t> version = facts.systemLibraryVersion(check.library);
    if (!version || !passes(check, *version)) continue;
    result = check.result;
    // The d3d9.dll row ends the walk at once, so any readable d3d9.dll version gives 9.0.
    if (check.anyVersion) break;
  }
  return result;
}

std::string directXText(const DirectXVersion& version) {
  // A result that packs to 0 prints as "Not". Any letter other than a space is printed after the
  // minor part, as in "6.1a".
  if (packedDirectXVersion(version) == 0) return "Not";
  char text[32];
  if (version.letter == ' ') {
    std::snprintf(text, sizeof text, "%d.%d", version.major, version.minor);
  } else {
    std::snprintf(text, sizeof text, "%d.%d%c", version.major, version.minor, version.letter);
  }
  return text;
}

std::string buildReport(const MachineFacts& facts) {
  char megabytes[32];
  // Shifting by 20 rounds the byte count down to whole mebibytes; for example, 8589934592 bytes
  // gives 8192.
  std::snprintf(megabytes, sizeof megabytes, "%" PRIu64, facts.totalPhysicalMemoryBytes() >> 20);

  std::string out;
  appendLine(out, "<System Infomation>");
  appendLine(out, "Check...Success");
  appendLine(out, std::string("OS:").append(osName(osCode(facts.osVersion()))));
  appendLine(out, "");
  appendLine(out, "CPU:" + cpuText(facts.cpuidLeaf1Eax()));
  appendLine(out, "");
  appendLine(out, std::string("MEMORY:") + megabytes + "MB");
  appendLine(out, "");
  appendLine(out, "<Graphics Info>");
  appendLine(out, "Check...Success");
  appendLine(out, "");
  appendLine(out, "DirectX Ver:" + directXText(directXVersion(facts)));
  appendLine(out, "");
  appendLine(out, "<Drive Info>");
  appendLine(out, "Check...Success");
  appendLine(out, "");
  appendLine(out, "PRODUCT ID:");
  // Each drive gives one line such as "drive d:" followed by its product id, which is empty when
  // the descriptor has none. With no drives, the heading is followed directly by the blank line.
  for (const CdromDrive& drive : facts.cdromDrives()) {
    std::string line = "drive ";
    line += drive.letter;
    line += ':';
    line += productIdentification(drive.descriptor);
    appendLine(out, line);
  }
  appendLine(out, "");
  return out;
}

bool writeReportFile(const std::string& path, std::string_view report, std::string* error) {
  auto failed = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  // Created with mode 0666 before the umask is applied, and truncated so that a shorter report
  // leaves no old bytes behind.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failed("cannot create the file");
  size_t done = 0;
  while (done < report.size()) {
    const ssize_t n = ::write(fd, report.data() + done, report.size() - done);
    // A write interrupted by a signal is retried. A write of 0 bytes is turned into EIO so the
    // message still carries a reason.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      // errno is saved across close so the message reports the write's error rather than any error
      // from close.
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return failed("cannot write the whole report");
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only when the file is closed.
  if (::close(fd) != 0) return failed("cannot finish writing the file");
  return true;
}

}  // namespace syslens
