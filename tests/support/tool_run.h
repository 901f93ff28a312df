// What many tests share: reading a file whole, and running the command-line
// tool with its output kept.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quorvel {

// The whole file, or nothing when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolRun {
  int status = -1;  // the exit status, -1 when it did not exit
  std::string out, err;
};

#ifdef JVKMODEM_PATH
// Runs `jvkmodem ARGS` through the shell, so that ARGS may hold its own
// redirections; standard input is /dev/null unless ARGS redirects it. The
// output goes through two files in `dir`, which must exist.
inline ToolRun run_jvkmodem(const std::string& args, const std::filesystem::path& dir) {
  const std::filesystem::path out = dir / "tool.out", err = dir / "tool.err";
  const std::string cmd =
      std::string(JVKMODEM_PATH) + " </dev/null " + args + " >" + out.string() + " 2>" + err.string();
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}
#endif

}  // namespace quorvel
