#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
class PanelStatusBar;

// The picture window (component name fmPicture): one JPEG picture from a bucket, centred and unscaled on
// black, its key in the second status panel. Created on first use and kept; not modal.
class TfmPicture : public QWidget {
    Q_OBJECT

public:
    explicit TfmPicture(QWidget* parent = nullptr);

    // The program's one picture window, created and placed on first use.
    static TfmPicture* instance();

    QScrollArea* ScrollBox1 = nullptr;
    QLabel* Image1 = nullptr;
    PanelStatusBar* StatusBar1 = nullptr;

    // Shows the window, above a modal window it is opened from, and the picture. Bytes that are not a JPEG picture
    // raise AppError; the previous picture and key stay.
    void ShowPicture(const QString& key, const QByteArray& jpeg);

private:
    void keepAboveModalWindow();
};

// A picture decoded from JPEG bytes; AppError when they are not one.
class QPixmap;
QPixmap decodeJpeg(const QByteArray& bytes);
// The picture shown before the first one is loaded.
QPixmap placeholderPicture(int width, int height);
