#pragma once

#include <QString>

// The scrambling of the stored access keys with the user's owner key. A table of kScrambleSlots values is
// built from the key's leading characters (a shorter key repeats), each the character's code less
// kScrambleOffset; the k-th text character is shifted by slot (k mod kScrambleSlots), modulo 65536.
// Both numbers are part of the credentials file format: changing them makes stored keys unreadable.
inline constexpr int kScrambleSlots = 16;
inline constexpr int kScrambleOffset = 32;

// Direction 0 scrambles, 1 unscrambles; any other direction, or an empty key, gives an empty text.
// The result has the length of the text.
QString ScrambleCredential(int direction, const QString& text, const QString& key);
