/*
 * Shows the transformations part of a ConversionSettings in controls and reads it back, and holds
 * the helpers that test, settle and summarise these settings. Open fills the controls and WriteTo
 * copies them out; in between, the controls hold the choices, while hasBox_ and fitTicked_ keep
 * what Open read about the size. Each colour list stores its last real colour in the "lastEntry"
 * property, so that a cancelled colour dialog can go back to it. A change made in a control emits
 * Changed, while OK first checks that the watermark can be read.
 */
#include "app/TransformDialog.h"

#include "components/Glyphs.h"
#include "components/QtPrompts.h"
#include "convert/Colours.h"
#include "convert/Transformations.h"
#include "formats/FormatTable.h"
#include "platform/Errors.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vantile {

namespace {

// The basic colours by the names the options give them, with their French
// captions, in the list's order.
const std::pair<const char*, const char*> kColourCaptions[] = {
    {"white", "Blanc"},   {"black", "Noir"},       {"gray", "Gris"},
    {"silver", "Argent"}, {"red", "Rouge"},        {"maroon", "Bordeaux"},
    {"yellow", "Jaune"},  {"olive", "Olive"},      {"lime", "Vert clair"},
    {"green", "Vert"},    {"aqua", "Cyan"},        {"teal", "Bleu canard"},
    {"blue", "Bleu"},     {"navy", "Bleu marine"}, {"fuchsia", "Fuchsia"},
    {"purple", "Violet"},
};

// Stored as the entry's data and later given to ParseColour; the summary also shows it as it is.
constexpr const char* kTransparent = "transparent";
constexpr const char* kOtherColour = "other"; // the entry that opens the colour dialog

// In the order of Gravity.
const char* const kGravityCaptions[] = {
    "Centre",           "En haut",          "En bas",          "À droite",        "À gauche",
    "En haut à droite", "En haut à gauche", "En bas à droite", "En bas à gauche",
};

// In the order of ExactBox: the list's index is cast to the enum and back, so both must change
// together.
const char* const kBoxCaptions[] = {"Non", "Remplir et couper", "Compléter avec une couleur"};
// One entry for each quarter turn clockwise, so that the index times 90 is the angle: 270 is entry
// 3, "90° à gauche".
const char* const kRotateCaptions[] = {"Aucune", "90° à droite", "180°", "90° à gauche"};
// In the order of FlipChoice, whose value is used as the index.
const char* const kFlipCaptions[] = {"Aucun", "Horizontal", "Vertical"};

// The captions are UTF-8 literals with accents, hence the explicit conversion.
QString Caption(const char* text) {
    return QString::fromUtf8(text);
}

// A colour's caption: its French name, or its #rrggbb.
QString ColourCaption(const std::string& text) {
    for (const auto& [name, caption] : kColourCaptions)
        if (text == name)
            return Caption(caption);
    return QString::fromStdString(text);
}

// A text that ParseColour refuses gets the same checkerboard as a transparent colour.
QIcon Swatch(const QString& text) {
    QPixmap pixmap(16, 16);
    const auto colour = ParseColour(text.toStdString());
    if (!colour || colour->transparent) {
        // A checkerboard, as image editors show transparency.
        pixmap.fill(Qt::white);
        // This painter ends with the block, before the outline's painter opens: a pixmap takes one
        // active painter at a time.
        QPainter painter(&pixmap);
        // Squares of 4 pixels, shifted on every other row: at y = 0 they start at x = 0 and 8, at
        // y = 4 at x = 4 and 12.
        for (int y = 0; y < 16; y += 4)
            for (int x = (y / 4 % 2) * 4; x < 16; x += 8)
                painter.fillRect(x, y, 4, 4, Qt::lightGray);
    } else {
        pixmap.fill(QColor(colour->rgb.r, colour->rgb.g, colour->rgb.b));
    }
    // The one-pixel pen draws on both edges, so a rectangle of 15 outlines all 16 pixels. The
    // temporary painter is gone before the icon is made.
    QPainter(&pixmap).drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

// Each entry shows a French caption and carries the option's colour name as data; the rest of the
// dialog works on the data. "Autre couleur…" must stay last, because AddColour inserts new colours
// just before the last entry.
QComboBox* ColourCombo(QWidget* parent, bool transparent) {
    auto* combo = new QComboBox(parent);
    for (const auto& [name, caption] : kColourCaptions)
        combo->addItem(Swatch(Caption(name)), Caption(caption), Caption(name));
    if (transparent)
        combo->addItem(Swatch(Caption(kTransparent)), QStringLiteral("Transparent"),
                       Caption(kTransparent));
    combo->addItem(QStringLiteral("Autre couleur…"), Caption(kOtherColour));
    return combo;
}

// Taking the array by reference keeps its length, so the loop covers it whole and each entry's
// index is the caption's position.
template <size_t N> QComboBox* ListCombo(QWidget* parent, const char* const (&captions)[N]) {
    auto* combo = new QComboBox(parent);
    for (const char* caption : captions)
        combo->addItem(Caption(caption));
    return combo;
}

// A special text replaces the number at the minimum: with a minimum of 0, the resolution shows
// "Inchangée" instead of 0.
QSpinBox* SpinBox(QWidget* parent, int minimum, int maximum, const char* suffix,
                  const char* special) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setSuffix(Caption(suffix));
    spin->setSpecialValueText(Caption(special));
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

// A control after its caption in a grid's row: the caption names it to a
// screen reader and its key (the letter after &) moves to it.
void AddCaptioned(QGridLayout* grid, const char* caption, QWidget* control, int row, int column = 0,
                  int span = 1) {
    auto* label = new QLabel(Caption(caption), control->parentWidget());
    label->setBuddy(control);
    // "Co&uleur :" is read out as "Couleur", without the key mark and the colon.
    control->setAccessibleName(Caption(caption).remove('&').remove(QStringLiteral(" :")));
    grid->addWidget(label, row, column);
    grid->addWidget(control, row, column + 1, 1, span);
}

// The entry's data, not its caption: "white" for "Blanc".
std::string ColourOf(const QComboBox* combo) {
    return combo->currentData().toString().toStdString();
}

} // namespace

// "Autre" is tested first, so its answer does not depend on its row in the size table. Other
// choices have a box when their row gives a reference width.
bool SizeHasBox(SizeChoice choice) {
    return choice == SizeChoice::Custom || SizeRow(choice).referenceWidth > 0;
}

// Here FitInside wins over the exact box, whereas WriteTo clears FitInside when a box has been
// chosen in the dialog. CropGravity is kept either way.
void SettleExactBox(ConversionSettings& settings) {
    if (!SizeHasBox(settings.SizeChoice) || settings.FitInside) {
        settings.Crop = false;
        settings.Pad.reset();
    }
    if (settings.Crop)
        settings.Pad.reset();
}

// A part is named only when it differs from its neutral value. A rotation of 90 with 300 dpi gives
// "rotation 90° à droite, 300 ppp". Gravity, opacity and scale are not mentioned.
QString TransformSummary(const ConversionSettings& settings) {
    QStringList parts;
    if (settings.Crop)
        parts << QStringLiteral("cadre exact rempli et coupé");
    if (settings.Pad)
        parts << QStringLiteral("cadre exact complété (%1)")
                     .arg(settings.Pad->transparent
                              ? Caption(kTransparent)
                              : ColourCaption(ColourText(settings.Pad->rgb)).toLower());
    // The division gives the caption's index, so Rotate must be 0, 90, 180 or 270; another value
    // could index outside the four captions.
    if (settings.Rotate != 0)
        parts << QStringLiteral("rotation ") + Caption(kRotateCaptions[settings.Rotate / 90]);
    if (settings.Flip != FlipChoice::None)
        parts << QStringLiteral("miroir ") +
                     Caption(kFlipCaptions[static_cast<int>(settings.Flip)]).toLower();
    // Compared with freshly made settings, so the default colour goes unmentioned whatever it is.
    if (settings.Background != ConversionSettings{}.Background)
        parts << QStringLiteral("fond ") + ColourCaption(ColourText(settings.Background)).toLower();
    if (settings.Dpi != 0)
        parts << QStringLiteral("%1 ppp").arg(settings.Dpi);
    if (!settings.Watermark.empty())
        parts << QStringLiteral("filigrane ") +
                     QFileInfo(QString::fromStdString(settings.Watermark)).fileName();
    return parts.join(QStringLiteral(", "));
}

// The controls are created first, then connected, and filled last by Open. Each belongs to its
// group box or to the dialog, and Qt deletes it with its parent.
TFicheTransformations::TFicheTransformations(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Transformations"));

    auto* boxGroup = new QGroupBox(QStringLiteral(" Cadre exact "), this);
    ComboBox = ListCombo(boxGroup, kBoxCaptions);
    ComboBox->setToolTip(QStringLiteral(
        "L'image prend exactement la taille choisie : couverte puis coupée, ou tenue dedans "
        "et complétée d'une couleur"));
    ComboPad = ColourCombo(boxGroup, true);
    ComboGravity = ListCombo(boxGroup, kGravityCaptions);
    LabelBoxNote = new QLabel(boxGroup);
    LabelBoxNote->setWordWrap(true);
    // Room for two lines is reserved, so the group keeps that height when ShowBoxState clears the
    // note.
    LabelBoxNote->setMinimumHeight(LabelBoxNote->fontMetrics().lineSpacing() * 2);
    LabelBoxNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* box = new QGridLayout(boxGroup);
    AddCaptioned(box, "&Cadre exact :", ComboBox, 0);
    AddCaptioned(box, "Co&uleur :", ComboPad, 1);
    AddCaptioned(box, "&Position :", ComboGravity, 2);
    box->addWidget(LabelBoxNote, 3, 0, 1, 2);
    box->setColumnStretch(1, 1);
    // These names replace the ones AddCaptioned has just set, so they must come after it.
    ComboPad->setAccessibleName(QStringLiteral("Couleur qui complète le cadre"));
    ComboGravity->setAccessibleName(
        QStringLiteral("Partie gardée du cadre rempli, place de l'image dans le cadre complété"));

    auto* turnGroup = new QGroupBox(QStringLiteral(" Orientation "), this);
    ComboRotate = ListCombo(turnGroup, kRotateCaptions);
    ComboFlip = ListCombo(turnGroup, kFlipCaptions);
    auto* turn = new QGridLayout(turnGroup);
    AddCaptioned(turn, "&Rotation :", ComboRotate, 0);
    AddCaptioned(turn, "&Miroir :", ComboFlip, 0, 2);
    turn->setColumnStretch(1, 1);
    turn->setColumnStretch(3, 1);

    auto* fileGroup = new QGroupBox(QStringLiteral(" Fichier produit "), this);
    ComboBackground = ColourCombo(fileGroup, false);
    ComboBackground->setToolTip(
        QStringLiteral("Posée sous les pixels transparents dans les formats sans transparence"));
    SpinDpi = SpinBox(fileGroup, 0, 65535, "", "Inchangée");
    SpinDpi->setToolTip(QStringLiteral(
        "Points par pouce écrits dans les formats qui en gardent un (JPEG, PNG, TIFF, BMP)"));
    auto* file = new QGridLayout(fileGroup);
    AddCaptioned(file, "Couleur de &fond :", ComboBackground, 0);
    AddCaptioned(file, "Résolution (&ppp) :", SpinDpi, 1);
    file->setColumnStretch(1, 1);

    auto* markGroup = new QGroupBox(QStringLiteral(" Filigrane "), this);
    EditWatermark = new QLineEdit(markGroup);
    EditWatermark->setPlaceholderText(QStringLiteral("aucun"));
    EditWatermark->setToolTip(
        QStringLiteral("Image posée sur chaque image produite, en général un PNG transparent"));
    BtBrowse = new QPushButton(QStringLiteral("Parcourir…"), markGroup);
    BtBrowse->setAccessibleName(QStringLiteral("Choisir l'image du filigrane"));
    ComboWatermarkPosition = ListCombo(markGroup, kGravityCaptions);
    SpinOpacity = SpinBox(markGroup, 0, 100, " %", "");
    // At 0 the list shows "Sa propre taille": the mark is not scaled to a share of the width.
    SpinScale = SpinBox(markGroup, 0, 100, " % de la largeur", "Sa propre taille");
    auto* path = new QHBoxLayout;
    path->addWidget(EditWatermark, 1);
    path->addWidget(BtBrowse);
    auto* mark = new QGridLayout(markGroup);
    // Laid out by hand because AddCaptioned places a single control, and this row holds the field
    // and its button together.
    auto* pathCaption = new QLabel(QStringLiteral("F&ichier :"), markGroup);
    pathCaption->setBuddy(EditWatermark);
    mark->addWidget(pathCaption, 0, 0);
    mark->addLayout(path, 0, 1, 1, 3);
    AddCaptioned(mark, "P&osition :", ComboWatermarkPosition, 1, 0, 3);
    AddCaptioned(mark, "Opacit&é :", SpinOpacity, 2);
    AddCaptioned(mark, "&Largeur :", SpinScale, 2, 2);
    mark->setColumnStretch(1, 1);
    mark->setColumnStretch(3, 2);
    // The visible captions lean on the group's title; a name read out alone has to say that it is
    // about the watermark.
    EditWatermark->setAccessibleName(QStringLiteral("Fichier du filigrane"));
    ComboWatermarkPosition->setAccessibleName(QStringLiteral("Position du filigrane"));
    SpinOpacity->setAccessibleName(QStringLiteral("Opacité du filigrane"));
    SpinScale->setAccessibleName(QStringLiteral("Largeur du filigrane"));

    BtOK = new QPushButton(GlyphIcon(Glyph::Ok), QStringLiteral("OK"), this);
    BtOK->setDefault(true);
    BtCancel = new QPushButton(GlyphIcon(Glyph::Cancel), QStringLiteral("Annuler"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOK);
    buttons->addWidget(BtCancel);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(boxGroup);
    layout->addWidget(turnGroup);
    layout->addWidget(fileGroup);
    layout->addWidget(markGroup);
    layout->addLayout(buttons);

    for (QComboBox* combo : {ComboPad, ComboBackground}) {
        // A starting value only: Open, called at the end, sets it to the entry it selects.
        combo->setProperty("lastEntry", 0);
        // activated comes from the user's choice and not from setCurrentIndex, so Open and
        // AddColour can select entries without opening the colour dialog.
        connect(combo, &QComboBox::activated, this, [this, combo](int entry) {
            if (combo->itemData(entry).toString() == Caption(kOtherColour))
                ChooseOtherColour(combo);
            else
                combo->setProperty("lastEntry", entry);
        });
    }
    // Connected before the handlers that emit Changed: Qt calls slots in connection order, so the
    // controls are already up to date when a listener hears of the change.
    connect(ComboBox, &QComboBox::currentIndexChanged, this, [this] { ShowBoxState(); });
    connect(EditWatermark, &QLineEdit::textChanged, this, [this] { ShowBoxState(); });
    for (QComboBox* combo : {ComboBox, ComboPad, ComboGravity, ComboRotate, ComboFlip,
                             ComboBackground, ComboWatermarkPosition})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] {
            // The entry that opens the colour dialog is no colour.
            if (combo->currentData().toString() != Caption(kOtherColour))
                emit Changed();
        });
    for (QSpinBox* spin : {SpinDpi, SpinOpacity, SpinScale})
        connect(spin, &QSpinBox::valueChanged, this, &TFicheTransformations::Changed);
    // Changed waits for the end of typing, so listeners are not called at each letter of a
    // half-written path; textChanged above only enables the watermark's controls.
    connect(EditWatermark, &QLineEdit::editingFinished, this, &TFicheTransformations::Changed);
    connect(BtBrowse, &QPushButton::clicked, this, [this] { BrowseWatermark(); });
    connect(BtOK, &QPushButton::clicked, this, [this] { Accept(); });
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Gives every control a value, and hasBox_ its state, before a caller opens real settings.
    Open(ConversionSettings{});
}

