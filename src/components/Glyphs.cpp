/*
 * Draws a set of small pictures as vector shapes and packs them into icons. GlyphIcon goes through
 * MakeIcon, which scales a 16-unit square to five pixel sizes and has Paint pick the drawing
 * routine at each one. The routines share only the palette constants and the painter, and they
 * leave their last pen and brush set, so a routine chooses its own before drawing. Those that
 * reuse another's picture at a smaller scale wrap it in save and restore. DriveGlyph does no
 * painting; it maps a kind of volume to a glyph.
 */
#include "components/Glyphs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vantile {

namespace {

const QColor kOutline(60, 60, 60);
const QColor kFolderYellow(240, 200, 80);
const QColor kFolderDark(200, 150, 40);
const QColor kGreen(40, 160, 60);
const QColor kBlue(40, 100, 200);

// DrawDestination and DrawNewFolder reuse this shape under a scaled painter, so a change here
// alters three icons. The pen width is in grid units too and shrinks with the shape.
void DrawClosedFolder(QPainter& p) {
    QPainterPath shape;
    shape.moveTo(1, 4);
    shape.lineTo(6, 4);
    shape.lineTo(7.5, 5.5);
    shape.lineTo(15, 5.5);
    shape.lineTo(15, 14);
    shape.lineTo(1, 14);
    shape.closeSubpath();
    p.setPen(QPen(kFolderDark, 0.8));
    p.setBrush(kFolderYellow);
    p.drawPath(shape);
    p.drawLine(QPointF(1, 7), QPointF(15, 7));
}

// The back stops at x = 13 to leave room for the front flap, which leans right to 15.5. The flap
// is drawn second so that it covers the lower part of the back, and it keeps the same pen.
void DrawOpenFolder(QPainter& p) {
    QPainterPath back;
    back.moveTo(1, 3);
    back.lineTo(6, 3);
    back.lineTo(7.5, 4.5);
    back.lineTo(13, 4.5);
    back.lineTo(13, 14);
    back.lineTo(1, 14);
    back.closeSubpath();
    p.setPen(QPen(kFolderDark, 0.8));
    p.setBrush(kFolderDark.lighter(130));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(1, 14);
    front.lineTo(3.5, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(13, 14);
    front.closeSubpath();
    p.setBrush(kFolderYellow.lighter(110));
    p.drawPath(front);
}

// The details are placed at fixed distances from the edges, so the box must be more than 7 units
// wide for the slot to run left to right. For the box (1, 4, 14, 8) the slot goes from x = 3 to 10
// at y = 9.8, and the light is centred on (12.5, 9.8).
void DrawHardDisk(QPainter& p, const QRectF& box) {
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, QColor(225, 225, 225));
    shade.setColorAt(1, QColor(150, 150, 150));
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(shade);
    p.drawRoundedRect(box, 1.5, 1.5);
    p.setPen(QPen(QColor(90, 90, 90), 0.8));
    p.drawLine(QPointF(box.left() + 2, box.bottom() - 2.2),
               QPointF(box.right() - 5, box.bottom() - 2.2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 220, 60));
    p.drawEllipse(QPointF(box.right() - 2.5, box.bottom() - 2.2), 1.1, 1.1);
}

void DrawStick(QPainter& p) {
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(QColor(200, 200, 210));
    // The plug comes first because the body, which ends at x = 11.5, overlaps its left edge at 11
    // and so leaves no gap.
    p.drawRect(QRectF(11, 6, 4, 4));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(1, 4.5, 10.5, 7), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(12.5, 7, 1, 0.8));
    p.drawRect(QRectF(12.5, 8.4, 1, 0.8));
}

