// Baud rates beyond the standard termios constants (250000, 3000000, ...), set through the
// kernel's arbitrary-rate interface (termios2 with BOTHER). Kept apart from SerialLink.cpp
// because the kernel's termios header cannot share a file with the C library's.
#pragma once

#include "platform/sys/Status.h"

namespace kym {

// The Status code of a rate the port or its driver does not run at.
inline constexpr int kBaudRefused = 1;

// Sets both directions of an open tty to `baud` and reads the rate back: kBaudRefused with
// the reason when the driver refuses it or runs at a rate more than 2 % away.
Status SetArbitraryBaud(int fd, int baud);

// The output rate the tty runs at, 0 when it cannot be read.
int CurrentBaud(int fd);

} // namespace kym
