// The desktop requests: the help pages found by their bare names in the
// documents folders (installed, or the source tree's resources), other
// paths taken as they are; the sound settings program looked up on the PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ui/desktop_requests.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(DesktopRequests, BareNamesAreLookedUpInTheDocumentFolders) {
  const fs::path first = fs::temp_directory_path() / ("quorvel_docs_a_" + std::to_string(::getpid()));
  const fs::path second = fs::temp_directory_path() / ("quorvel_docs_b_" + std::to_string(::getpid()));
  fs::create_directories(first);
  fs::create_directories(second);
  std::ofstream(second / "JVKhelp.htm") << "<html></html>";
  std::ofstream(first / "CALLhelp.htm") << "<html></html>";
  std::ofstream(second / "CALLhelp.htm") << "<html></html>";
  const QStringList folders{QString::fromStdString(first.string()), QString::fromStdString(second.string())};
  const struct {
    const char* request;
    std::string expected;
  } rows[] = {
      {"JVKhelp.htm", (second / "JVKhelp.htm").string()},
      {"CALLhelp.htm", (first / "CALLhelp.htm").string()},  // the first folder wins
      {"missing.htm", ""},
      {"", ""},
      {"/var/tmp/x/Heardlog.txt", "/var/tmp/x/Heardlog.txt"},  // a path stays as it is
  };
  for (const auto& row : rows)
    EXPECT_EQ(resolve_document(row.request, folders).toStdString(), row.expected) << row.request;
  fs::remove_all(first);
  fs::remove_all(second);
}

TEST(DesktopRequests, TheSourceTreesHelpPagesAreFoundFromTheBuild) {
  const QString page = resolve_document("JVKhelp.htm", document_folders());
  ASSERT_FALSE(page.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(page));
}

TEST(DesktopRequests, TheSoundSettingsProgramComesFromThePath) {
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  const fs::path bin = fs::temp_directory_path() / ("quorvel_bin_" + std::to_string(::getpid()));
  fs::create_directories(bin);
  ::setenv("PATH", bin.c_str(), 1);
  EXPECT_TRUE(audio_settings_program().isEmpty());
  const fs::path program = bin / "pavucontrol";
  std::ofstream(program) << "#!/bin/sh\n";
  fs::permissions(program, fs::perms::owner_all);
  EXPECT_EQ(audio_settings_program().toStdString(), program.string());
  ::setenv("PATH", saved.c_str(), 1);
  fs::remove_all(bin);
}

}  // namespace
}  // namespace quorvel
