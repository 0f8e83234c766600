/*
 * Draws the progress dialog's looping pictures with QPainter. A QTimer moves m_frame forward every
 * 66 ms through 0..kStopFrame, 35 frames or about 2.3 s a loop, and asks for a repaint. paintEvent
 * maps the frame to t from 0 to 1 and picks a scene by clip number: a lens over a folder, sheet or
 * computer (1–3), a sheet and a bin (6–8), or sheets flying between two folders (any other
 * number). setClip and stop both put the frame back to 0.
 */
#include "engine/ClipAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
// About 15 frames a second: lively enough, and far below the repaint budget of a run.
constexpr int kFrameMilliseconds = 66;
} // namespace

ClipAnimation::ClipAnimation(QWidget* parent) : QWidget(parent) {
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps after 34, where t = 1. At that point qSin(2π) and fmod(1, 1) match their values at
        // frame 0, so the loop has no jump.
        m_frame = (m_frame + 1) % (kStopFrame + 1);
        update();
    });
}

// Setting the current clip again does not restart its loop.
void ClipAnimation::setClip(int clip) {
    if (clip == m_clip)
        return;
    m_clip = clip;
    m_frame = 0;
    update();
}

// A repeated start leaves the running timer as it is instead of restarting its interval.
void ClipAnimation::start() {
    if (!m_timer.isActive())
        m_timer.start(kFrameMilliseconds);
}

// Repaints so that frame 0 of the clip is shown as a still picture.
void ClipAnimation::stop() {
    m_timer.stop();
    m_frame = 0;
    update();
}

void ClipAnimation::drawFolder(QPainter& p, const QRectF& r, const QColor& colour) const {
    QPainterPath tab;
    // The tab covers 45% of the width and 30% of the height. It is drawn first, so the body, from
    // 18% down and 82% tall, hides its lower part.
    tab.addRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height() * 0.3), 2, 2);
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour.darker(110));
    p.drawPath(tab);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.82), 2, 2);
}

void ClipAnimation::drawSheet(QPainter& p, const QPointF& centre, qreal size) const {
    // 0.76·size wide and size tall, centred on centre. For size 20 that is 15.2 × 20.
    const QRectF sheet(centre.x() - size * 0.38, centre.y() - size * 0.5, size * 0.76, size);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(120, 140, 200), 1));
    for (int i = 1; i <= 3; ++i) {
        // Three lines at 1/4.5, 2/4.5 and 3/4.5 of the height: about 4.4, 8.9 and 13.3 for a
        // height of 20.
        const qreal y = sheet.top() + sheet.height() * i / 4.5;
        p.drawLine(QPointF(sheet.left() + 3, y), QPointF(sheet.right() - 3, y));
    }
}

void ClipAnimation::drawComputer(QPainter& p, const QRectF& r) const {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(200, 200, 200));
    // The case takes the top 70%, with a blue screen inset 3 px. The stand runs from 78% to 98% of
    // the height.
    p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.7));
    p.setBrush(QColor(40, 90, 160));
    p.drawRect(QRectF(r.left() + 3, r.top() + 3, r.width() - 6, r.height() * 0.7 - 6));
    p.setBrush(QColor(170, 170, 170));
    p.drawRect(
        QRectF(r.center().x() - r.width() * 0.3, r.top() + r.height() * 0.78, r.width() * 0.6, r.height() * 0.2));
}

void ClipAnimation::drawBin(QPainter& p, const QRectF& r, bool full) const {
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(190, 200, 210));
    QPolygonF body;
    // A trapezoid from 15% down that narrows by 12% of the width on each side at the bottom.
    body << QPointF(r.left(), r.top() + r.height() * 0.15) << QPointF(r.right(), r.top() + r.height() * 0.15)
         << QPointF(r.right() - r.width() * 0.12, r.bottom()) << QPointF(r.left() + r.width() * 0.12, r.bottom());
    p.drawPolygon(body);
    // The white block sticks out above the rim to show content.
    if (full) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.5, r.height() * 0.2));
    }
}

