/*
 * Chains each thread's collectors through outer_, with current at the innermost, so collectors
 * must be destroyed on their own thread in the reverse order of their creation.
 */
#include "platform/Warnings.h"

#include <algorithm>

namespace vantile {

namespace {
thread_local WarningCollector* current = nullptr;
} // namespace

WarningCollector::WarningCollector() : outer_(current) {
    current = this;
}

WarningCollector::~WarningCollector() {
    current = outer_;
}

void ReportWarning(std::string text) {
    if (current == nullptr)
        return;
    auto& warnings = current->warnings_;
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end())
        warnings.push_back(std::move(text));
}

} // namespace vantile
