// The command line of vantile-cli.
#pragma once

#include "convert/Settings.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantile::cli {

enum class OverwriteMode { Ask, Yes, No };

struct Options {
    ConversionSettings settings;
    std::filesystem::path destination;
    std::vector<std::filesystem::path> files;
    // More files, one a line, read from this file ("-": standard input).
    std::filesystem::path filesFrom;
    bool makeDestination = false; // --mkdir
    std::string preset;           // the preset the settings started from
    std::string savePreset;       // save the settings under this name, convert nothing
    bool listPresets = false;
    OverwriteMode overwrite = OverwriteMode::Ask;
    int jobs = 0;                 // 0: one a processor
    uint64_t memoryBudgetMiB = 0; // 0: a quarter of the memory
    bool keepGoing = false;
    bool strict = false; // a warning fails the file
    bool dryRun = false; // print the plan, write nothing
    bool describe = false;
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; raises UsageError with a French message on bad usage.
Options ParseOptions(const std::vector<std::string>& args);

struct UsageError {
    std::string message;
};

// The text of --help.
std::string UsageText();

} // namespace vantile::cli
