// What the oscilloscope dialogs share: the lenient number reading of their edit fields,
// the conversions of typed values to integers without overflow, and their string table.
// Plain functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kym::dlg {

// The lenient decimal value of a field: leading blanks skipped, reading stops at the
// first character that does not fit, 0 when nothing fits. C-locale rules ("1.5", never
// "1,5"), whatever the user's locale.
double num(std::string_view text);

// trunc(v) within lo..hi; a value that is not a number counts as 0. Casting a typed
// "1e30" straight to an integer would be undefined, so every typed value goes through this.
int64_t truncClamped(double v, int64_t lo, int64_t hi);

// String-table numbers the dialogs show.
enum : unsigned {
    IDS_ACQ_PROPERTIES = 10007,
    IDS_ACQ_DEFAULT_NAME = 10009,
    IDS_TIME_DIFF = 10023,
    IDS_TIME_PER_DIV = 10024,
    IDS_TRIGGER_OUT_OF_RANGE = 10046,
};

// Adds the dialogs' strings (and the control's, which they also use) to the string table;
// safe to call more than once.
void RegisterStrings();
// The text of a string-table entry.
std::string String(unsigned id);

} // namespace kym::dlg
