/*
 * Gives the buttons their French captions and answers prompts from a script: ScriptedPrompts::Ask
 * records the question, then takes the oldest queued answer or falls back on the buttons offered.
 */
#include "platform/Prompts.h"
#include "platform/ScriptedPrompts.h"

#include <bit>

namespace vantile {

const char* ButtonCaption(MsgButton button) {
    switch (button) {
    case MsgButton::Yes:
        return "Oui";
    case MsgButton::No:
        return "Non";
    case MsgButton::OK:
        return "OK";
    case MsgButton::Cancel:
        return "Annuler";
    case MsgButton::Abort:
        return "Abandon";
    case MsgButton::Retry:
        return "Réessayer";
    case MsgButton::Ignore:
        return "Ignorer";
    case MsgButton::YesToAll:
        return "Oui pour tous";
    case MsgButton::NoToAll:
        return "Non pour tous";
    case MsgButton::None:
        break;
    }
    // Reached for None and for a combined set such as Yes | No, which matches no case.
    return "";
}

MsgButton ScriptedPrompts::Ask(MsgKind kind, const std::string& text, MsgButton buttons) {
    questions.push_back({kind, text, buttons});
    if (!answers_.empty()) {
        const MsgButton answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    // With the queue empty, one set bit means a single possible answer; otherwise the box counts
    // as closed without choosing.
    if (std::popcount(static_cast<uint32_t>(buttons)) == 1)
        return buttons;
    return MsgButton::None;
}

} // namespace vantile
