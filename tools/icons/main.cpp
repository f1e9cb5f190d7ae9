// Paints the workstation's icons: flat shapes on a transparent 50 x 50 canvas, a dark
// outline and one accent colour each, so that they stay legible at 20 and 25 pixels.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <functional>

namespace {

// The palette shared by every icon: ink for outlines, paper for light fills, the others as
// accents.
const QColor ink(0x2b, 0x3a, 0x4a);
const QColor green(0x2e, 0x9e, 0x4f);
const QColor red(0xd0, 0x3a, 0x2f);
const QColor blue(0x2f, 0x7f, 0xd0);
const QColor amber(0xe8, 0xa3, 0x1c);
const QColor paper(0xf7, 0xf9, 0xfb);
// The coordinate space every paint function draws in; main scales it to each icon's pixel size.
constexpr int side = 50;

// Round caps and joins keep line ends and corners soft after scaling down.
QPen pen(const QColor &colour, qreal width = 4.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A lens with its handle on the 45° diagonal. 0.7071 is cos 45°, so centre + (d, d) lies on the
// rim, and the handle runs from 2 to 13 px beyond it on each axis. With radius 14 about (20, 20),
// d is about 9.9 and the handle runs from (31.9, 31.9) to (42.9, 42.9).
void magnifier(QPainter &p, const QPointF &centre, qreal radius)
{
    p.setPen(pen(ink, 5));
    p.setBrush(paper);
    p.drawEllipse(centre, radius, radius);
    const qreal d = radius * 0.7071;
    p.setPen(pen(ink, 7));
    p.drawLine(centre + QPointF(d + 2, d + 2), centre + QPointF(d + 13, d + 13));
}

// dy is both the direction and the scale. The head is 22 wide and 11·|dy| deep, and the 10-wide
// shaft ends 24·|dy| from the tip. For symbol_read, tip (25, 38) with dy 1 puts the head's base at
// y 27 and the shaft's end at y 14.
void arrow(QPainter &p, const QColor &colour, const QPointF &tip, qreal dy)
{
    // A solid arrow pointing up (dy < 0) or down (dy > 0) from the tip.
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip + QPointF(-11, -dy * 11));
    path.lineTo(tip + QPointF(-5, -dy * 11));
    path.lineTo(tip + QPointF(-5, -dy * 24));
    path.lineTo(tip + QPointF(5, -dy * 24));
    path.lineTo(tip + QPointF(5, -dy * 11));
    path.lineTo(tip + QPointF(11, -dy * 11));
    path.closeSubpath();
    p.setPen(pen(ink, 2.5));
    p.setBrush(colour);
    p.drawPath(path);
}

// An open-topped U with its bottom at y 44 and sides 12 high. Callers draw the arrow afterwards,
// so the arrow lies over the tray's lines.
void tray(QPainter &p)
{
    p.setPen(pen(ink, 4.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(7, 32), QPointF(7, 44), QPointF(43, 44), QPointF(43, 32)}));
}

// One output file: name plus ".png", painted by paint on the 50-unit canvas.
struct Icon
{
    const char *name;
    std::function<void(QPainter &)> paint;
    // The picture's side in pixels; it is drawn on the 50 x 50 canvas and scaled.
    int pixels = side;
};

