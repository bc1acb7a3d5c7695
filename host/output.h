// Standard output and standard error as the command line and the viewer
// write them: every write to standard output is checked, and one that
// fails raises an error that says what could not be written and why, so
// that a full disk or a closed output never passes for a report shown.
// Messages on standard error are made safe for a terminal first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/error.h"

namespace ostrel::host {

// The error number of a write to a pipe whose reader has gone (the status
// of the platform's "the pipe has been ended"). A command that meets it
// ends quietly with kBrokenPipeStatus, as a program that SIGPIPE ends does.
inline constexpr std::int32_t kBrokenPipe = static_cast<std::int32_t>(0x8007006Du);
inline constexpr int kBrokenPipeStatus = 141;

// Writes `bytes` to standard output (buffered). Raises automation::Error
// with the current source when they cannot be written: kBrokenPipe when
// the reader of a pipe has gone, otherwise 75 (path/file access error) with
// "Standard output could not be written: " and the system's reason.
void writeOutput(std::string_view bytes);

// Writes out what standard output holds, raising as writeOutput.
void flushOutput();

// At the end of a command: flushes and closes standard output (a closed
// standard output to which nothing was written is no error). The failure
// it met, if any: its description, or kBrokenPipe as the number.
std::optional<automation::ErrorState> closeOutput();

// Before anything else is opened: a standard stream that is closed gets a
// descriptor that takes no writes, so that no file opened later takes its
// place (a write meant for a closed standard output would go into it) and
// a write to it fails. Also lets a write beyond the file size limit fail
// with its error instead of ending the process. Does nothing on Windows,
// whose standard handles are not numbered descriptors.
void reserveStandardStreams();

// A message for the user on standard error: `text` made safe for a
// terminal (terminalLines), then a line end. Never fails.
void writeMessage(std::string_view text);

// Names as a message lists them: "a", "a and b", "a, b and c".
std::string listInWords(const std::vector<std::string>& names);

}  // namespace ostrel::host
