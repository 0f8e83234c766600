#include "engine/SystemError.h"

#include <cstring>

QString SystemErrorText(int error) {
    char buffer[256];
    // GNU strerror_r: returns the message, which may or may not live in buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}
