/*
 * Asks for a width and a height and shows a banner while their product is above a limit. The event
 * filter screens typed keys, then each change of an editor's text updates the current width or
 * height and repaints the banner. The numbers are read from the text rather than from the spin box
 * value, which can lag behind unfinished typing. FormShow loads both numbers as the dialog
 * appears, since a change on one side is multiplied by the stored other side. WidthValue and
 * HeightValue read the text again and clamp it.
 */
#include "app/SizeDialog.h"

#include "app/TextChecks.h"
#include "components/Glyphs.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace vantile {

namespace {

// What a spin edit's text is worth while it is typed: its number, or the
// minimum when it is not one.
int TextValue(const QSpinBox* spin) {
    const std::string text = spin->findChild<QLineEdit*>()->text().toStdString();
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number: "640" gives 640, while an empty text, "12a" or a number
    // too large for int gives the minimum. The result is not clamped here.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return spin->minimum();
    return value;
}

QSpinBox* MakeSpinEdit(QWidget* parent, int value) {
    auto* spin = new QSpinBox(parent);
    // The range has to come before the value: a new QSpinBox runs from 0 to 99 and would cut 800
    // down to 99.
    spin->setRange(TFicheDimensions::kMinimum, TFicheDimensions::kMaximum);
    spin->setValue(value);
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

} // namespace

TFicheDimensions::TFicheDimensions(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("DIMENSIONS ?"));

    Label2 = new QLabel(this);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    // A label does not paint its own background by default; without this the red set by
    // ShowTotalWarning would not appear.
    Label2->setAutoFillBackground(true);
    Label2->setMinimumHeight(41);
    QFont bannerFont = Label2->font();
    bannerFont.setBold(true);
    Label2->setFont(bannerFont);
    QPalette bannerColors = Label2->palette();
    bannerColors.setColor(QPalette::WindowText, Qt::yellow);
    Label2->setPalette(bannerColors);

    SpinEdit1 = MakeSpinEdit(this, 800);
    Label1 = new QLabel(QStringLiteral("X"), this);
    Label1->setAlignment(Qt::AlignCenter);
    SpinEdit2 = MakeSpinEdit(this, 600);
    BitBtn1 = new QPushButton(GlyphIcon(Glyph::Ok), QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);

    auto* sizes = new QHBoxLayout;
    sizes->addWidget(SpinEdit1, 1);
    sizes->addWidget(Label1);
    sizes->addWidget(SpinEdit2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addLayout(sizes);
    layout->addLayout(buttons);
    // The size is fixed while the banner is still empty; its minimum height of 41 reserves room
    // for the warning.
    setFixedSize(sizeHint().expandedTo(QSize(185, 121)));

    for (QSpinBox* spin : {SpinEdit1, SpinEdit2}) {
        // Both the box and its inner editor are watched, so a key reaching either one is checked.
        spin->installEventFilter(this);
        spin->findChild<QLineEdit*>()->installEventFilter(this);
    }
    // Connected after the starting values are set, so 800 and 600 do not run the handlers;
    // FormShow picks them up instead.
    connect(SpinEdit1->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
            [this] { SpinEdit1Change(); });
    connect(SpinEdit2->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
            [this] { SpinEdit2Change(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

int TFicheDimensions::WidthValue() const {
    return std::clamp(TextValue(SpinEdit1), kMinimum, kMaximum);
}

int TFicheDimensions::HeightValue() const {
    return std::clamp(TextValue(SpinEdit2), kMinimum, kMaximum);
}

void TFicheDimensions::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TFicheDimensions::FormShow() {
    currentWidth_ = TextValue(SpinEdit1);
    currentHeight_ = TextValue(SpinEdit2);
}

// Of the characters typed, only backspace and digits reach the numbers.
// Keys that type nothing (arrows, Tab, Enter, Escape) and shortcuts such as
// select-all pass, as on any number field.
bool TFicheDimensions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool typed = text.size() == 1 && text[0].isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // Compared with the characters '0' to '9', so a minus sign and the digits of other scripts
        // are refused as well. Returning true stops the key before the field sees it.
        if (typed && !(text[0] >= '0' && text[0] <= '9'))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFicheDimensions::SpinEdit1Change() {
    // A text refused here, as can happen in the middle of an edit, leaves the last width and the
    // banner as they were.
    if (!IsIntegerText(SpinEdit1->findChild<QLineEdit*>()->text().toStdString()))
        return;
    currentWidth_ = TextValue(SpinEdit1);
    ShowTotalWarning();
}

void TFicheDimensions::SpinEdit2Change() {
    if (!IsIntegerText(SpinEdit2->findChild<QLineEdit*>()->text().toStdString()))
        return;
    currentHeight_ = TextValue(SpinEdit2);
    ShowTotalWarning();
}

void TFicheDimensions::ShowTotalWarning() {
    // Widened before multiplying: 50000 x 50000 is 2,500,000,000, beyond a 32-bit int. A total
    // exactly at the limit does not warn.
    const int64_t total = static_cast<int64_t>(currentWidth_) * currentHeight_;
    QPalette colors = Label2->palette();
    if (total > kWarningPixels) {
        Label2->setText(QStringLiteral("Le total dépasse 8 Méga pixel"));
        colors.setColor(QPalette::Window, Qt::red);
    } else {
        Label2->clear();
        // Takes the dialog's own background so that the empty banner blends in; the yellow text
        // colour stays in the label's palette for the next warning.
        colors.setColor(QPalette::Window, palette().color(QPalette::Window));
    }
    Label2->setPalette(colors);
}

} // namespace vantile
