/*
 * Shows one JPEG picture, unscaled and centred on black in a scroll area, in a window that is
 * built once and reused. decodeJpeg turns bytes into a pixmap or throws AppError.
 * placeholderPicture draws a grey frame with hills and a sun, shown until a first picture arrives.
 * ShowPicture first calls keepAboveModalWindow to attach the native window to any modal window in
 * front, then shows, raises and activates the window, and only then decodes. A bad JPEG therefore
 * leaves the window visible with its previous picture and key.
 */
#include "cloud/TfmPicture.h"

#include "settings/AppError.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/PanelStatusBar.h"
#include "ui/SharedDialogs.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

QPixmap decodeJpeg(const QByteArray& bytes) {
    QImage image;
    if (!image.loadFromData(bytes, "JPEG"))
        throw AppError(QStringLiteral("JPEG 画像として読み込めません（%1 バイト）").arg(bytes.size()));
    return QPixmap::fromImage(image);
}

// The frame is inset 12 px on each side. For 320×240 that gives left 12, top 12, width 296 and
// height 216.
QPixmap placeholderPicture(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(QColor(40, 40, 40));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 150, 150), 2));
    const QRect frame = pixmap.rect().adjusted(12, 12, -12, -12);
    painter.drawRect(frame);
    // A mountain and a sun: "a picture goes here".
    QPolygon hills;
    // The outline starts bottom-left, climbs to a peak at one third of the width, dips, rises to a
    // second peak at three quarters of the width, and closes at bottom-right.
    hills << QPoint(frame.left(), frame.bottom()) << QPoint(frame.left() + frame.width() / 3, frame.center().y())
          << QPoint(frame.left() + frame.width() / 2, frame.bottom() - frame.height() / 4)
          << QPoint(frame.right() - frame.width() / 4, frame.top() + frame.height() / 3)
          << QPoint(frame.right(), frame.bottom());
    painter.setBrush(QColor(90, 90, 90));
    painter.drawPolygon(hills);
    painter.setBrush(QColor(150, 150, 150));
    // The sun scales with the frame but never shrinks below 8 px. At 320×240 it is max(8, 216/6) =
    // 36, drawn with radius 18 around (12+296/5, 12+216/4) = (71, 66).
    const int sun = qMax(8, frame.height() / 6);
    painter.drawEllipse(QPoint(frame.left() + frame.width() / 5, frame.top() + frame.height() / 4), sun / 2, sun / 2);
    return pixmap;
}

TfmPicture::TfmPicture(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("fmPicture"));
    setWindowTitle(QStringLiteral("fmPicture"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setAlignment(Qt::AlignCenter);
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setPalette(black);
    ScrollBox1->viewport()->setPalette(black);
    ScrollBox1->viewport()->setAutoFillBackground(true);
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPalette(black);
    Image1->setAutoFillBackground(true);
    // Sized 320×240 so the empty window still shows something before any picture is loaded.
    Image1->setPixmap(placeholderPicture(320, 240));
    ScrollBox1->setWidget(Image1);
    layout->addWidget(ScrollBox1, 1);

    StatusBar1 = new PanelStatusBar(this, "StatusBar1", {120, 0});
    StatusBar1->setAutoFillBackground(true);
    // The window's black palette would otherwise pass down to the status bar, so it takes the
    // style's standard palette instead.
    StatusBar1->setPalette(QWidget::style()->standardPalette());
    layout->addWidget(StatusBar1);
    resize(800, 600);
}

TfmPicture* TfmPicture::instance() {
    // QPointer turns null when the window is deleted, so the next call builds and places a new
    // one.
    static QPointer<TfmPicture> window;
    if (!window) {
        window = new TfmPicture;
        RestoreWindowPosition(window, DefaultPlacementRect);
        registerSharedDialog(window);
    }
    return window;
}

void TfmPicture::keepAboveModalWindow() {
    // Opened from a modal window (the cloud wizard), the picture must sit above that window and take the user's
    // clicks: it becomes that window's transient, which the modality lets through and the window manager stacks
    // above it. Opened from a window that is not modal, it is a window of its own again.
    QWidget* modal = QApplication::activeModalWidget();
    // A modal widget that is this window, or sits inside it, is ignored, so the window never
    // becomes its own transient parent.
    if (modal == this || (modal && modal->window() == this))
        modal = nullptr;
    // winId() forces the native window to exist, so windowHandle() can return it.
    winId();
    QWindow* handle = windowHandle();
    QWindow* owner = modal ? modal->window()->windowHandle() : nullptr;
    // The owner is already right, or there is no native window, so the window need not be hidden
    // and shown again.
    if (!handle || handle->transientParent() == owner)
        return;
    // The window manager reads the owner when the window is mapped.
    const bool shown = isVisible();
    // Hiding unmaps the window. The show() in ShowPicture maps it again, and the window manager
    // then picks up the new owner.
    if (shown)
        hide();
    handle->setTransientParent(owner);
}

void TfmPicture::ShowPicture(const QString& key, const QByteArray& jpeg) {
    keepAboveModalWindow();
    show();
    raise();
    activateWindow();
    const QPixmap picture = decodeJpeg(jpeg);
    StatusBar1->setPanelText(1, key);
    Image1->setPixmap(picture);
}
