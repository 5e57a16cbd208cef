// The custom size dialog: width and height for the size choice "Autre", with a
// warning (never a refusal) above eight million pixels. Created once and kept,
// so it shows the last values each time.
#pragma once

#include "convert/Settings.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vantile {

class TFicheDimensions : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimum = kCustomSideMinimum;
    static constexpr int kMaximum = kCustomSideMaximum;
    static constexpr int64_t kWarningPixels = 8'000'000;

    explicit TFicheDimensions(QWidget* parent = nullptr);

    // The values the caller takes after OK: a text that is not a number reads
    // as the minimum, and the value is brought into 10 to 3000.
    int WidthValue() const;
    int HeightValue() const;

    int CurrentWidth() const { return currentWidth_; }
    int CurrentHeight() const { return currentHeight_; }

    void FormShow();
    void SpinEdit1Change();
    void SpinEdit2Change();

    QLabel* Label2;
    QSpinBox* SpinEdit1;
    QLabel* Label1;
    QSpinBox* SpinEdit2;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowTotalWarning();

    int currentWidth_ = 800;
    int currentHeight_ = 600;
};

} // namespace vantile
