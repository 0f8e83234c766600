#pragma once

#include <QString>
#include <stdexcept>

// An error that ends the current operation and reaches the user as a message box (GUI) or a
// message on standard error (command line). The text is what the user reads.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};
