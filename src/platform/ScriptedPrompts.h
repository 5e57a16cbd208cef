// A prompt service for tests: records every question and answers from a list.
#pragma once

#include "platform/Prompts.h"

#include <deque>
#include <string>
#include <vector>

namespace vantile {

class ScriptedPrompts : public Prompts {
public:
    struct Question {
        MsgKind kind;
        std::string text;
        MsgButton buttons;
    };

    ScriptedPrompts() = default;
    explicit ScriptedPrompts(std::initializer_list<MsgButton> answers) : answers_(answers) {}

    void AddAnswer(MsgButton answer) { answers_.push_back(answer); }

    // The next scripted answer; when the script is exhausted a box with one
    // button gets that button and any other box is closed (MsgButton::None).
    MsgButton Ask(MsgKind kind, const std::string& text, MsgButton buttons) override;
    void PumpMessages() override { ++pumps; }
    void SetBusyCursor(bool busy) override { cursor.push_back(busy); }

    std::vector<Question> questions;
    int pumps = 0;
    std::vector<bool> cursor; // every change of the busy cursor, in order

private:
    std::deque<MsgButton> answers_;
};

} // namespace vantile
