// Names shared by the core and every front end: panes, buttons, pictures,
// window timers, colours.
#pragma once

#include <cstdint>

#include "common/commands.h"

namespace quorvel {

using Rgb = std::uint32_t;  // 0xRRGGBB
constexpr Rgb rgb(int r, int g, int b) {
  return (static_cast<Rgb>(r) << 16) | (static_cast<Rgb>(g) << 8) | static_cast<Rgb>(b);
}
inline constexpr Rgb kKeepColour = 0xFFFFFFFFu;  // insert text without touching the colour

// Colours of text written into the ReceivePane when "Text colour" is on.
inline constexpr Rgb kEchoRed = rgb(220, 0, 0);
inline constexpr Rgb kReceivedGreen = rgb(0, 120, 0);
inline constexpr Rgb kSentenceBlue = rgb(0, 0, 255);
inline constexpr Rgb kStampGrey = rgb(128, 128, 128);
inline constexpr Rgb kBlack = rgb(0, 0, 0);

enum class Pane : std::uint8_t { Receive, Transmit, Monitor, RxFile, Syntax, Rules };

enum class Picture : std::uint8_t {
  TxOff,
  TxOn,
  RxOff,
  RxOn,
  PauseOff,
  PauseOn,
  QtcOff,
  QtcOn,
  QthOff,
  QthOn,
  SelcalOff,
  SelcalOn,
  SelcalGreen,
  CqOff,
  CqOn,
  SoundOff,
  SoundOn,
  MsgRxOff,
  MsgRxOn,
};
const char* picture_name(Picture p);  // "IMG_BITMAP_TX_OFF" ...

// Window timers of the main window.
enum class Timer : std::uint8_t { Clock = 0, Reply = 1, Beacon = 2, Display = 3, Flash = 4 };

enum class MessageIcon : std::uint8_t { Warning, Information };

}  // namespace quorvel
