// The About box.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vantile {

class TFicheApropos : public QDialog {
    Q_OBJECT
public:
    explicit TFicheApropos(QWidget* parent = nullptr);

    // Both widgets are children of the dialog, which deletes them; don't delete them here.
    QLabel* Label2;
    QPushButton* BitBtn1;
};

} // namespace vantile
