// kymoris-info for definitions files (".osc"): loads the file as the control does and
// prints its records, resolved signals, scale references and system command numbers.
#pragma once

#include <cstdio>
#include <string>

namespace kym {

// Writes to `out` (errors to `err`); returns the exit status: 0 shown, 1 not loaded.
int runOscInfo(const std::string& path, bool json, std::FILE* out = stdout, std::FILE* err = stderr);

} // namespace kym
