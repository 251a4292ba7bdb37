#pragma once

#include <cstdio>
#include <string>

// The debug log: one diagnostic channel for the whole run, switched on at start-up when the
// marker file "savelog.ini" exists in the working directory. Every line goes unchanged to
// the console (standard output unless SetDebugLogConsole says otherwise) and to "save.log" (UTF-16LE, no byte-order
// mark, for wide lines; the bytes themselves for narrow ones). Callers end their own lines with "\n".

// printf-style with a wide format (use %ls for wide strings, %s for narrow ones). Returns the
// number of characters written, 0 while logging is off. Lines are cut at 1023 characters.
int DebugLog(const wchar_t* format, ...);

// The same with a narrow format.
int DebugLogA(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace platform {

// Start-up: switches the log on when dir/savelog.ini exists, creating dir/save.log empty.
// Returns whether the log is on.
bool StartDebugLogIfMarked(const std::string& dir);

// Switches the log on, writing to logPath (created empty). False, and the log stays off, when
// the file cannot be created.
bool StartDebugLog(const std::string& logPath);

// Where the console copy of the log goes: standard output by default, as the desktop tool's
// console window. A program whose standard output is its result (the command-line tool) sends
// it to standard error; null writes the file only.
void SetDebugLogConsole(std::FILE* console);

// Whether the log is on; lets callers skip building long lines nobody will see.
bool DebugLogEnabled();

// Logs the local time as the system's time stamp line: "%d.%02d.%02d %02d:%d:%d:%d\n" (year, month,
// day, hour, minute, second, millisecond).
void LogTimeStamp();

// Tests only: closes the file and switches the log off again.
void StopDebugLogForTests();

}  // namespace platform