void TFicheTransformations::Open(const ConversionSettings& settings) {
    // Only the dialog's own signals are blocked. The controls still send theirs, so ShowBoxState
    // runs while they are being filled.
    const QSignalBlocker blocker(this); // showing values is no change
    // Both flags are set before the lists, since changing ComboBox calls ShowBoxState, which reads
    // them.
    hasBox_ = SizeHasBox(settings.SizeChoice);
    fitTicked_ = settings.FitInside;
    ComboBox->setCurrentIndex(static_cast<int>(settings.Crop  ? ExactBox::Crop
                                               : settings.Pad ? ExactBox::Pad
                                                              : ExactBox::None));
    // Without a pad the list still shows the default colour, ready for when the user chooses to
    // complete the box.
    SetPadColour(settings.Pad.value_or(TColourChoice{}));
    ComboGravity->setCurrentIndex(static_cast<int>(settings.CropGravity));
    ComboRotate->setCurrentIndex(settings.Rotate / 90);
    ComboFlip->setCurrentIndex(static_cast<int>(settings.Flip));
    SetBackground(settings.Background);
    SpinDpi->setValue(settings.Dpi);
    EditWatermark->setText(QString::fromStdString(settings.Watermark));
    ComboWatermarkPosition->setCurrentIndex(static_cast<int>(settings.WatermarkPosition));
    SpinOpacity->setValue(settings.WatermarkOpacity);
    SpinScale->setValue(settings.WatermarkScale);
    // Needed even though the controls' signals call it: setting an index or text that is already
    // there sends nothing, yet hasBox_ may have changed.
    ShowBoxState();
}

