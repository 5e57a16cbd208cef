// The prompt service: message boxes, the message pump and the busy cursor.
// The window implements it with Qt, the command line with the terminal, the
// tests with ScriptedPrompts.
#pragma once

#include <cstdint>
#include <string>

namespace vantile {

enum class MsgKind { Error, Warning, Information, Confirmation };

enum class MsgButton : uint32_t {
    None = 0,
    Yes = 1u << 0,      // "Oui"
    No = 1u << 1,       // "Non"
    OK = 1u << 2,       // "OK"
    Cancel = 1u << 3,   // "Annuler"
    Abort = 1u << 4,    // "Abandon"
    Retry = 1u << 5,    // "Réessayer"
    Ignore = 1u << 6,   // "Ignorer"
    YesToAll = 1u << 7, // "Oui pour tous"
    NoToAll = 1u << 8,  // "Non pour tous"
};

constexpr MsgButton operator|(MsgButton a, MsgButton b) {
    return static_cast<MsgButton>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasButton(MsgButton set, MsgButton b) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(b)) != 0;
}

// The French caption of a single button.
const char* ButtonCaption(MsgButton button);

class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows a message box and returns the button chosen; MsgButton::None when
    // the box was closed without choosing.
    virtual MsgButton Ask(MsgKind kind, const std::string& text, MsgButton buttons) = 0;
    // Lets pending window messages run once.
    virtual void PumpMessages() = 0;
    // Shows (true) or restores (false) the busy cursor.
    virtual void SetBusyCursor(bool busy) = 0;

    void ShowError(const std::string& text) { Ask(MsgKind::Error, text, MsgButton::OK); }
    void ShowInformation(const std::string& text) {
        Ask(MsgKind::Information, text, MsgButton::OK);
    }
};

// Answers nothing, pumps nothing: the default for code run without a user.
class SilentPrompts : public Prompts {
public:
    MsgButton Ask(MsgKind, const std::string&, MsgButton) override { return MsgButton::None; }
    void PumpMessages() override {}
    void SetBusyCursor(bool) override {}
};

} // namespace vantile
