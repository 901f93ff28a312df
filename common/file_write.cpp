/*
 * Both writers call POSIX directly. replace_file writes into a freshly created file beside the
 * target, syncs it and renames it over the target. append_whole appends and, on failure, cuts the
 * file back to the length it had or removes the file it created.
 */
#include "common/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace quorvel {

namespace {

// Retries short writes and EINTR. A zero-byte write counts as a failure, so the loop cannot spin
// without progress.
bool write_all(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool replace_file(const std::filesystem::path& target, std::string_view content) {
  // Shared by all calls in the process; together with the pid in the name, concurrent writers get
  // different temporary names.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char name[300];
    std::snprintf(name, sizeof name, ".%s.%ld.%u.tmp", target.filename().c_str(), static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    temp = folder / name;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name clash moves on to the next name. Any other open failure, such as a read-only
    // folder, ends the call.
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = write_all(fd, content);
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool append_whole(const std::filesystem::path& path, std::string_view content, std::string_view more, bool sync) {
  bool created = false;
  // O_NONBLOCK keeps the open of a FIFO that has no reader from waiting; the fstat check below
  // then refuses it.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
  }
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  const off_t before = st.st_size;
  errno = 0;
  bool ok = write_all(fd, content) && write_all(fd, more);
  if (ok && sync) {
    ok = ::fsync(fd) == 0;
    if (ok && created) {
      // The new file's name goes to the disk too, where the folder's file
      // system can do that.
      const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
      const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
      }
      // The folder sync's outcome is ignored, so its errno must not be reported.
      errno = 0;
    }
  }
  // errno is saved here because the cleanup below can overwrite it.
  const int cause = errno;
  if (!ok) {
    // No half record: the file goes back to what it was.
    if (created)
      ::unlink(path.c_str());
    else
      (void)!::ftruncate(fd, before);
  }
  ::close(fd);
  if (!ok) errno = cause != 0 ? cause : EIO;
  return ok;
}

}  // namespace quorvel
