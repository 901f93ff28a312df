#include "tools/wav_io.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quorvel {

namespace {

// RIFF sizes are 32 bits: the whole file less its first 8 bytes must fit.
// The margin leaves room for what libsndfile writes after the samples.
constexpr sf_count_t kWavByteLimit = 0xFFFFFFFFLL - 8 - 4096;

// The file libsndfile writes into, through its virtual I/O.
//
// File: a real file that can seek; libsndfile writes the header, the
// samples, then goes back to complete the header.
//
// Measure and Stream serve an output that cannot seek, in two runs of the
// same samples. Measure writes nothing: it keeps what lies before the
// samples (the header, as completed at the end) and after them, and only
// counts the samples. Stream then sends the kept header, the samples as
// they come, and the kept end.
struct VirtualFile {
  enum class Mode { File, Measure, Stream };
  Mode mode = Mode::File;
  int fd = -1;
  sf_count_t pos = 0, length = 0;
  int error = 0;         // errno of the first failed write
  bool misplaced = false;  // a write the two runs cannot reproduce
  // Measure and Stream: where the samples lie, once known.
  sf_count_t dataStart = -1, dataEnd = -1;
  bool keep = true;  // Measure: the header and the end are being written
  std::vector<char> head, tail;
  sf_count_t sent = 0;  // Stream: bytes sent so far

  bool send(const char* p, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (error == 0) error = w < 0 ? errno : EIO;
        return false;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
      sent += w;
    }
    return true;
  }

  // What Measure kept, placed in the picture of the final file.
  void keep_bytes(const char* p, sf_count_t n) {
    if (dataStart < 0 || pos + n <= dataStart) {
      if (static_cast<sf_count_t>(head.size()) < pos + n) head.resize(static_cast<std::size_t>(pos + n));
      std::memcpy(head.data() + pos, p, static_cast<std::size_t>(n));
    } else if (dataEnd >= 0 && pos >= dataEnd) {
      const sf_count_t at = pos - dataEnd;
      if (static_cast<sf_count_t>(tail.size()) < at + n) tail.resize(static_cast<std::size_t>(at + n));
      std::memcpy(tail.data() + at, p, static_cast<std::size_t>(n));
    } else {
      misplaced = true;
    }
  }

  sf_count_t write(const char* p, sf_count_t n) {
    sf_count_t done = n;
    switch (mode) {
      case Mode::File:
        done = 0;
        while (done < n) {
          const ssize_t w = ::pwrite(fd, p + done, static_cast<std::size_t>(n - done), pos + done);
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) {
            if (error == 0) error = w < 0 ? errno : EIO;
            break;
          }
          done += w;
        }
        break;
      case Mode::Measure:
        if (keep) keep_bytes(p, n);
        break;
      case Mode::Stream:
        // The header and the end come from the first run.
        if (pos + n <= dataStart || pos >= dataEnd) break;
        if (pos < dataStart || pos + n > dataEnd) {
          misplaced = true;
          return 0;
        }
        if (sent < dataStart && !send(head.data(), head.size())) return 0;
        if (pos != sent) {
          misplaced = true;
          return 0;
        }
        if (!send(p, static_cast<std::size_t>(n))) return 0;
        break;
    }
    pos += done;
    length = std::max(length, pos);
    return done;
  }

  sf_count_t read(char* p, sf_count_t n) {
    n = std::max<sf_count_t>(0, std::min(n, length - pos));
    if (mode == Mode::File) {
      const ssize_t r = ::pread(fd, p, static_cast<std::size_t>(n), pos);
      n = r < 0 ? 0 : r;
    } else {
      for (sf_count_t i = 0; i < n; ++i)
        p[i] = pos + i < static_cast<sf_count_t>(head.size()) ? head[static_cast<std::size_t>(pos + i)] : 0;
    }
    pos += n;
    return n;
  }

  // Stream: what remains after the last sample.
  bool finish_stream() {
    if (sent < dataStart && !send(head.data(), head.size())) return false;
    if (sent != dataEnd) {
      misplaced = true;
      return false;
    }
    return send(tail.data(), tail.size());
  }
};

