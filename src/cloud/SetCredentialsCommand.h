#pragma once

#include <QString>

class QIODevice;
class TdmAws;

struct SetCredentialsResult {
    int exitStatus = 2; // 0 stored; 2 refused, unusable input or an error (nothing changed)
    QString message;    // for standard output when stored, standard error otherwise
};

// Stores the account keys for machines without a desktop: reads the access key ID, the secret access key
// and the owner key from input, one a line, tests them with one bucket listing, and saves them only when
// the service accepts them. When prompt is set (a terminal), asks for each line on standard error and
// does not echo the two secret lines.
SetCredentialsResult SetCredentialsFromInput(QIODevice& input, TdmAws& dataModule, bool prompt = false);

// The same from the process's standard input (never from arguments, which other users can see), with the
// prompts when it is a terminal.
SetCredentialsResult SetCredentialsFromStandardInput(TdmAws& dataModule);
