// What the command line of kymoris-info asks for; main.cpp reads it and each file type
// takes the part that applies to it.
#pragma once

#include <optional>
#include <string>

struct InfoOptions {
    std::string file;
    bool json = false;
    std::string defs;                // .acq: definitions to load first
    std::optional<unsigned> samples; // .osd: samples per block when no .acq is beside it
    std::string png;                 // .txt: pictures of the chart
    std::string pdf;
    std::string size;                // .txt: "WxH", empty for the default
    std::string csv;                 // .acq, .osd, .txt: the values as CSV, "-" for stdout
    std::string mat;                 // .acq, .osd, .txt: the values as a MATLAB file
    bool stats = false;              // .acq, .txt: the figures of each track
    std::optional<double> fromMs;    // .acq, .txt: --stats between these times
    std::optional<double> toMs;
};
