// The JPEG quality dialog: a ten-step compression scale, step 1 the least
// compression (quality 100), step 10 the most (quality 10). Made afresh each
// time it is shown.
#pragma once

#include "app/Modal.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace vantile {

class TLabelNum;

class TFicheCompression : public QDialog {
    Q_OBJECT
public:
    // The title names the format whose quality is chosen.
    explicit TFicheCompression(QWidget* parent = nullptr,
                               const QString& format = QStringLiteral("JPEG"));

    // Places the scale for this quality; the level follows the scale.
    void Open(int quality);
    // The quality that OK gives: the level times ten.
    int ChosenQuality() const { return level_ * 10; }
    int Level() const { return level_; }

    void TrackBar1Change();
    void BtRetablirClick();

    QLabel* Label4;
    TLabelNum* LabelNum1;
    QLabel* Label1;
    QLabel* Label2;
    QSlider* TrackBar1;
    QLabel* Label3;
    QProgressBar* ProgressBar1;
    QPushButton* BtOK;
    QPushButton* BtRetablir;

private:
    static int PositionFor(int quality);

    int openingQuality_ = 100;
    int level_ = 10;
};

// Shows the dialog on quality (out of range counts as 100), titled for the
// format, and, when the user confirms with OK, puts the chosen quality back
// into it.
void ShowQualityDialog(int& quality, QWidget* parent, const ModalRunner& run = ExecModal,
                       const QString& format = QStringLiteral("JPEG"));

} // namespace vantile
