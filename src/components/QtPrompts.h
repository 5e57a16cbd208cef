// The prompt service on the desktop: French message boxes, the Qt event loop
// as the message pump, and the application-wide busy cursor.
#pragma once

#include "platform/Prompts.h"

#include <QString>

class QWidget;

namespace vantile {

class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    ~QtPrompts() override;

    MsgButton Ask(MsgKind kind, const std::string& text, MsgButton buttons) override;
    void PumpMessages() override;
    void SetBusyCursor(bool busy) override;

private:
    QWidget* parent_;
    int busyDepth_ = 0;
};

// The box's title for each kind, as the French desktop names them.
QString MessageBoxTitle(MsgKind kind);

// Messages break their lines with "\r\n" or "\n\r"; a box shows either as one
// line break.
QString DisplayText(const std::string& text);

} // namespace vantile
