/*
 * Reads three account keys one per line, checks them against the service and saves them only when
 * the check succeeds, reporting an exit status and a message instead of throwing. Once the check
 * has started, the checking client is freed on every path, whether the service accepts, refuses or
 * an AppError is thrown.
 */
#include "cloud/SetCredentialsCommand.h"

#include "cloud/TdmAws.h"
#include "platform/Terminal.h"
#include "settings/AppError.h"

#include <QFile>
#include <QIODevice>

#include <cstdio>

namespace {

// Echo of the terminal on standard input switched off while a secret is typed.
class HiddenInput {
public:
    explicit HiddenInput(bool active) : m_echoOff(active) {}
    ~HiddenInput() {
        // The Enter that ended the secret was not echoed either.
        if (m_echoOff.isActive())
            std::fputs("\n", stderr);
    }

private:
    platform::TerminalEchoOff m_echoOff;
};

QString readLine(QIODevice& input, bool prompt, const char* label, bool secret) {
    if (prompt) {
        std::fputs(label, stderr);
        std::fflush(stderr);
    }
    // Echo stays off from here until the function returns, so only the line read for a secret is
    // hidden, and only when prompting.
    HiddenInput hidden(prompt && secret);
    QByteArray line = input.readLine();
    // Strips any mix of trailing CR and LF, so lines from Windows files read the same; input that
    // has ended gives an empty text.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line).trimmed();
}

} // namespace

SetCredentialsResult SetCredentialsFromInput(QIODevice& input, TdmAws& dataModule, bool prompt) {
    SetCredentialsResult result;
    const QString accessKey = readLine(input, prompt, "アクセスキーID: ", false);
    const QString secretKey = readLine(input, prompt, "シークレットアクセスキー: ", true);
    const QString ownerKey = readLine(input, prompt, "所有者キー: ", true);
    // exitStatus is left at 2, and nothing is checked or saved.
    if (accessKey.isEmpty() || secretKey.isEmpty() || ownerKey.isEmpty()) {
        result.message = QStringLiteral("アクセスキーID、シークレットアクセスキー、所有者キーを標準入力から1行ずつ"
                                        "入力してください");
        return result;
    }
    try {
        QString endPoint;
        const bool accepted = dataModule.CONECT_S3Service_Check(accessKey, secretKey, endPoint);
        // Freed before the answer is looked at, so both a refusal and an acceptance go on without
        // the checking client.
        dataModule.Free_S3Service(true);
        if (!accepted) {
            result.message = QStringLiteral("このアカウント情報では接続できません    ") + endPoint;
            return result;
        }
        dataModule.CONECT_S3Service_Save(TdmAws::kCredentialsFileName, accessKey, secretKey, ownerKey);
        result.exitStatus = 0;
        result.message = QStringLiteral("アカウント情報を保存しました（%1）").arg(endPoint);
    } catch (const AppError& error) {
        dataModule.Free_S3Service(true);
        result.message = error.text();
    }
    return result;
}

SetCredentialsResult SetCredentialsFromStandardInput(TdmAws& dataModule) {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        SetCredentialsResult result;
        result.message = QStringLiteral("標準入力を読み取れません");
        return result;
    }
    // Prompts and hidden echo only for a terminal; piped input is read without any prompt text on
    // standard error.
    const bool terminal = platform::isTerminal(platform::StandardStream::Input);
    return SetCredentialsFromInput(input, dataModule, terminal);
}