// Whether a box is possible comes from the last Open, not from the settings passed in; they should
// have the same size choice.
void TFicheTransformations::WriteTo(ConversionSettings& settings) const {
    const auto exact = static_cast<ExactBox>(ComboBox->currentIndex());
    settings.Crop = hasBox_ && exact == ExactBox::Crop;
    // Emptied first, so that an earlier pad does not survive a change to "Non" or to the crop.
    settings.Pad.reset();
    if (hasBox_ && exact == ExactBox::Pad)
        settings.Pad = ParseColour(ColourOf(ComboPad)).value_or(TColourChoice{});
    // The exact box and "Tenir dans le cadre" exclude each other: the box was
    // chosen last.
    if (settings.Crop || settings.Pad)
        settings.FitInside = false;
    // Written even while the list is disabled, so the position is remembered when no box is in
    // use.
    settings.CropGravity = static_cast<Gravity>(ComboGravity->currentIndex());
    settings.Rotate = ComboRotate->currentIndex() * 90;
    settings.Flip = static_cast<FlipChoice>(ComboFlip->currentIndex());
    // A text that does not parse leaves the background already in settings.
    if (const auto background = ParseColour(ColourOf(ComboBackground)))
        settings.Background = background->rgb;
    settings.Dpi = SpinDpi->value();
    // Trimmed as in ShowBoxState and WatermarkReadable, so a field of spaces means no watermark
    // everywhere.
    settings.Watermark = EditWatermark->text().trimmed().toStdString();
    settings.WatermarkPosition = static_cast<Gravity>(ComboWatermarkPosition->currentIndex());
    settings.WatermarkOpacity = SpinOpacity->value();
    settings.WatermarkScale = SpinScale->value();
}

