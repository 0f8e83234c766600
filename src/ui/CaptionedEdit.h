#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// An edit with its caption above it. The edit carries the control's name; the caption is named after it
// with "_EditLabel", and the hint is the edit's tool tip.
struct CaptionedEdit {
    QWidget* box = nullptr; // caption and edit, for a layout
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
};

CaptionedEdit makeCaptionedEdit(QWidget* parent, const char* objectName, const QString& label,
                                const QString& hint = {});
