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

// A scrambled text can hold any 16-bit code: control codes, DEL, blanks at its ends, halves of surrogate pairs.
// Such a text cannot stand in a UTF-8 INI line, so it is stored escaped behind kStoredCredentialMarker: every
// code outside printable ASCII, and the backslash, as "\" and four hex digits. A text of printable characters
// only is stored as it is, so files written that way stay readable by older copies.
// A raw text never starts with "!" when key and text are printable ASCII (each code is at least 33 + 33 - 32).
inline const QString kStoredCredentialMarker = QStringLiteral("!esc:");

// The text written into the credentials file for a scrambled text.
QString storedCredentialText(const QString& scrambled);
// The scrambled text a stored value stands for: the escaped form decoded, anything else taken as it is.
QString scrambledCredentialText(const QString& stored);