void DrawNetwork(QPainter& p) {
    DrawHardDisk(p, QRectF(2, 1.5, 12, 7));
    p.setPen(QPen(kOutline, 1.2));
    // The cable starts at 8.5, the bottom of the disk's box (1.5 + 7); moving the box means moving
    // this too.
    p.drawLine(QPointF(8, 8.5), QPointF(8, 13));
    p.drawLine(QPointF(2, 13), QPointF(14, 13));
    p.setBrush(kBlue);
    p.setPen(QPen(kOutline, 0.6));
    // Drawn last to cover the crossing of the two lines at (8, 13), the centre of this square.
    p.drawRect(QRectF(6.5, 11.5, 3, 3));
}

void DrawDisc(QPainter& p) {
    // The gradient is centred up and left of the disc, which puts the highlight off centre. The
    // disc's far edge lies about 9.8 units away, beyond the radius of 9, and takes the last
    // colour.
    QRadialGradient shine(QPointF(6, 6), 9);
    shine.setColorAt(0, QColor(250, 250, 255));
    shine.setColorAt(0.5, QColor(190, 210, 235));
    shine.setColorAt(1, QColor(215, 190, 230));
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(shine);
    p.drawEllipse(QPointF(8, 8), 7, 7);
    // The hole is painted white, not cut out, so it stays white on any background.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 2, 2);
}

void DrawRam(QPainter& p) {
    p.setPen(QPen(QColor(20, 90, 40), 0.8));
    p.setBrush(QColor(50, 150, 80));
    p.drawRect(QRectF(1, 4, 14, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    for (double x : {2.5, 6.5, 10.5})
        p.drawRect(QRectF(x, 5.5, 3, 3.5));
    p.setBrush(QColor(220, 180, 60));
    // Gives eight contacts, at x = 2, 3.6 and so on to 13.2; the last ends at 14.1, inside the
    // board's right edge at 15.
    for (double x = 2; x < 14.5; x += 1.6)
        p.drawRect(QRectF(x, 11, 0.9, 2));
}

void DrawTick(QPainter& p, const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Without this, a brush left by an earlier shape would fill the open path as if it were
    // closed.
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6, 12.5);
    tick.lineTo(13.5, 3.5);
    p.drawPath(tick);
}

void DrawSelectAll(QPainter& p) {
    p.setPen(QPen(kOutline, 0.7));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 10, 12));
    p.setPen(QPen(QColor(120, 120, 120), 0.8));
    for (double y : {4.5, 7.0, 9.5})
        p.drawLine(QPointF(3.5, y), QPointF(9.5, y));
    p.save();
    // The offset is applied outside the scale, so x becomes 4 + 0.75x: the tick's left end lands
    // at 5.875 and its right end at 14.125, over the sheet's lower right.
    p.translate(4, 4);
    p.scale(0.75, 0.75);
    DrawTick(p, kGreen, 2.6);
    p.restore();
}

// Here y is the centre line; the head reaches 3 units above and below it, and its tip is at x = 9.
void DrawArrowRight(QPainter& p, const QColor& color, double y) {
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(0.5, y), QPointF(7, y));
    QPainterPath head;
    head.moveTo(5.5, y - 3);
    head.lineTo(9, y);
    head.lineTo(5.5, y + 3);
    p.setBrush(Qt::NoBrush);
    p.drawPath(head);
}

void DrawDestination(QPainter& p) {
    p.save();
    // Squeezes the folder into x = 4.75 to 15.25, which frees the left side for the arrow. The
    // arrow is drawn after restore, in full grid units and on top.
    p.translate(4, 1);
    p.scale(0.75, 0.9);
    DrawClosedFolder(p);
    p.restore();
    DrawArrowRight(p, kGreen, 9.5);
}

