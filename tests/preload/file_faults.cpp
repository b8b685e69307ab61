// Makes one file operation of a program fail. With FAULT="fsync 3 5", the third fsync of anything
// in or below the working directory fails with error 5, and a line on standard output says so.
// With turn 0, every such call fails once, as a signal may interrupt each: the call that follows a
// failure in the same thread, as a retry does, goes through.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/// The definition that ours hides.
#define REAL(function) reinterpret_cast<decltype(&(function))>(dlsym(RTLD_NEXT, #function))

namespace {

struct Fault {
  Fault() {
    if (const char* text = std::getenv("FAULT")) {
      std::sscanf(text, "%15s %d %d", Operation, &Turn, &Code);
    }
  }

  char Operation[16] = {};
  int Turn = 0;
  int Code = 0;
  std::atomic<int> Calls = 0;
};

Fault& TheFault() {
  static Fault fault;
  return fault;
}

bool IsWatched(const char* path) {
  return std::filesystem::absolute(path).native().starts_with(
      std::filesystem::current_path().native());
}

bool IsWatched(int descriptor) {
  std::error_code closed;
  const auto path =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), closed);
  return path.is_absolute() && IsWatched(path.c_str());
}

/// Whether the last watched call of this thread failed, where every call fails once.
bool& FailedLast() {
  thread_local bool failed = false;
  return failed;
}

/// Counts a call. If its turn has come, sets `errno`.
bool Fails(std::string_view operation, auto file) {
  Fault& fault = TheFault();
  if (operation != fault.Operation || !IsWatched(file)) {
    return false;
  }
  if (fault.Turn == 0) {
    bool& failed_last = FailedLast();
    failed_last = !failed_last;
    if (!failed_last) {
      return false;
    }
  } else if (++fault.Calls != fault.Turn) {
    return false;
  }
  dprintf(STDOUT_FILENO, "fault injected\n");
  errno = fault.Code;
  return true;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  // "create" counts only the opens that may make a new file.
  const bool fails = Fails("open", path) || ((flags & O_CREAT) != 0 && Fails("create", path));
  return fails ? -1 : REAL(open)(path, flags, mode);
}

char* mkdtemp(char* path) noexcept {
  return Fails("mkdtemp", path) ? nullptr : REAL(mkdtemp)(path);
}

int mkdir(const char* path, mode_t mode) noexcept {
  const bool is_new = access(path, F_OK) != 0;
  return is_new && Fails("mkdir", path) ? -1 : REAL(mkdir)(path, mode);
}

int stat(const char* path, struct stat* status) noexcept {
  return Fails("stat", path) ? -1 : REAL(stat)(path, status);
}

int fstat(int descriptor, struct stat* status) noexcept {
  return Fails("fstat", descriptor) ? -1 : REAL(fstat)(descriptor, status);
}

ssize_t read(int descriptor, void* data, size_t size) {
  return Fails("read", descriptor) ? -1 : REAL(read)(descriptor, data, size);
}

/// As on a disk that fills up, half of the data still fits, and it is the next call that fails.
ssize_t write(int descriptor, const void* data, size_t size) {
  static std::atomic<int> doomed = -1;
  if (descriptor == doomed) {
    doomed = -1;
    errno = TheFault().Code;
    return -1;
  }
  if (Fails("write", descriptor)) {
    doomed = descriptor;
    size /= 2;
  }
  return REAL(write)(descriptor, data, size);
}

int fsync(int descriptor) { return Fails("fsync", descriptor) ? -1 : REAL(fsync)(descriptor); }

/// Only a file that was written to has anything to report, and an empty one, such as a lock, was
/// not. The descriptor is gone even so.
int close(int descriptor) {
  struct stat status = {};
  const bool was_written = (fcntl(descriptor, F_GETFL) & O_ACCMODE) != O_RDONLY &&
                           REAL(fstat)(descriptor, &status) == 0 && status.st_size > 0;
  const bool fails = was_written && Fails("close", descriptor);
  const int result = REAL(close)(descriptor);
  if (fails) {
    errno = TheFault().Code;
  }
  return fails ? -1 : result;
}

int rename(const char* from, const char* to) noexcept {
  return Fails("rename", from) ? -1 : REAL(rename)(from, to);
}

int unlinkat(int directory, const char* name, int flags) noexcept {
  return Fails("unlinkat", directory) ? -1 : REAL(unlinkat)(directory, name, flags);
}

}  // extern "C"
