#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// hozamo-update: puts a fetched program in place of the installed one once the program that started it
// has ended, and starts it.
//   hozamo-update --wait-pid PID --source FILE --target FILE [--public-key KEY] [--signature FILE]
// The source's signature (FILE.sig unless given) is checked again against the public key (the build's key
// unless given). The new program is written beside the target and renamed over it, keeping the target's
// permission bits; the previous one stays as <target>.old until the new one has started.
// Exit status: 0 done, 1 bad arguments, 2 signature refused, 3 the program did not end, 4 not replaced
// or not started (the installed program is as it was).
int RunUpdateTool(const QStringList& arguments, QTextStream& errors);
