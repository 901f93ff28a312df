// Heard stations: the HeardLog file, the HeardList and picking an entry.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <fcntl.h>

#include "callmode/callmode.h"
#include "callmode/callmode_internal.h"
#include "common/file_write.h"
#include "callmode/callmode_services.h"
#include "callmode/callmode_state.h"
#include "common/clock.h"
#include "common/ui_queue.h"

namespace quorvel {

using namespace callmode_detail;

namespace {

void strip_char(char* text, char c) {
  char* out = text;
  for (char* in = text; *in; ++in)
    if (*in != c) *out++ = *in;
  *out = 0;
}

std::filesystem::path heard_log_path(CallModeServices& s) { return s.working_folder() / kHeardLogName; }

// Renames without ever replacing an existing file.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails when the
  // target exists, and only then is the old name removed.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  return ::unlink(from.c_str()) == 0;
}

}  // namespace

void record_heard(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  s.ui().show_picture(kCmdCallMode, Picture::SelcalGreen);
  const LocalTime t = s.clock().local_time();
  // One record per accepted header; the callsign keeps the line feed that
  // preceded it, so each record starts on a new line.
  // A record is written whole or not at all: a full disk never leaves half
  // of one in front of the next.
  {
    char record[160];
    std::snprintf(record, sizeof record, "%s, %02d/%02d/%02d, %02d:%02d, %s,%d,%s", cm.senderCall.data(), t.day,
                  t.month, t.year, t.hour, t.minute, "snr=", cm.snrNumber, "dB");
    (void)append_whole(heard_log_path(s), record);
  }
  strip_char(cm.senderCall.data(), '\n');
  strip_char(cm.senderCall.data(), '\r');

  std::lock_guard lock(cm.lock);
  for (int i = 0; i < cm.heardCount; ++i)
    if (std::strcmp(cm.heardList[static_cast<std::size_t>(i)].data(), cm.senderCall.data()) == 0) return;
  if (cm.heardCount == CallModeState::kHeardListMax) {
    // The oldest callsign goes; "allcall" stays at the top.
    for (int i = 1; i + 1 < cm.heardCount; ++i)
      cm.heardList[static_cast<std::size_t>(i)] = cm.heardList[static_cast<std::size_t>(i + 1)];
    --cm.heardCount;
    if (cm.heardSelected == 1)
      cm.heardSelected = -1;
    else if (cm.heardSelected > 1)
      --cm.heardSelected;
    cm.heardList[static_cast<std::size_t>(cm.heardCount)] = cm.senderCall;
    ++cm.heardCount;
    s.ui().heard_list_add(cm.senderCall.data());
    s.ui().heard_list_delete(1);
    return;
  }
  cm.heardList[static_cast<std::size_t>(cm.heardCount)] = cm.senderCall;
  ++cm.heardCount;
  s.ui().heard_list_add(cm.senderCall.data());
}

void select_heard(CallModeServices& s, int index) {
  CallModeState& cm = s.callmode_state();
  char entry[CallModeState::kSenderCallSize];
  {
    std::lock_guard lock(cm.lock);
    if (index < 0 || index >= cm.heardCount) return;
    cm.heardSelected = index;
    std::memcpy(entry, cm.heardList[static_cast<std::size_t>(index)].data(), sizeof entry);
  }
  entry[sizeof entry - 1] = 0;
  s.transmit_replace(entry);
  s.ui().focus_transmit_pane();
}

void select_heard(CallModeServices& s, std::string_view entry) {
  CallModeState& cm = s.callmode_state();
  int index = -1;
  {
    std::lock_guard lock(cm.lock);
    for (int i = 0; i < cm.heardCount && index < 0; ++i)
      if (entry == cm.heardList[static_cast<std::size_t>(i)].data()) index = i;
  }
  select_heard(s, index);
}

void heard_help_request(CallModeServices& s) {
  CallModeState& cm = s.callmode_state();
  if (!cm.active.load()) return;
  int index;
  {
    std::lock_guard lock(cm.lock);
    index = cm.heardSelected;
  }
  select_heard(s, index);
}

namespace callmode_detail {

void open_heard_log(CallModeServices& s) {
  s.ui().open_document(heard_log_path(s).string());
  s.ui().focus_transmit_pane();
}

void rename_heard_log(CallModeServices& s) {
  const LocalTime t = s.clock().local_time();
  char name[64];
  std::snprintf(name, sizeof name, "Heardlog_%04d_%02d_%02d_%02d_%02d.txt", t.year, t.month, t.day, t.hour, t.minute);
  if (!rename_no_replace(heard_log_path(s), s.working_folder() / name)) return;  // nothing shown
  s.ui().message_box("heardlog status", "Heardlog successfully renamed", MessageIcon::Information);
  s.ui().focus_transmit_pane();
}

}  // namespace callmode_detail

}  // namespace quorvel
