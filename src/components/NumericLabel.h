// A label that shows an integer.
#pragma once

#include <QLabel>

namespace vantile {

class TLabelNum : public QLabel {
    Q_OBJECT
    // Kept with the form's settings; the display does not depend on it.
    Q_PROPERTY(bool ReelFormate READ ReelFormate WRITE SetReelFormate)
public:
    explicit TLabelNum(QWidget* parent = nullptr) : QLabel(parent) {}

    // Stores the number and shows it in decimal: "-12", "0", "7".
    void ShowNumber(int number);
    int Number() const { return number_; }

    bool ReelFormate() const { return reelFormate_; }
    void SetReelFormate(bool value) { reelFormate_ = value; }

private:
    int number_ = 0;
    bool reelFormate_ = false;
};

} // namespace vantile
