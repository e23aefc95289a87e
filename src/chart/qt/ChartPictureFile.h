// ChartPictureFile: the chart's current view written to a PNG file or to a one-page
// vector PDF of the same drawing, both through Qt. Files are replaced whole or not at all.
// GUI thread; a QGuiApplication must exist (fonts), the offscreen platform will do.
#pragma once

#include "chart/ChartModel.h"

#include <string>

namespace kym {

// False with the reason in `error` (bad size, file not writable).
bool writeChartPng(ChartModel& model, const std::string& path, int width, int height, std::string& error);
bool writeChartPdf(ChartModel& model, const std::string& path, int width, int height, std::string& error);
// Either of them, as the control's picture members ask.
bool writeChartPicture(ChartModel& model, const std::string& path, int width, int height, bool pdf, std::string& error);

} // namespace kym
