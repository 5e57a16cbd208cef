// One picture converted the way a run names its output: into the folder of
// basePath, named after basePath by the run plan's rule, with the question
// before an existing file is replaced.
#pragma once

#include "convert/Conversion.h"
#include "convert/RunPlan.h"
#include "platform/Prompts.h"

#include <filesystem>

namespace vantile::test {

// The output the run plan gives a source named basePath converted into its own folder.
inline std::filesystem::path NamedOutput(const std::filesystem::path& basePath,
                                         ConversionSettings settings) {
    settings.DestinationFolder = basePath.parent_path();
    return OutputFor(settings, PlanSource{basePath, {}, false});
}

// Done also when the answer was No; Abandoned when it was Abort.
inline ConvertOutcome ConvertNamed(const ConversionSettings& settings, TPicture& source,
                                   const std::filesystem::path& basePath, Prompts& prompts) {
    const ConvertOutcome outcome =
        ConvertImageTo(settings, source, NamedOutput(basePath, settings), prompts,
                       [&](const std::filesystem::path& output) {
                           if (!std::filesystem::exists(output))
                               return WriteDecision::Write;
                           const MsgButton answer =
                               prompts.Ask(MsgKind::Confirmation, OverwriteQuestion(output),
                                           MsgButton::Yes | MsgButton::No | MsgButton::Abort);
                           return answer == MsgButton::Abort ? WriteDecision::Abandon
                                  : answer == MsgButton::Yes ? WriteDecision::Write
                                                             : WriteDecision::Skip;
                       });
    if (outcome == ConvertOutcome::Abandoned)
        return outcome;
    prompts.PumpMessages();
    return ConvertOutcome::Done;
}

} // namespace vantile::test
