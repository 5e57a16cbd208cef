// How the windows show their dialogs. The application runs them modally; the
// tests put a runner here that fills the dialog in and closes it.
#pragma once

#include <QDialog>

#include <functional>

namespace vantile {

using ModalRunner = std::function<int(QDialog&)>;

inline int ExecModal(QDialog& dialog) {
    return dialog.exec();
}

} // namespace vantile
