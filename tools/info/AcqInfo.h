// kymoris-info for acquisition (".acq") and data (".osd") files.
// Returns the process exit status.
#pragma once

#include "InfoOptions.h"

int runAcqInfo(const InfoOptions& options);