VirtualFile& file_of(void* user) { return *static_cast<VirtualFile*>(user); }
sf_count_t vf_length(void* user) { return file_of(user).length; }
sf_count_t vf_seek(sf_count_t offset, int whence, void* user) {
  VirtualFile& f = file_of(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : f.length;
  f.pos = std::max<sf_count_t>(0, base + offset);
  return f.pos;
}
sf_count_t vf_read(void* ptr, sf_count_t count, void* user) {
  return file_of(user).read(static_cast<char*>(ptr), count);
}
sf_count_t vf_write(const void* ptr, sf_count_t count, void* user) {
  return file_of(user).write(static_cast<const char*>(ptr), count);
}
sf_count_t vf_tell(void* user) { return file_of(user).pos; }

// One run of the source through libsndfile into `file`. Returns an empty
// string, or the error (`path` names the output in it).
std::string run_source(VirtualFile& file, const SampleSource& source, int sampleRate, const std::string& path,
                       std::uint64_t& samples) {
  SF_VIRTUAL_IO io{vf_length, vf_seek, vf_read, vf_write, vf_tell};
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  const auto write_error = [&] { return "cannot write " + path + ": " + std::strerror(file.error ? file.error : EIO); };
  SNDFILE* snd = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!snd) return file.error ? write_error() : std::string("cannot make the WAV data: ") + sf_strerror(nullptr);
  if (file.mode == VirtualFile::Mode::Measure) {
    file.dataStart = file.length;
    file.keep = false;
  }
  const std::uint64_t limit = static_cast<std::uint64_t>((kWavByteLimit - file.length) / 4);
  std::string error;
  samples = 0;
  source([&](const float* p, std::size_t n) {
    if (!error.empty()) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isfinite(p[i])) {
        error = "sample " + std::to_string(samples + i) + " is not a finite number; " + path + " not written";
        return false;
      }
    if (samples + n > limit) {
      error = "the audio is too long for a WAV file (4 GiB); " + path + " not written";
      return false;
    }
    if (sf_write_float(snd, p, static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) {
      error = file.error ? write_error() : "cannot write " + path + ": " + sf_strerror(snd);
      return false;
    }
    samples += n;
    return true;
  });
  if (file.mode == VirtualFile::Mode::Measure) {
    file.dataEnd = file.length;
    file.keep = true;
  }
  const int closed = sf_close(snd);
  if (!error.empty()) return error;
  if (file.error) return write_error();
  if (closed != 0) return "cannot write " + path + ": " + sf_error_number(closed);
  if (file.misplaced) return "cannot write " + path + ": the WAV data cannot be sent in order";
  return {};
}

// A file is replaced whole: written beside it under a temporary name and
// renamed over it once completely on disk.
std::string write_file(const std::filesystem::path& target, const std::string& path, const SampleSource& source,
                       int sampleRate) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::filesystem::path temp;
  VirtualFile file;
  for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
    char name[300];
    std::snprintf(name, sizeof name, ".%s.%ld.%u.tmp", target.filename().c_str(), static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    temp = folder / name;
    file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  std::uint64_t samples = 0;
  std::string error = run_source(file, source, sampleRate, path, samples);
  if (error.empty() && ::fsync(file.fd) != 0) error = "cannot write " + path + ": " + std::strerror(errno);
  if (::close(file.fd) != 0 && error.empty()) error = "cannot write " + path + ": " + std::strerror(errno);
  if (error.empty() && std::rename(temp.c_str(), target.c_str()) != 0)
    error = "cannot write " + path + ": " + std::strerror(errno);
  if (!error.empty()) ::unlink(temp.c_str());
  return error;
}

// Standard output, a pipe or a device: one run to learn the header, one to
// send header and samples.
std::string write_stream(int fd, const std::string& path, const SampleSource& source, int sampleRate) {
  VirtualFile measure;
  measure.mode = VirtualFile::Mode::Measure;
  std::uint64_t counted = 0, sent = 0;
  if (std::string error = run_source(measure, source, sampleRate, path, counted); !error.empty()) return error;
  VirtualFile stream;
  stream.mode = VirtualFile::Mode::Stream;
  stream.fd = fd;
  stream.dataStart = measure.dataStart;
  stream.dataEnd = measure.dataEnd;
  stream.head = std::move(measure.head);
  stream.tail = std::move(measure.tail);
  if (std::string error = run_source(stream, source, sampleRate, path, sent); !error.empty()) return error;
  if (!stream.finish_stream() || sent != counted) {
    if (stream.error) return "cannot write " + path + ": " + std::strerror(stream.error);
    return "cannot write " + path + ": the samples changed between the two runs";
  }
  return {};
}

}  // namespace

std::string write_wav_float(const std::string& path, const SampleSource& source, int sampleRate) {
  if (path == "-") {
    std::fflush(stdout);  // whatever went before through stdio comes first
    return write_stream(STDOUT_FILENO, path, source, sampleRate);
  }
  // A regular file (or none yet) is replaced whole; a symbolic link is
  // followed, so the file it points to is the one replaced.
  std::error_code ec;
  std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
  if (ec || target.empty()) target = path;
  const auto type = std::filesystem::status(target, ec).type();
  if (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::not_found)
    return write_file(target, path, source, sampleRate);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  std::string error = write_stream(fd, path, source, sampleRate);
  if (::close(fd) != 0 && error.empty()) error = "cannot write " + path + ": " + std::strerror(errno);
  return error;
}

std::string write_wav_float(const std::string& path, const std::vector<float>& samples, int sampleRate) {
  return write_wav_float(
      path, [&samples](const SampleSink& put) { put(samples.data(), samples.size()); }, sampleRate);
}

}  // namespace quorvel
