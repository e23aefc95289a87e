// MATLAB level 5 MAT files (read by MATLAB, Octave and scipy.io.loadmat), written with
// libmatio: one struct per signal with the fields `time_ms`, `values` (column vectors),
// `unit` and `name`, named after the signal as a MATLAB identifier, and the struct `setup`
// with the capture's set-up. Thread-safe as long as each call writes its own file.
#pragma once

#include "export/EngValues.h"
#include "platform/sys/Status.h"

#include <span>
#include <string>
#include <vector>

namespace kym {

// The variable names the signals get, in order: the name with every character that cannot
// stand in a MATLAB identifier as '_', "s_" before one that does not begin with a letter
// or is a keyword, at most 63 characters, and "_2", "_3", … where names would repeat or
// take `setup`.
std::vector<std::string> MatVariableNames(std::span<const ChannelSeries> channels);

// Writes the file through a temporary one renamed into place, so a failed write leaves the
// previous file (or none); on failure kExportNotWritten with the reason.
Status WriteMatFile(const std::string& path, std::span<const ChannelSeries> channels, const CaptureSetup& setup);

} // namespace kym