// Every entry is written in this order. Only the last overrides the default 50-pixel size.
const Icon icons[] = {
    {"symbol_searchDev", [](QPainter &p) {
         // A dial gauge under a magnifier.
         p.setPen(pen(ink, 3.5));
         p.setBrush(paper);
         p.drawEllipse(QPointF(19, 19), 15, 15);
         p.setPen(pen(red, 3));
         p.drawLine(QPointF(19, 19), QPointF(27, 11));
         p.setPen(pen(ink, 3));
         // Five ticks 67.5° apart span 270°, from -135° to +135° about the dial's centre. rotate
         // turns clockwise on the y-down canvas, so the ticks run over the top, and each runs from
         // radius 11 to 14.
         for (int a = 0; a < 5; ++a) {
             p.save();
             p.translate(19, 19);
             p.rotate(-135 + a * 67.5);
             p.drawLine(QPointF(0, -11), QPointF(0, -14));
             p.restore();
         }
         p.setPen(pen(ink, 6));
         // The magnifier's handle alone; the dial takes the place of the lens.
         p.drawLine(QPointF(31, 31), QPointF(44, 44));
     }},
    {"symbol_disconnect", [](QPainter &p) {
         // A plug and a socket pulled apart.
         p.setPen(pen(ink, 3));
         p.setBrush(QColor(0x9a, 0xa8, 0xb6));
         // The two halves sit at x 4–18 and 32–46; the prongs, the cable stubs and the red slash
         // fill the gap between them.
         p.drawRoundedRect(QRectF(4, 16, 14, 18), 3, 3);
         p.drawRoundedRect(QRectF(32, 16, 14, 18), 3, 3);
         p.setPen(pen(ink, 3.5));
         p.drawLine(QPointF(18, 20), QPointF(23, 20));
         p.drawLine(QPointF(18, 30), QPointF(23, 30));
         p.drawLine(QPointF(0, 25), QPointF(4, 25));
         p.drawLine(QPointF(46, 25), QPointF(50, 25));
         p.setPen(pen(red, 4));
         // The red slash crosses the gap diagonally, from lower left to upper right.
         p.drawLine(QPointF(22, 38), QPointF(30, 12));
     }},
    {"symbol_exit", [](QPainter &p) {
         // A door with an arrow leaving it.
         p.setPen(pen(ink, 4));
         p.setBrush(paper);
         p.drawRect(QRectF(6, 5, 22, 40));
         p.setPen(pen(red, 5));
         // The shaft starts inside the door; the two strokes after it form the head at (44, 25).
         p.drawLine(QPointF(18, 25), QPointF(44, 25));
         p.drawLine(QPointF(44, 25), QPointF(35, 16));
         p.drawLine(QPointF(44, 25), QPointF(35, 34));
     }},
    {"symbol_update", [](QPainter &p) {
         // Two arcs chasing each other.
         p.setBrush(Qt::NoBrush);
         p.setPen(pen(blue, 5));
         const QRectF r(9, 9, 32, 32);
         // drawArc takes sixteenths of a degree, counterclockwise from three o'clock. Each arc
         // spans 150°, one from 30° and one from 210°, leaving two 30° gaps.
         p.drawArc(r, 30 * 16, 150 * 16);
         p.drawArc(r, 210 * 16, 150 * 16);
         p.setPen(pen(blue, 2));
         p.setBrush(blue);
         // Filled heads near the arcs' start points at 30° and 210°.
         p.drawPolygon(QPolygonF({QPointF(39, 7), QPointF(41, 21), QPointF(28, 17)}));
         p.drawPolygon(QPolygonF({QPointF(11, 43), QPointF(9, 29), QPointF(22, 33)}));
     }},
    {"symbol_fullScreen", [](QPainter &p) {
         // Four corners pointing outwards.
         p.setPen(pen(ink, 5));
         p.setBrush(Qt::NoBrush);
         p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(5, 5), QPointF(17, 5)}));
         p.drawPolyline(QPolygonF({QPointF(33, 5), QPointF(45, 5), QPointF(45, 17)}));
         p.drawPolyline(QPolygonF({QPointF(45, 33), QPointF(45, 45), QPointF(33, 45)}));
         p.drawPolyline(QPolygonF({QPointF(17, 45), QPointF(5, 45), QPointF(5, 33)}));
         p.setPen(pen(blue, 3));
         // A smaller screen framed by the four corners.
         p.drawRect(QRectF(15, 15, 20, 20));
     }},
    {"symbol_start", [](QPainter &p) {
         p.setPen(pen(ink, 3));
         p.setBrush(green);
         // A play triangle pointing right, its tip at mid-height.
         p.drawPolygon(QPolygonF({QPointF(12, 6), QPointF(44, 25), QPointF(12, 44)}));
     }},
    {"symbol_stop", [](QPainter &p) {
         p.setPen(pen(ink, 3));
         p.setBrush(red);
         p.drawRoundedRect(QRectF(8, 8, 34, 34), 4, 4);
     }},
    {"symbol_file_save", [](QPainter &p) {
         // A floppy disk.
         p.setPen(pen(ink, 3));
         p.setBrush(blue);
         // The body's top-right corner is clipped from (38, 5) to (45, 12).
         QPainterPath body;
         body.moveTo(5, 5);
         body.lineTo(38, 5);
         body.lineTo(45, 12);
         body.lineTo(45, 45);
         body.lineTo(5, 45);
         body.closeSubpath();
         p.drawPath(body);
         p.setBrush(paper);
         // The shutter on the top edge and the label below it, both in paper; the ink slot is
         // drawn last, over the shutter.
         p.drawRect(QRectF(13, 5, 20, 13));
         p.drawRect(QRectF(11, 27, 28, 18));
         p.setBrush(ink);
         p.drawRect(QRectF(26, 8, 4, 7));
     }},
    {"symbol_excel", [](QPainter &p) {
         // A spreadsheet with a green header.
         p.setPen(pen(ink, 3));
         p.setBrush(paper);
         p.drawRect(QRectF(5, 6, 40, 38));
         p.setBrush(green);
         p.drawRect(QRectF(5, 6, 40, 10));
         p.setPen(pen(ink, 2));
         // Two rows and two columns below the header give a three-by-three grid.
         for (qreal y : {25.0, 34.0})
             p.drawLine(QPointF(5, y), QPointF(45, y));
         for (qreal x : {18.0, 31.0})
             p.drawLine(QPointF(x, 16), QPointF(x, 44));
     }},
    {"symbol_element_add", [](QPainter &p) {
         p.setPen(pen(ink, 3));
         p.setBrush(green);
         QPainterPath plus;
         // Two overlapping bars; simplified() under the winding rule merges them into one outline,
         // so the pen draws no lines across the crossing.
         plus.addRect(QRectF(19, 6, 12, 38));
         plus.addRect(QRectF(6, 19, 38, 12));
         plus.setFillRule(Qt::WindingFill);
         p.drawPath(plus.simplified());
     }},
    {"symbol_element_remove", [](QPainter &p) {
         p.setPen(pen(ink, 3));
         p.setBrush(red);
         p.drawRect(QRectF(6, 19, 38, 12));
     }},
    {"symbol_element_edit", [](QPainter &p) {
         // A pencil.
         p.translate(25, 25);
         p.rotate(45);
         p.setPen(pen(ink, 3));
         p.setBrush(amber);
         p.drawRect(QRectF(-6, -22, 12, 30));
         p.setBrush(paper);
         p.drawPolygon(QPolygonF({QPointF(-6, 8), QPointF(6, 8), QPointF(0, 20)}));
         p.setBrush(ink);
         p.drawPolygon(QPolygonF({QPointF(-2, 16), QPointF(2, 16), QPointF(0, 20)}));
         p.setBrush(red);
         // The red band is painted last, over the back end of the body.
         p.drawRect(QRectF(-6, -22, 12, 6));
     }},
    {"symbol_read", [](QPainter &p) {
         // Into the computer: an arrow down into a tray.
         tray(p);
         // The tip is at the tray's floor level, so the arrow ends inside the tray.
         arrow(p, blue, QPointF(25, 38), 1);
     }},
    {"symbol_write", [](QPainter &p) {
         // Out to the device: an arrow up out of a tray.
         tray(p);
         // The tip is at the top, with the shaft's end down at y 28, between the tray's sides.
         arrow(p, amber, QPointF(25, 4), -1);
     }},
    {"symbol_clear", [](QPainter &p) {
         // An eraser on its baseline.
         p.setPen(pen(ink, 3));
         p.drawLine(QPointF(6, 44), QPointF(44, 44));
         // Turned 40° counterclockwise about (25, 24) so the eraser leans over the baseline drawn
         // before the turn.
         p.translate(25, 24);
         p.rotate(-40);
         p.setBrush(QColor(0xf2, 0x9a, 0xb0));
         p.drawRect(QRectF(-16, -8, 20, 16));
         p.setBrush(paper);
         // The paper part is the sleeve, on the eraser's right end.
         p.drawRect(QRectF(4, -8, 12, 16));
     }},
    {"symbol_move_left", [](QPainter &p) {
         // Points left; the other three directions are this one turned.
         p.setPen(pen(ink, 3));
         p.setBrush(blue);
         // Tip at (4, 25); the head's back edge at x 22 spans y 7 to 43, and the shaft runs 16
         // tall to x 45.
         p.drawPolygon(QPolygonF({QPointF(4, 25), QPointF(22, 7), QPointF(22, 17), QPointF(45, 17),
                                  QPointF(45, 33), QPointF(22, 33), QPointF(22, 43)}));
     }},
    {"symbol_zoom_def", [](QPainter &p) {
         // Back to the whole graph: a frame inside the lens.
         magnifier(p, QPointF(20, 20), 14);
         p.setPen(pen(blue, 3));
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(13, 13, 14, 14));
     }},
    {"symbol_zoom_in", [](QPainter &p) {
         magnifier(p, QPointF(20, 20), 14);
         p.setPen(pen(green, 4));
         // A plus 14 units across, centred on the lens.
         p.drawLine(QPointF(13, 20), QPointF(27, 20));
         p.drawLine(QPointF(20, 13), QPointF(20, 27));
     }},
    {"symbol_zoom_out", [](QPainter &p) {
         magnifier(p, QPointF(20, 20), 14);
         p.setPen(pen(red, 4));
         // The same horizontal bar without the vertical one.
         p.drawLine(QPointF(13, 20), QPointF(27, 20));
     }},
    {"symbol_search", [](QPainter &p) {
         magnifier(p, QPointF(20, 20), 14);
     }},
    {"symbol_current", [](QPainter &p) {
         // Cross hairs on the current point.
         p.setPen(pen(ink, 3.5));
         p.setBrush(Qt::NoBrush);
         // The ring has radius 15, so each hair crosses it, reaching 5 units inside and 7 outside.
         p.drawEllipse(QPointF(25, 25), 15, 15);
         p.drawLine(QPointF(25, 3), QPointF(25, 15));
         p.drawLine(QPointF(25, 35), QPointF(25, 47));
         p.drawLine(QPointF(3, 25), QPointF(15, 25));
         p.drawLine(QPointF(35, 25), QPointF(47, 25));
         p.setPen(pen(red, 2));
         p.setBrush(red);
         // Red dot at the centre.
         p.drawEllipse(QPointF(25, 25), 4, 4);
     }},
    {"symbol_file_open", [](QPainter &p) {
         // An open folder.
         p.setPen(pen(ink, 3));
         // The back of the folder is darker than the front flap drawn over it.
         p.setBrush(amber.darker(115));
         p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(17, 10), QPointF(21, 15), QPointF(40, 15),
                                  QPointF(40, 42), QPointF(4, 42)}));
         p.setBrush(amber);
         // The front flap leans right, reaching x 47, so the folder looks opened.
         p.drawPolygon(QPolygonF({QPointF(4, 42), QPointF(12, 22), QPointF(47, 22), QPointF(40, 42)}));
     }},
    {"manovera", [](QPainter &p) {
         // The program's own icon, for the desktop's menu: a dial pressure gauge.
         p.setPen(pen(ink, 3));
         p.setBrush(ink);
         // The stem is drawn first; the dial, radius 20 about (25, 23), reaches y 43 and covers
         // the stem's top.
         p.drawRect(QRectF(21, 40, 8, 8));
         p.setBrush(paper);
         p.drawEllipse(QPointF(25, 23), 20, 20);
         p.setPen(pen(ink, 1.5));
         // Nine ticks every 33.75° over the same 270°. Even i end at -13.5, so they are longer;
         // odd i end at -15.
         for (int i = 0; i <= 8; ++i) {
             p.save();
             p.translate(25, 23);
             p.rotate(-135 + i * 270.0 / 8);
             p.drawLine(QPointF(0, -17), QPointF(0, i % 2 ? -15 : -13.5));
             p.restore();
         }
         p.setPen(pen(green, 3));
         p.setBrush(Qt::NoBrush);
         // A 90° arc of radius 12 from -45° to +45°, centred on three o'clock: the right-hand part
         // of the scale.
         p.drawArc(QRectF(13, 11, 24, 24), -45 * 16, 90 * 16);
         p.translate(25, 23);
         // The needle points 30° clockwise from straight up and runs from 3 below the centre to 15
         // above it.
         p.rotate(30);
         p.setPen(pen(red, 2.5));
         p.drawLine(QPointF(0, 3), QPointF(0, -15));
         p.setPen(pen(ink, 2));
         p.setBrush(ink);
         // The pivot cap is drawn last, over the needle's base.
         p.drawEllipse(QPointF(0, 0), 2.5, 2.5);
     }, 256},
};

}

int main(int argc, char *argv[])
{
    // Exit codes: 2 for wrong usage, 1 when the folder or a file cannot be written, 0 when every
    // icon is written.
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: manovera-icons <folder>\n";
        return 2;
    }
    // The argument is decoded with the local 8-bit encoding.
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // An existing folder is used as it is; files of the same names in it are overwritten.
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        err << "cannot create " << dir.path() << "\n";
        return 1;
    }
    int written = 0;
    for (const Icon &icon : icons) {
        // Filled transparent first, so everything the painter leaves untouched stays clear.
        QImage image(icon.pixels, icon.pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // The factor is 1 for the default 50 pixels and 5.12 for 256.
            p.scale(qreal(icon.pixels) / side, qreal(icon.pixels) / side);
            icon.paint(p);
        }
        const QString path = dir.filePath(QString::fromLatin1(icon.name) + QStringLiteral(".png"));
        if (!image.save(path, "PNG")) {
            err << "cannot write " << path << "\n";
            // Stops at the first failure; icons already written stay.
            return 1;
        }
        ++written;
    }
    QTextStream(stdout) << written << " icons written to " << dir.path() << "\n";
    return 0;
}