// The colour is turned into the option's text because the lists are searched by their data.
void TFicheTransformations::SetPadColour(const TColourChoice& colour) {
    AddColour(ComboPad, colour.transparent ? Caption(kTransparent)
                                           : QString::fromStdString(ColourText(colour.rgb)));
}

void TFicheTransformations::SetBackground(const TRGB& colour) {
    AddColour(ComboBackground, QString::fromStdString(ColourText(colour)));
}

// Chooses the colour's entry, adding it before "Autre couleur…" when it is
// not a basic one.
void TFicheTransformations::AddColour(QComboBox* combo, const QString& text) {
    // The background list starts with 17 entries: sixteen colours, then "Autre couleur…" at 16. A
    // new colour is inserted at 16 and pushes that entry to 17. An added colour stays in the list,
    // and choosing it again finds it here.
    int entry = combo->findData(text);
    if (entry < 0) {
        entry = combo->count() - 1;
        combo->insertItem(entry, Swatch(text), text, text);
    }
    combo->setCurrentIndex(entry);
    // Selecting by code sends no activated signal, so the entry to return to is recorded here.
    combo->setProperty("lastEntry", entry);
}

// By now the list already stands on "Autre couleur…", so the colour to start from is the one
// recorded in "lastEntry".
void TFicheTransformations::ChooseOtherColour(QComboBox* combo) {
    const int last = combo->property("lastEntry").toInt();
    const auto shown = ParseColour(combo->itemData(last).toString().toStdString());
    QColorDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Autre couleur"));
    // The colour dialog works on an opaque colour here, so a transparent entry gives it no
    // starting point.
    if (shown && !shown->transparent)
        dialog.setCurrentColor(QColor(shown->rgb.r, shown->rgb.g, shown->rgb.b));
    if (runModal_(dialog) != QDialog::Accepted) {
        // Going back keeps the list off an entry that is not a colour, which WriteTo could not use
        // as one.
        combo->setCurrentIndex(last);
        return;
    }
    const QColor chosen = dialog.currentColor();
    // The channels run from 0 to 255, so the casts lose nothing. Selecting the entry in AddColour
    // is what makes Changed go out.
    AddColour(combo, QString::fromStdString(ColourText({static_cast<uint8_t>(chosen.red()),
                                                        static_cast<uint8_t>(chosen.green()),
                                                        static_cast<uint8_t>(chosen.blue())})));
}