void DrawRun(QPainter& p) {
    QPainterPath play;
    play.moveTo(3, 2);
    play.lineTo(14, 8);
    play.lineTo(3, 14);
    play.closeSubpath();
    QLinearGradient shade(QPointF(3, 2), QPointF(3, 14));
    shade.setColorAt(0, QColor(100, 210, 110));
    shade.setColorAt(1, QColor(30, 130, 50));
    p.setPen(QPen(QColor(20, 90, 40), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(shade);
    p.drawPath(play);
}

void DrawCancel(QPainter& p) {
    p.setPen(QPen(QColor(200, 40, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void DrawRestore(QPainter& p) {
    p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts just left of the top, passes the left and bottom, and ends at the right, leaving
    // the upper right open; the head covers its start.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 260 * 16);
    QPainterPath head;
    head.moveTo(1.5, 2.5);
    head.lineTo(7.5, 1.5);
    head.lineTo(5.5, 7);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPath(head);
}

void DrawNewFolder(QPainter& p) {
    p.save();
    p.translate(0, 1);
    p.scale(0.85, 0.9);
    DrawClosedFolder(p);
    p.restore();
    p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.5, 1), QPointF(12.5, 7));
    p.drawLine(QPointF(9.5, 4), QPointF(15.5, 4));
}

void DrawApplication(QPainter& p) {
    p.setPen(QPen(kOutline, 0.7));
    p.setBrush(QColor(172, 210, 205));
    p.drawRect(QRectF(1, 1, 9, 8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 6, 9, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 150, 220));
    p.drawRect(QRectF(6.5, 6.5, 8, 4));
    p.setBrush(QColor(60, 160, 70));
    QPainterPath hill;
    hill.moveTo(6.5, 13.5);
    hill.lineTo(10, 9.5);
    hill.lineTo(14.5, 13.5);
    hill.closeSubpath();
    p.drawPath(hill);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(12.5, 8), 1.2, 1.2);
}

// A value outside the enumerators paints nothing, which leaves the pixmap transparent.
void Paint(QPainter& p, Glyph glyph) {
    switch (glyph) {
    case Glyph::Floppy:
        return DrawStick(p);
    case Glyph::Hard:
        return DrawHardDisk(p, QRectF(1, 4, 14, 8));
    case Glyph::Network:
        return DrawNetwork(p);
    case Glyph::CdRom:
        return DrawDisc(p);
    case Glyph::Ram:
        return DrawRam(p);
    case Glyph::OpenFolder:
        return DrawOpenFolder(p);
    case Glyph::ClosedFolder:
        return DrawClosedFolder(p);
    case Glyph::SelectAll:
        return DrawSelectAll(p);
    case Glyph::Destination:
        return DrawDestination(p);
    case Glyph::Run:
        return DrawRun(p);
    case Glyph::Ok:
        return DrawTick(p, kGreen, 2.4);
    case Glyph::Cancel:
        return DrawCancel(p);
    case Glyph::Restore:
        return DrawRestore(p);
    case Glyph::NewFolder:
        return DrawNewFolder(p);
    case Glyph::Application:
        return DrawApplication(p);
    }
}

// Each glyph is drawn on a 16-unit grid at several pixel sizes, so the icon
// picks a sharp one for the screen's density.
QIcon MakeIcon(Glyph glyph) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined contents, so it must be cleared before anything is drawn on
        // it.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At 24 pixels the factor is 1.5, so a 0.8 pen becomes 1.2 pixels wide.
        p.scale(size / 16.0, size / 16.0);
        Paint(p, glyph);
        // Painting has to be finished before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// Renders all five sizes on every call, and needs a running GUI application because it uses
// QPixmap.
QIcon GlyphIcon(Glyph glyph) {
    return MakeIcon(glyph);
}

Glyph DriveGlyph(DriveKind kind) {
    switch (kind) {
    case DriveKind::Removable:
        return Glyph::Floppy;
    case DriveKind::Fixed:
        return Glyph::Hard;
    case DriveKind::Remote:
        return Glyph::Network;
    case DriveKind::CdRom:
        return Glyph::CdRom;
    case DriveKind::RamDisk:
        return Glyph::Ram;
    }
    // Reached only by a value outside the enumerators, which is shown as a hard disk.
    return Glyph::Hard;
}

} // namespace vantile
