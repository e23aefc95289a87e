// What the oscilloscope dialogs share: the lenient number reading of their edit fields,
// the conversions of typed values to integers without overflow, the texts they format
// themselves, and their string table.
// Plain functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kym::dlg {

// The lenient decimal value of a field: leading blanks skipped, reading stops at the
// first character that does not fit, 0 when nothing fits. Decimal forms only ("inf",
// "nan" and "0x10" read as 0) and C-locale rules ("1.5", never "1,5"), whatever the
// user's locale.
double num(std::string_view text);

// trunc(v) within lo..hi; a value that is not a number counts as 0. Casting a typed
// "1e30" straight to an integer would be undefined, so every typed value goes through this.
int64_t truncClamped(double v, int64_t lo, int64_t hi);

// trunc(ms × 10000 ÷ units): how many whole periods of `units` (0.1 µs each, not 0) fit
// in ms. A typed decimal is rarely exact in binary, so a quotient within rounding noise of
// a whole number counts as that number.
double wholePeriods(double ms, uint64_t units);

// A field text that a page formatted itself, and the value it formatted. Few digits may
// read back as another value ("%.2f" of 0.125 ms is "0.12", one sample period of 0.0625
// ms less; "%g" of a range's end may lie beyond it), so while the text, the value and
// what the conversion depends on all stand, the page keeps the value instead of reading
// the text again.
struct FormattedText {
    std::string text;
    double value = 0.0;
    double basis = 0.0;
    bool set = false;

    void Record(std::string t, double v, double b = 0.0)
    {
        text = std::move(t);
        value = v;
        basis = b;
        set = true;
    }
    bool Shows(std::string_view t) const { return set && t == text; }
    bool Stands(std::string_view t, double v, double b) const { return Shows(t) && v == value && b == basis; }
};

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
