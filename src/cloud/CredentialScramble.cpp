#include "cloud/CredentialScramble.h"

QString ScrambleCredential(int direction, const QString& text, const QString& key) {
    if ((direction != 0 && direction != 1) || key.isEmpty())
        return {};
    ushort table[kScrambleSlots];
    for (int i = 0; i < kScrambleSlots; ++i)
        table[i] = ushort(key.at(i % key.size()).unicode() - kScrambleOffset);
    QString out(text.size(), Qt::Uninitialized);
    for (int k = 0; k < text.size(); ++k) {
        const ushort c = text.at(k).unicode();
        const ushort s = table[k % kScrambleSlots];
        out[k] = QChar(ushort(direction == 0 ? c + s : c - s));
    }
    return out;
}
