// Start-up and shutdown of a station, the part of the main window's creation
// and destruction that needs no window: the settings, the audio streams, the
// station's own check code, the window timers and the title. The window (or
// another front end) calls them on its window thread.
#pragma once

#include <string>

namespace quorvel {

class Station;

inline constexpr const char* kProgramTitle = " QUORVEL beta v0.22";
inline constexpr int kClockTimerMs = 970;
inline constexpr int kDisplayTimerMs = 50;

// Makes sure the SetupFile exists in the station's folder and reads it (a
// damaged one is copied beside it and reported once, by a message box and
// on standard error); sets
// the squelch and receiver start values; clamps the waterfall brightness to
// 0..100; brings up the audio in the receive arrangement; computes the own
// check code; shows the start check marks; starts the ClockTimer and the
// DisplayTimer. The window shows the "PTT/CAT settings" dialog next.
void start_station(Station& station);
// After the "PTT/CAT settings" dialog: prepares the CAT commands from the
// SetupFile, sets the title and gives the TransmitPane the keyboard focus.
void finish_start(Station& station);
// The title: " QUORVEL beta v0.22", two blanks and the callsign.
std::string window_title(Station& station);

// Writes the SetupFile, stops the ClockTimer, stops the audio and closes the
// serial port (releasing the radio first when it is still transmitting).
void shutdown_station(Station& station);

}  // namespace quorvel
