/*
 * Shows a slider from 1 to 10 for compression and converts between that scale and a quality from 1
 * to 100. Open places the slider, and each move of it recomputes the level, the quality bar and
 * the number through TrackBar1Change. ShowQualityDialog wraps one showing and reads the level
 * back, times ten, only when the dialog is accepted.
 */
#include "app/JpegQualityDialog.h"

#include "components/Glyphs.h"
#include "components/NumericLabel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace vantile {

TFicheCompression::TFicheCompression(QWidget* parent, const QString& format) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Facteur de compression ") + format);
    // No title-bar buttons: the dialog is left with OK (or the system's close key).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* bevel1 = new QFrame(this);
    bevel1->setFrameShape(QFrame::Box);
    bevel1->setFrameShadow(QFrame::Sunken);

    Label4 = new QLabel(QStringLiteral("COMPRESSION"), bevel1);
    LabelNum1 = new TLabelNum(bevel1);
    LabelNum1->setAlignment(Qt::AlignCenter);
    LabelNum1->setAutoFillBackground(true);
    LabelNum1->setFrameShape(QFrame::Panel);
    LabelNum1->setFrameShadow(QFrame::Sunken);
    QPalette white = LabelNum1->palette();
    white.setColor(QPalette::Window, Qt::white);
    LabelNum1->setPalette(white);
    LabelNum1->setFixedWidth(LabelNum1->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8);

    Label1 = new QLabel(QStringLiteral("Minimum"), bevel1);
    Label2 = new QLabel(QStringLiteral("Maximum"), bevel1);
    TrackBar1 = new QSlider(Qt::Horizontal, bevel1);
    TrackBar1->setRange(1, 10);
    TrackBar1->setPageStep(1);
    TrackBar1->setTickInterval(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setValue(1);

    Label3 = new QLabel(QStringLiteral("QUALITE"), this);
    ProgressBar1 = new QProgressBar(this);
    // The bar shows 16 minus the slider's position: 15 at step 1 and 6 at step 10, so it shortens
    // with compression but does not run empty.
    ProgressBar1->setRange(0, 15);
    ProgressBar1->setValue(15);
    ProgressBar1->setTextVisible(false);

    BtOK = new QPushButton(GlyphIcon(Glyph::Ok), QStringLiteral("OK"), this);
    BtOK->setDefault(true);
    BtRetablir = new QPushButton(GlyphIcon(Glyph::Restore), QStringLiteral("Rétablir"), this);

    auto* number = new QHBoxLayout;
    number->addStretch();
    number->addWidget(Label4);
    number->addWidget(LabelNum1);
    number->addStretch();
    auto* ends = new QHBoxLayout;
    ends->addWidget(Label1);
    ends->addStretch();
    ends->addWidget(Label2);
    auto* scale = new QVBoxLayout(bevel1);
    scale->addLayout(number);
    scale->addLayout(ends);
    scale->addWidget(TrackBar1);

    auto* quality = new QHBoxLayout;
    quality->addWidget(Label3);
    quality->addWidget(ProgressBar1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOK);
    buttons->addWidget(BtRetablir);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bevel1);
    layout->addLayout(quality);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(305, 145)));

    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(BtOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtRetablir, &QPushButton::clicked, this, [this] { BtRetablirClick(); });
}

// Quality 100 sits at step 1; 1 to 9 give 11, which the scale brings to 10.
int TFicheCompression::PositionFor(int quality) {
    // The division drops the units: 85 gives 8, so step 3, and reading that step back gives 80. A
    // quality of 5 gives 11, clamped to 10, which reads back as 10.
    return std::clamp(11 - quality / 10, 1, 10);
}

void TFicheCompression::Open(int quality) {
    openingQuality_ = quality;
    TrackBar1->setValue(PositionFor(quality)); // runs TrackBar1Change when it moves
    // QSlider signals only a changed value. For quality 100 the new slider already stands at 1 and
    // TrackBar1Change does not run, so the level and the number are set here as well.
    level_ = 11 - TrackBar1->value();
    LabelNum1->ShowNumber(11 - level_);
}

void TFicheCompression::TrackBar1Change() {
    const int position = TrackBar1->value();
    level_ = 11 - position;
    ProgressBar1->setValue(16 - position);
    LabelNum1->ShowNumber(11 - level_);
}

void TFicheCompression::BtRetablirClick() {
    // Goes back to the opening step by moving the slider, so the level, bar and number follow
    // through the signal.
    TrackBar1->setValue(PositionFor(openingQuality_));
}

void ShowQualityDialog(int& quality, QWidget* parent, const ModalRunner& run,
                       const QString& format) {
    if (quality < 1 || quality > 100)
        quality = 100;
    TFicheCompression dialog(parent, format);
    dialog.Open(quality);
    // Accepting an untouched dialog still rounds to the scale: 85 comes back as 80.
    if (run(dialog) == QDialog::Accepted)
        quality = dialog.ChosenQuality();
}

} // namespace vantile
