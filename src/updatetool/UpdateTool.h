#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// hozamo-update: puts a fetched program in place of the installed one once the program that started it
// has ended, and starts it.
//   hozamo-update --wait-pid PID --source FILE --target FILE [--public-key KEY] [--manifest FILE]
//                 [--signature FILE] [--installed-version VERSION]
// The signed manifest (FILE.manifest unless given; its signature MANIFEST.sig unless given) is checked
// against the public key (the build's key unless given): it must name the target's file name, carry the
// source's size and SHA-256, and a version newer than the installed one (given, or what the installed
// program prints for --version). The new program is written beside the target and renamed over it, keeping
// the target's permission bits; the previous one stays as <target>.old until the new one has started.
// Exit status: 0 done, 1 bad arguments, 2 signature or manifest refused, 3 the program did not end,
// 4 not replaced or not started, 5 not newer than the installed version (the installed program is as it
// was in every case but 0).
int RunUpdateTool(const QStringList& arguments, QTextStream& errors);
