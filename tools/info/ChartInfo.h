// kymoris-info for chart files (the chart's tab-separated text, usually ".txt"): prints
// each track's name, unit, samples, first and last time and extremes, and draws the chart
// as the control shows it after Load to a PNG or PDF file. argv[1] is the file.
// Returns the process exit status.
#pragma once

int runChartInfo(int argc, char** argv);
