// What vantile-cli does once its options are read.
#pragma once

#include "cli/CliOptions.h"

#include <cstdio>

namespace vantile::cli {

struct Console {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    std::FILE* in = stdin;         // where answers are read
    bool interactiveInput = false; // someone at a terminal can answer
    bool progress = false;         // standard error is a terminal
    std::FILE* question = nullptr; // where questions go (the terminal); err when null
    std::FILE* list = stdin;       // what "--files-from -" reads
};

// Plans and converts every file, then prints the summary and one line per
// file that was not plainly converted. Returns 0 when no file failed and none
// was left unstarted, 1 otherwise, 2 for a bad destination, 130 after an
// interrupt.
int RunConversions(const Options& options, Console& console);

// Prints each file's name and, under it, the two lines of its description,
// indented by two spaces; files that cannot be described are reported on the
// error output. Returns 0 when every file was described, 1 otherwise.
int DescribeFiles(const Options& options, Console& console);

// Parses and runs; returns the exit status (2 for bad usage).
int Main(const std::vector<std::string>& args, Console& console);

} // namespace vantile::cli
