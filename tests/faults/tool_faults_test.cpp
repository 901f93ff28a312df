// jvkmodem when the disk fills while it replaces an audio file it wrote
// before: the old file stays whole.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/faults/fault_child.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Runs jvkmodem with `args` in a child whose files may not grow beyond
// `limit` bytes; returns its exit status and what it wrote on standard error.
int run_limited(const std::vector<std::string>& args, std::uint64_t limit, std::string& err) {
  const fs::path errFile = fs::temp_directory_path() / ("quorvel_tool_fault_" + std::to_string(::getpid()));
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    faults::limit_file_size(limit);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(JVKMODEM_PATH));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(JVKMODEM_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  err = read_file(errFile);
  fs::remove(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ToolFaults, AFullDiskNeverLeavesACutAudioFileWhereAWholeOneStood) {
  const fs::path dir = fs::temp_directory_path() / ("quorvel_tool_faults_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "out.wav";
  std::string err;
  ASSERT_EQ(run_limited({"encode", "-o", out.string(), "cq"}, RLIM_INFINITY, err), 0) << err;
  const std::string whole = read_file(out);
  ASSERT_GT(whole.size(), 1000u);
  for (const char* command : {"encode", "channel"}) {
    SCOPED_TRACE(command);
    const std::vector<std::string> args =
        std::string(command) == "encode"
            ? std::vector<std::string>{"encode", "-o", out.string(), "a much longer text that needs more room"}
            : std::vector<std::string>{"channel", out.string(), "-o", out.string(), "--offset", "10"};
    EXPECT_EQ(run_limited(args, whole.size() / 2, err), 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string after = read_file(out);
    EXPECT_TRUE(after == whole) << "the old file is cut or changed: " << after.size() << " bytes, was " << whole.size();
    std::size_t entries = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel
