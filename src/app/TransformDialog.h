// The "Transformations" dialog: what happens to each picture besides its size
// and format. The exact box (fill and cut, or fit and complete with a colour)
// and its position, the quarter turn and the mirror, the colour behind
// transparent pixels, the resolution written, and the watermark. Made afresh
// each time it is shown, on the window's settings; they get its values back
// only with OK.
#pragma once

#include "app/Modal.h"
#include "convert/Settings.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vantile {

class Prompts;

// The exact box's choices, in the order of its list.
enum class ExactBox { None, Crop, Pad };

// Whether the size choice gives a width x height box that a crop or pad can
// fill: a table size or "Autre", not none, a percentage or an edge.
bool SizeHasBox(SizeChoice choice);

// The exact box as the rest of the settings allow it: none without a box,
// none with "Tenir dans le cadre", the crop alone if both were asked for.
void SettleExactBox(ConversionSettings& settings);

// The transformations the settings make, in a few French words each, joined
// by ", "; empty when they make none.
QString TransformSummary(const ConversionSettings& settings);

class TFicheTransformations : public QDialog {
    Q_OBJECT
public:
    explicit TFicheTransformations(QWidget* parent = nullptr);

    // The colour and file dialogs go through run; the watermark's errors
    // through prompts.
    void SetModalRunner(ModalRunner run) { runModal_ = std::move(run); }
    void SetPrompts(Prompts* prompts) { prompts_ = prompts; }

    // Shows the settings' transformations; their size and "Tenir dans le
    // cadre" say whether an exact box can be chosen.
    void Open(const ConversionSettings& settings);
    // The dialog's values put into settings (the others left as they are).
    void WriteTo(ConversionSettings& settings) const;

    // The pad colour and the background, as the options write them ("white",
    // "#336699", "transparent" for the pad only).
    void SetPadColour(const TColourChoice& colour);
    void SetBackground(const TRGB& colour);

    // Asks for the watermark's file in a file dialog filtered on pictures; a
    // file that is not a picture is said at once and not taken.
    void BrowseWatermark();
    // The watermark's file can be read as a picture (or there is none); if
    // not, the reason is shown.
    bool WatermarkReadable();

    QComboBox* ComboBox;     // "Cadre exact": Non, Remplir et couper, Compléter
    QComboBox* ComboPad;     // the pad colour
    QComboBox* ComboGravity; // what the crop keeps, where the pad puts the picture
    QLabel* LabelBoxNote;    // why the exact box cannot be chosen, or what it unticks
    QComboBox* ComboRotate;  // Aucune, 90° à droite, 180°, 90° à gauche
    QComboBox* ComboFlip;    // Aucun, Horizontal, Vertical
    QComboBox* ComboBackground;
    QSpinBox* SpinDpi;
    QLineEdit* EditWatermark;
    QPushButton* BtBrowse;
    QComboBox* ComboWatermarkPosition;
    QSpinBox* SpinOpacity;
    QSpinBox* SpinScale;
    QPushButton* BtOK;
    QPushButton* BtCancel;

signals:
    // A value changed: the window shows the result with the dialog's values.
    void Changed();

private:
    void ShowBoxState();
    void AddColour(QComboBox* combo, const QString& text);
    void ChooseOtherColour(QComboBox* combo);
    void Accept();

    ModalRunner runModal_ = ExecModal;
    Prompts* prompts_ = nullptr;
    bool hasBox_ = true;
    bool fitTicked_ = false;
};

} // namespace vantile