// Works out again, from hasBox_, the box choice and the watermark text, which controls are enabled
// and which note is shown. It can be called at any time, as it keeps no state of its own.
void TFicheTransformations::ShowBoxState() {
    const auto exact = static_cast<ExactBox>(ComboBox->currentIndex());
    ComboBox->setEnabled(hasBox_);
    ComboPad->setEnabled(hasBox_ && exact == ExactBox::Pad);
    ComboGravity->setEnabled(hasBox_ && exact != ExactBox::None);
    if (!hasBox_)
        LabelBoxNote->setText(QStringLiteral("Le cadre exact demande une taille L x H : une "
                                             "taille de la liste ou « Autre »."));
    else if (fitTicked_ && exact != ExactBox::None)
        LabelBoxNote->setText(QStringLiteral("« Tenir dans le cadre » sera décoché."));
    else
        LabelBoxNote->clear();
    // Position, opacity and width mean nothing without a watermark file.
    const bool watermark = !EditWatermark->text().trimmed().isEmpty();
    // The element type is written out because the controls are of different classes, and a plain
    // braced list would have no common type.
    for (QWidget* control :
         std::initializer_list<QWidget*>{ComboWatermarkPosition, SpinOpacity, SpinScale})
        control->setEnabled(watermark);
}

// The picture itself is not used here: WatermarkPicture is called to see whether it throws.
bool TFicheTransformations::WatermarkReadable() {
    const QString path = EditWatermark->text().trimmed();
    if (path.isEmpty())
        return true;
    try {
        WatermarkPicture(path.toStdString());
        return true;
    } catch (...) {
        // CurrentErrorMessage needs the exception still in flight, so the message is shown inside
        // the handler. The local prompts serve when SetPrompts gave none.
        QtPrompts own(this);
        (prompts_ ? *prompts_ : own).ShowError(CurrentErrorMessage());
        return false;
    }
}

void TFicheTransformations::BrowseWatermark() {
    QFileDialog dialog(this, QStringLiteral("Choisir l'image du filigrane"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The mask separates its patterns with semicolons, while a Qt name filter wants spaces.
    dialog.setNameFilters({QStringLiteral("Images (%1)")
                               .arg(QString::fromStdString(AllImagesMask()).replace(';', ' ')),
                           QStringLiteral("Tous les fichiers (*)")});
    const QString current = EditWatermark->text().trimmed();
    if (!current.isEmpty())
        dialog.selectFile(current);
    if (runModal_(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Put in the field before the check, because WatermarkReadable reads the path from there.
    EditWatermark->setText(dialog.selectedFiles().first());
    if (!WatermarkReadable()) {
        // Not a picture: the file is not taken.
        EditWatermark->setText(current);
        return;
    }
    // setText does not send editingFinished, so the change is announced by hand, and only once the
    // file has been accepted.
    emit Changed();
}

// A watermark typed rather than chosen is checked here: the dialog stays open
// on a file that is not a picture.
void TFicheTransformations::Accept() {
    // The lower-case accept is QDialog's and closes the dialog with the Accepted result.
    if (WatermarkReadable())
        accept();
}

} // namespace vantile
