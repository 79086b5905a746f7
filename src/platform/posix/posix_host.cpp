/*
 * Provides POSIX versions of the start-up services: a verified per-user runtime folder,
 * flock-based named locks, a single-instance channel over a Unix socket, and program spawning
 * without a shell. userRuntimeFolder picks a folder owned by this user with no group or other
 * access bits, and the default constructors of UnixInstanceChannel and PosixProcessLauncher both
 * take their folder from it. UnixInstanceChannel holds the NamedLock "instance.lock" there and,
 * while it holds it, listens on "instance.sock", so later instances can hand over a terminated
 * text instead of running. receive returns nothing until claim has bound the listener, and release
 * removes the socket before dropping the lock.
 */
#include "platform/posix/posix_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace orv {

namespace {

// receive reads at most this many bytes per connection; a text whose terminator is not among them
// is dropped.
constexpr size_t kTextCapacity = 260;  // the receiving path's bytes, terminator included

// Uses lstat so a symlink is judged as itself and never followed; any group or other permission
// bit (mask 077) rejects the folder.
bool privateFolder(const std::filesystem::path& folder) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// Rejects paths that leave no room for the terminator in sun_path, so an over-long path fails here
// instead of being cut short.
bool socketAddress(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

}  // namespace

std::optional<std::filesystem::path> userRuntimeFolder() {
  std::filesystem::path folder;
  // XDG_RUNTIME_DIR is used only when it is itself private; an empty or unset value falls back to
  // the temporary folder named with the numeric uid.
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && privateFolder(xdg)) {
    folder = std::filesystem::path(xdg) / "orv";
  } else {
    folder = std::filesystem::temp_directory_path() / ("orv-" + std::to_string(getuid()));
  }
  mkdir(folder.c_str(), 0700);  // fails harmlessly when it exists; checked below
  if (!privateFolder(folder)) return std::nullopt;
  return folder;
}

