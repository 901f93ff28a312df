// The logbook on a disk that fills in the middle of a record and in a
// folder that cannot be written: the contact is refused with a reason, the
// records already there are never touched and no half record is left. Each
// case runs in a child process, so that the file size limit and the dropped
// privileges stay there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "logbook/adif.h"
#include "tests/faults/fault_child.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using faults::run_in_child;

constexpr std::int64_t kNow = 1714566896;

QsoRecord contact(const std::string& call) {
  QsoRecord r;
  r.call = call;
  r.timeOn = kNow;
  r.timeOff = kNow + 60;
  r.frequencyMhz = 7.044;
  r.comment = std::string(300, 'c');
  return r;
}

fs::path fresh_folder() {
  char name[] = "/tmp/quorvel-logfaults-XXXXXX";
  return ::mkdtemp(name);
}

TEST(LogbookFaults, AFullDiskKeepsEveryEarlierRecordAndNoHalfOne) {
  const fs::path folder = fresh_folder();
  std::string error;
  ASSERT_TRUE(append_to_logbook(folder, contact("DL1ABC"), kNow, error)) << error;
  const std::string before = read_file(logbook_path(folder));
  const std::string result = run_in_child([&] {
    // Room for a little more than half of the next record.
    if (!faults::limit_file_size(before.size() + 200)) return std::string("cannot limit the file size");
    std::string why;
    if (append_to_logbook(folder, contact("G4XYZ"), kNow, why)) return std::string("a record beyond the disk's end");
    if (why.find("cannot write the logbook ") != 0) return "no reason given: " + why;
    if (read_file(logbook_path(folder)) != before) return std::string("the logbook changed");
    return std::string();
  });
  EXPECT_EQ(result, "");
  // With room again, the next record follows the old one whole.
  ASSERT_TRUE(append_to_logbook(folder, contact("G4XYZ"), kNow, error)) << error;
  const std::string after = read_file(logbook_path(folder));
  EXPECT_EQ(after.rfind(before, 0), 0u);
  EXPECT_EQ(after.substr(before.size()), adif_record(contact("G4XYZ")));
  fs::remove_all(folder);
}

TEST(LogbookFaults, AReadOnlyFolderRefusesTheRecord) {
  const fs::path folder = fresh_folder();
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string result = run_in_child([&] {
    if (!faults::obey_permissions()) return std::string("cannot give up the right to ignore permissions");
    std::string why;
    if (append_to_logbook(folder, contact("DL1ABC"), kNow, why)) return std::string("written into a read-only folder");
    if (why != "cannot write the logbook " + logbook_path(folder).string() + ": Permission denied")
      return "reason: " + why;
    return std::string();
  });
  EXPECT_EQ(result, "");
  EXPECT_FALSE(fs::exists(logbook_path(folder)));
  fs::permissions(folder, fs::perms::owner_all);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quorvel
