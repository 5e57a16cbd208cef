// What vantile-cli does once its options are read.
#pragma once

#include "cli/CliOptions.h"

#include <cstdio>

namespace vantile::cli {

struct Console {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    std::FILE* in = stdin;
    bool interactiveInput = false; // standard input is a terminal
    bool progress = false;         // standard error is a terminal
};

// Converts every file; returns the exit status (0 all converted, 1 otherwise).
int RunConversions(const Options& options, Console& console);

// Prints each file's name and, under it, the two lines of its description,
// indented by two spaces; files that cannot be described are reported on the
// error output. Returns 0 when every file was described, 1 otherwise.
int DescribeFiles(const Options& options, Console& console);

// Parses and runs; returns the exit status (2 for bad usage).
int Main(const std::vector<std::string>& args, Console& console);

} // namespace vantile::cli
