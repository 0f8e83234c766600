#pragma once

#include <QTimer>
#include <QWidget>

// The progress dialog's animation: a short loop drawn by the program for each clip number
// (1 find folder, 2 find file, 3 find computer, 4 copy files, 5 copy one file, 6 recycle a file,
// 7 empty the recycle bin, 8 delete a file).
class ClipAnimation : public QWidget {
    Q_OBJECT

public:
    static constexpr int kStopFrame = 34;

    explicit ClipAnimation(QWidget* parent = nullptr);

    void setClip(int clip);
    int clip() const { return m_clip; }
    void start();
    void stop();
    bool isPlaying() const { return m_timer.isActive(); }
    int frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawFolder(QPainter& p, const QRectF& r, const QColor& colour) const;
    void drawSheet(QPainter& p, const QPointF& centre, qreal size) const;
    void drawComputer(QPainter& p, const QRectF& r) const;
    void drawBin(QPainter& p, const QRectF& r, bool full) const;
    void drawLens(QPainter& p, const QPointF& centre, qreal radius) const;

    QTimer m_timer;
    int m_clip = 4;
    int m_frame = 0;
};
