#include "tools/wav_io.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "station/file_write.h"

namespace quorvel {

namespace {

// libsndfile writes into memory through its virtual I/O, so that the same
// path serves files and pipes (a WAV header needs seeking).
struct MemoryFile {
  std::vector<char> bytes;
  sf_count_t pos = 0;
};

sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : static_cast<sf_count_t>(f->bytes.size());
  f->pos = base + offset;
  if (f->pos < 0) f->pos = 0;
  return f->pos;
}
sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t avail = static_cast<sf_count_t>(f->bytes.size()) - f->pos;
  const sf_count_t n = count < avail ? count : (avail > 0 ? avail : 0);
  if (n > 0) std::memcpy(ptr, f->bytes.data() + f->pos, static_cast<std::size_t>(n));
  f->pos += n;
  return n;
}
sf_count_t mem_write(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(f->pos + count);
  if (end > f->bytes.size()) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->pos, ptr, static_cast<std::size_t>(count));
  f->pos += count;
  return count;
}
sf_count_t mem_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

}  // namespace

std::string write_wav_float(const std::string& path, const std::vector<float>& samples, int sampleRate) {
  MemoryFile mem;
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* snd = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
  if (!snd) return std::string("cannot make the WAV data: ") + sf_strerror(nullptr);
  sf_write_float(snd, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(snd);

  // A file is replaced whole, through a temporary file beside it, so a disk
  // that fills never leaves a cut file where a whole one stood; standard
  // output, a device or a pipe is written as it stands.
  std::error_code ec;
  const std::filesystem::path target =
      path == "-" ? std::filesystem::path() : std::filesystem::weakly_canonical(path, ec);
  const auto type = std::filesystem::status(target, ec).type();
  if (path != "-" && (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::not_found)) {
    if (!replace_file(target, std::string_view(mem.bytes.data(), mem.bytes.size())))
      return "cannot write " + path + ": " + std::strerror(errno);
    return {};
  }
  FILE* out = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (!out) return "cannot write " + path + ": " + std::strerror(errno);
  const bool ok = std::fwrite(mem.bytes.data(), 1, mem.bytes.size(), out) == mem.bytes.size();
  const bool closed = path == "-" ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (!ok || !closed) return "cannot write " + path + ": " + std::strerror(errno);
  return {};
}

}  // namespace quorvel
