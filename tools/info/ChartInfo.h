// kymoris-info for chart files (the chart's tab-separated text, usually ".txt"): prints
// each track's name, unit, samples, first and last time and extremes, and draws the chart
// as the control shows it after Load to a PNG or PDF file.
// Returns the process exit status.
#pragma once

#include "InfoOptions.h"

int runChartInfo(const InfoOptions& options);
