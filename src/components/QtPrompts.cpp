#include "components/QtPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <map>

namespace vantile {

namespace {

QMessageBox::Icon IconOf(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return QMessageBox::Critical;
    case MsgKind::Warning:
        return QMessageBox::Warning;
    case MsgKind::Information:
        return QMessageBox::Information;
    case MsgKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

constexpr MsgButton kButtonOrder[] = {MsgButton::Yes,     MsgButton::No,    MsgButton::YesToAll,
                                      MsgButton::NoToAll, MsgButton::OK,    MsgButton::Cancel,
                                      MsgButton::Abort,   MsgButton::Retry, MsgButton::Ignore};

} // namespace

QtPrompts::~QtPrompts() {
    while (busyDepth_ > 0)
        SetBusyCursor(false);
}

QString MessageBoxTitle(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return QStringLiteral("Erreur");
    case MsgKind::Warning:
        return QStringLiteral("Avertissement");
    case MsgKind::Information:
        return QStringLiteral("Information");
    case MsgKind::Confirmation:
        return QStringLiteral("Confirmation");
    }
    return {};
}

QString DisplayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    shown.remove('\r');
    return shown;
}

MsgButton QtPrompts::Ask(MsgKind kind, const std::string& text, MsgButton buttons) {
    QMessageBox box(IconOf(kind), MessageBoxTitle(kind), DisplayText(text), QMessageBox::NoButton,
                    parent_);
    std::map<QAbstractButton*, MsgButton> answers;
    for (MsgButton button : kButtonOrder) {
        if (!HasButton(buttons, button))
            continue;
        // One role for all keeps the buttons in the order above.
        QPushButton* added = box.addButton(ButtonCaption(button), QMessageBox::ActionRole);
        // Enter never says yes to replacing a file: with a No, No is the default.
        if (answers.empty() || button == MsgButton::No)
            box.setDefaultButton(added);
        answers[added] = button;
    }
    // Escape stands for Cancel, else No, else OK: never for Abandon.
    for (MsgButton escape : {MsgButton::Cancel, MsgButton::No, MsgButton::OK})
        for (const auto& [widget, button] : answers)
            if (button == escape && !box.escapeButton())
                box.setEscapeButton(widget);
    // A box over a busy cursor must still be usable.
    const bool busy = busyDepth_ > 0;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    const auto chosen = answers.find(box.clickedButton());
    return chosen == answers.end() ? MsgButton::None : chosen->second;
}

void QtPrompts::PumpMessages() {
    QApplication::processEvents();
}

void QtPrompts::SetBusyCursor(bool busy) {
    if (busy) {
        // The arrow stays: the window answers while the work goes on.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        ++busyDepth_;
    } else if (busyDepth_ > 0) {
        QApplication::restoreOverrideCursor();
        --busyDepth_;
    }
}

} // namespace vantile
