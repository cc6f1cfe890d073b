// SPDX-License-Identifier: Apache-2.0
#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ktp::app {

namespace {

// These shared colours are drawn into a 32 × 32 space that DrawIcon scales to each size.
const QColor kInk(0x2b, 0x3a, 0x4a);
const QColor kPaper(0xfb, 0xfc, 0xfd);
const QColor kAccent(0x1f, 0x6f, 0xb5);
const QColor kFolder(0xe8, 0xb3, 0x3a);

// A sheet of paper with a folded corner, in a 32 × 32 square.
void Sheet(QPainter& p) {
    // The path cuts the top right corner from (19, 3) to (26, 10), and the polyline after it draws
    // the fold of that corner.
    QPainterPath sheet;
    sheet.moveTo(7, 3);
    sheet.lineTo(19, 3);
    sheet.lineTo(26, 10);
    sheet.lineTo(26, 29);
    sheet.lineTo(7, 29);
    sheet.closeSubpath();
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(kPaper);
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF({QPointF(19, 3), QPointF(19, 10), QPointF(26, 10)}));
}

// All coordinates are in the 32-unit square. Each case sets its own pen and brush, because the
// painter keeps what the previous step set; kNew, for example, starts with Sheet's ink pen and
// then switches to the accent pen.
void Draw(QPainter& p, ToolIcon which) {
    switch (which) {
        case ToolIcon::kNew:
            Sheet(p);
            // A plus centred at (16.5, 19) sits in the lower part of the sheet.
            p.setPen(QPen(kAccent, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(16.5, 14), QPointF(16.5, 24));
            p.drawLine(QPointF(11.5, 19), QPointF(21.5, 19));
            break;
        case ToolIcon::kOpen: {
            p.setPen(QPen(kInk, 1.6));
            p.setBrush(kFolder.darker(115));
            // The back of the folder, with its tab, is drawn darker first so that the lighter
            // slanted front covers its lower part.
            p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(12, 7), QPointF(15, 10),
                                     QPointF(28, 10), QPointF(28, 27), QPointF(3, 27)}));
            p.setBrush(kFolder);
            p.drawPolygon(
                QPolygonF({QPointF(3, 27), QPointF(8, 15), QPointF(31, 15), QPointF(27, 27)}));
            break;
        }
        case ToolIcon::kSave:
            p.setPen(QPen(kInk, 1.6));
            p.setBrush(kAccent);
            p.drawRoundedRect(QRectF(4, 4, 24, 24), 2.5, 2.5);
            p.setBrush(kPaper);
            p.drawRect(QRectF(9, 4, 14, 9));
            p.setBrush(QColor(0xd8, 0xe2, 0xec));
            p.drawRect(QRectF(8, 18, 16, 10));
            p.setBrush(kInk);
            p.drawRect(QRectF(18, 6, 3, 5));
            break;
        case ToolIcon::kGenerate: {
            // A chip with its pins and an arrow into it: data going to the chip.
            p.setPen(QPen(kInk, 1.6));
            // Four pins sit at x = 10, 14.5, 19 and 23.5, above and below the body, whose edges at
            // y 9 and 24 meet their inner ends.
            for (int i = 0; i < 4; ++i) {
                const qreal x = 10 + i * 4.5;
                p.drawLine(QPointF(x, 5), QPointF(x, 9));
                p.drawLine(QPointF(x, 24), QPointF(x, 28));
            }
            p.setBrush(QColor(0x3c, 0x4a, 0x5a));
            p.drawRoundedRect(QRectF(7, 9, 19, 15), 2, 2);
            p.setPen(
                QPen(QColor(0x7c, 0xd9, 0x8c), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The shaft runs from x 12 to 21 at y 16.5, and the two head strokes meet at its tip
            // (21, 16.5).
            p.drawPolyline(QPolygonF({QPointF(12, 16.5), QPointF(21, 16.5)}));
            p.drawPolyline(QPolygonF({QPointF(17.5, 13), QPointF(21, 16.5), QPointF(17.5, 20)}));
            break;
        }
        case ToolIcon::kAbout: {
            p.setPen(QPen(kAccent.darker(120), 1.6));
            p.setBrush(kAccent);
            p.drawEllipse(QRectF(4, 4, 24, 24));
            QFont font = p.font();
            // The 18-pixel size is in the 32-unit space, so it scales with the painter like the
            // shapes do.
            font.setPixelSize(18);
            font.setBold(true);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        case ToolIcon::kProgram:
            // kProgram draws the same picture as kGenerate.
            Draw(p, ToolIcon::kGenerate);
            break;
    }
}

}  // namespace

// Each of the four sizes is painted separately; scaling by size / 32 at 48 pixels gives 1.5, so
// the point (26, 10) lands at (39, 15).
QIcon DrawIcon(ToolIcon which) {
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // The transparent fill leaves everything outside the shapes see-through.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        Draw(painter, which);
        // The painter is ended before the pixmap is added, so the painting is complete when the
        // icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace ktp::app
