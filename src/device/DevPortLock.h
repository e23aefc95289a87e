// One program per serial port: an advisory lock on the device node (flock, so it ends
// with the process however it ends) and, on a real serial port, the tty's exclusive mode
// (TIOCEXCL), so that a program that takes no lock cannot open it either.
// Thread-safe (no state of its own).
#pragma once

#include "platform/sys/Status.h"

#include <string>

namespace kym {

// The Status codes of LockSerialPort: another program holds the port; the lock itself failed.
inline constexpr int kPortInUse = 1;
inline constexpr int kPortLockFailed = 2;

// Locks the open port `fd` (opened from `path`); kPortInUse with "PATH is in use by NAME
// (pid N)" when another program holds it. `exclusive` tells whether TIOCEXCL was set (to be
// cleared with TIOCNXCL before the descriptor is closed).
Status LockSerialPort(int fd, const std::string& path, bool& exclusive);

// "PATH is in use by kymoris-capture (pid 1234)", or "... by another program" when the
// holder cannot be named.
std::string PortInUseText(const std::string& path, bool lockOnly);

// The program holding a lock on the device node, or (unless `lockOnly`: the other end of a
// pseudo-terminal has it open too) one having it open, as "NAME (pid N)"; empty when none
// can be found (another user's processes, another pid namespace).
std::string PortHolder(const std::string& path, bool lockOnly);

} // namespace kym
