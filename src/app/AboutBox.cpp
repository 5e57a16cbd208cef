/*
 * Builds a small modal-style box with an icon above a bold title and a centred OK button. The
 * constructor does all the work: it makes the widgets, lays them out, then fixes the size.
 */
#include "app/AboutBox.h"

#include "components/Glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantile {

TFicheApropos::TFicheApropos(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("A propos"));
    Label2 = new QLabel(QStringLiteral("VANTILE  Version 3.2 "), this);
    Label2->setAlignment(Qt::AlignCenter);
    QFont title = Label2->font();
    title.setBold(true);
    title.setPixelSize(16);
    Label2->setFont(title);

    auto* icon = new QLabel(this);
    icon->setPixmap(GlyphIcon(Glyph::Application).pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);

    BitBtn1 = new QPushButton(GlyphIcon(Glyph::Ok), QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(icon);
    layout->addWidget(Label2);
    layout->addStretch();
    layout->addLayout(buttons);
    // The hint is only meaningful once the layout is filled. Each side takes the larger value: a
    // hint of 200 by 150 gives 261 by 150.
    setFixedSize(sizeHint().expandedTo(QSize(261, 133)));
}

} // namespace vantile
