// Warnings: what a reader or a step notices without failing (data that ends
// early, a block it skipped). They travel with the file's outcome; the engine
// never prints them itself.
#pragma once

#include <string>
#include <vector>

namespace vantile {

// Collects the warnings raised on this thread while it lives; collectors nest,
// the innermost one receiving them.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    friend void ReportWarning(std::string text);
    std::vector<std::string> warnings_;
    WarningCollector* outer_;
};

// Hands a warning to the innermost collector of this thread; dropped when there
// is none. The same text is kept once.
void ReportWarning(std::string text);

} // namespace vantile
