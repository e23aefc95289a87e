// kymoris-info for acquisition (".acq") and data (".osd") files. argv[1] is the file.
// Returns the process exit status.
#pragma once

int runAcqInfo(int argc, char** argv);