NamedLock::NamedLock(const std::filesystem::path& folder, const std::string& name) {
  // O_NOFOLLOW refuses a symlink planted at the lock's name, and O_CREAT lets the first caller
  // make the file.
  fd_ = open((folder / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A non-blocking exclusive flock either succeeds at once or leaves fd_ at -1, which held()
  // reports as not held; the lock lasts until the descriptor is closed.
  if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

NamedLock::~NamedLock() {
  if (fd_ >= 0) close(fd_);
}

bool NamedLock::heldByAnyone(const std::filesystem::path& folder, const std::string& name) {
  // A missing lock file counts as not held, since no process can hold a lock on a file that does
  // not exist.
  int fd = open((folder / name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // Only EWOULDBLOCK means another holder; when the trial lock succeeds it is dropped again by the
  // close below, and any other error also counts as not held.
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

UnixInstanceChannel::UnixInstanceChannel(std::optional<std::filesystem::path> folder)
    : folder_(std::move(folder)) {}

UnixInstanceChannel::~UnixInstanceChannel() { release(); }

// The socket file is removed only when this object bound it, so an instance that never claimed
// leaves the running instance's socket alone.
void UnixInstanceChannel::release() {
  if (listener_ >= 0) {
    close(listener_);
    listener_ = -1;
    std::error_code ec;
    std::filesystem::remove(*folder_ / "instance.sock", ec);
  }
  lock_.reset();
}

InstanceChannel::Claim UnixInstanceChannel::claim() {
  if (!folder_) return Claim::kFailed;
  lock_ = std::make_unique<NamedLock>(*folder_, "instance.lock");
  // Another process holds the lock, so this one must hand over rather than listen.
  if (!lock_->held()) {
    lock_.reset();
    return Claim::kAlreadyRunning;
  }
  // We hold the lock, so a socket file left behind is stale.
  const std::filesystem::path path = *folder_ / "instance.sock";
  sockaddr_un addr;
  // A folder path too long for a socket address still makes this the first instance, just one that
  // no later instance can reach.
  if (!socketAddress(path, addr)) return Claim::kFirst;
  // Unlinking first is needed because bind fails on an existing path, even a stale one.
  unlink(path.c_str());
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // The listener is non-blocking so that receive can poll it and return when no connection is
  // waiting; chmod 0600 after bind keeps other users from connecting.
  if (listener_ >= 0 && (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                         chmod(path.c_str(), 0600) != 0 || listen(listener_, 4) != 0)) {
    close(listener_);
    listener_ = -1;
  }
  // Without the socket this instance still runs; it only cannot be reached.
  return Claim::kFirst;
}

bool UnixInstanceChannel::handOver(const std::string& text) {
  if (!folder_) return false;
  sockaddr_un addr;
  if (!socketAddress(*folder_ / "instance.sock", addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (ok) {
    // The terminator is sent with the text so the receiver knows where it ends without waiting for
    // the connection to close.
    const std::string bytes = text + '\0';
    // MSG_NOSIGNAL turns a peer that has gone away into a failed send instead of a SIGPIPE; a
    // short send counts as failure.
    ok = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  close(fd);
  return ok;
}

std::optional<std::string> UnixInstanceChannel::receive() {
  if (listener_ < 0) return std::nullopt;
  for (;;) {
    // On the non-blocking listener this fails at once when nothing is queued, which ends the call
    // with no text.
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ucred peer{};
    socklen_t len = sizeof peer;
    // SO_PEERCRED gives the uid of the connecting process; connections from another user are
    // closed without being read.
    const bool sameUser =
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == getuid();
    std::string text;
    bool terminated = false;
    if (sameUser) {
      // A sender that connects and stalls must not freeze the window: wait briefly only.
      char buf[kTextCapacity];
      size_t have = 0;
      pollfd p{fd, POLLIN, 0};
      // Each wait is at most 100 ms and reading stops at the first terminator, when the buffer is
      // full or when the sender closes.
      while (have < sizeof buf && poll(&p, 1, 100) > 0) {
        ssize_t n = recv(fd, buf + have, sizeof buf - have, 0);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        if (std::memchr(buf, 0, have)) break;
      }
      // Bytes after the first terminator are discarded; a connection with no terminator in its
      // first kTextCapacity bytes is closed and the loop moves to the next one.
      if (const void* end = std::memchr(buf, 0, have)) {
        text.assign(buf, static_cast<size_t>(static_cast<const char*>(end) - buf));
        terminated = true;
      }
    }
    close(fd);
    if (terminated) return text;
  }
}

namespace {

// Wraps a spawned child pid; ended_ records that it was reaped so waitpid is never called twice
// for it.
class PosixProcess : public RunningProcess {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}
  ~PosixProcess() override {
    // Reap it later if it is still running; never leave a zombie behind when it has ended.
    if (!ended_) waitpid(pid_, nullptr, WNOHANG);
  }
  bool waitEnded(uint32_t ms) override {
    if (ended_) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int status;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      // ECHILD means the pid is no longer a child to be waited for, so it is treated as ended as
      // well.
      if (r == pid_ || (r < 0 && errno == ECHILD)) {
        ended_ = true;
        return true;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
      // Polls once a millisecond with WNOHANG until the deadline; a zero ms returns after a single
      // check.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  pid_t pid_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<RunningProcess> PosixProcessLauncher::start(const std::filesystem::path& program,
                                                            const std::vector<std::string>& args) {
  // argv[0] is the program path itself, followed by the caller's arguments; the strings live in
  // this vector so the char pointers stay valid through the spawn.
  std::vector<std::string> strings;
  strings.push_back(program.string());
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn takes the path as given, with no PATH search and no shell, and passes this
  // process's environment through.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return nullptr;
  return std::make_unique<PosixProcess>(pid);
}

bool PosixProcessLauncher::open(const std::string& target) {
  std::string program = "xdg-open", argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid;
  // posix_spawnp searches PATH for xdg-open.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // Success needs a normal exit with status 0; a signal or non-zero exit counts as failure.
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0) return false;
    if (std::chrono::steady_clock::now() >= until) {
      // Leave it running; the SIGCHLD default lets the kernel keep it until reaped, so reap it
      // from a detached thread rather than leave a zombie.
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// With no runtime folder there is nowhere to look for the lock, so it counts as not held.
bool PosixProcessLauncher::lockHeld(const std::string& name) {
  return lockFolder_ && NamedLock::heldByAnyone(*lockFolder_, name);
}

}  // namespace orv