void ClipAnimation::drawLens(QPainter& p, const QPointF& centre, qreal radius) const {
    // The handle is drawn before the glass, so the half-clear glass covers its inner end. It runs
    // from 0.7 to 1.6 radii down-right.
    p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.6, radius * 1.6));
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(200, 230, 255, 160));
    p.drawEllipse(centre, radius, radius);
}

void ClipAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());

    const qreal h = height();
    // Leaves a 4 px margin above and below, capped at 48. A height of 40 gives unit 32 and top 4;
    // a height of 100 gives unit 48 and top 26.
    const qreal unit = qMin<qreal>(h - 8, 48);
    const qreal cx = width() / 2.0;
    const qreal top = (h - unit) / 2.0;
    const qreal t = static_cast<qreal>(m_frame) / kStopFrame; // 0 .. 1 over the loop
    const QColor folderColour(240, 200, 90);

    switch (m_clip) {
    case 1:
    case 2:
    case 3: {
        // Searching: a lens sweeps back and forth over the object looked for.
        const QRectF object(cx - unit * 0.6, top + unit * 0.1, unit * 1.2, unit * 0.85);
        if (m_clip == 1)
            drawFolder(p, object, folderColour);
        else if (m_clip == 2)
            drawSheet(p, object.center(), unit * 0.85);
        else
            drawComputer(p, object);
        // One sine period per loop: from the centre right by 0.9 unit, back, left, back. The lens
        // also bobs ±0.1 unit twice a loop.
        const qreal sweep = qSin(t * 2 * M_PI);
        drawLens(p, QPointF(cx + sweep * unit * 0.9, top + unit * 0.35 + qCos(t * 4 * M_PI) * unit * 0.1), unit * 0.22);
        break;
    }
    case 6:
    case 7:
    case 8: {
        // Into the bin: a sheet (or the bin's content) drops and fades.
        const QRectF bin(cx + unit * 0.4, top + unit * 0.25, unit * 0.7, unit * 0.75);
        // Clip 7 shows the bin full for the first half of the loop, then empty, and draws no
        // sheet.
        drawBin(p, bin, m_clip == 7 && t < 0.5);
        if (m_clip != 7) {
            const QPointF from(cx - unit * 1.3, top + unit * 0.45);
            const QPointF to(bin.center().x(), bin.top());
            // A straight line from the left to the bin's top, raised on an arc that peaks 0.35
            // unit at t = 0.5.
            const QPointF at = from + (to - from) * t + QPointF(0, -qSin(t * M_PI) * unit * 0.35);
            // Clip 8 fades the sheet linearly to nothing by the end of the loop; the other clips
            // keep it opaque.
            p.setOpacity(m_clip == 8 ? 1.0 - t : 1.0);
            drawSheet(p, at, unit * 0.45);
            p.setOpacity(1.0);
        }
        break;
    }
    // Includes 4, 5 and any other number, such as the 0 of an unset clip.
    default: {
        // Copying: sheets fly from the source folder over to the target folder.
        const QRectF source(cx - unit * 2.2, top + unit * 0.2, unit * 1.0, unit * 0.8);
        const QRectF target(cx + unit * 1.2, top + unit * 0.2, unit * 1.0, unit * 0.8);
        drawFolder(p, source, folderColour);
        drawFolder(p, target, folderColour);
        // Clip 5 sends one sheet and the others two.
        const int sheets = m_clip == 5 ? 1 : 2;
        for (int i = 0; i < sheets; ++i) {
            // The second sheet runs half a loop behind: t = 0.7 gives s = 0.7 and 0.2.
            const qreal s = std::fmod(t + i * 0.5, 1.0);
            const QPointF from(source.center().x(), source.top() + unit * 0.2);
            const QPointF to(target.center().x(), target.top() + unit * 0.2);
            // A 0.45-unit arc, higher than the bin scene's, over the longer path between the
            // folders.
            const QPointF at = from + (to - from) * s + QPointF(0, -qSin(s * M_PI) * unit * 0.45);
            drawSheet(p, at, unit * 0.42);
        }
        break;
    }
    }
}
