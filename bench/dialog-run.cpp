// A profile run with the progress dialog shown, for bench/run-bench: it measures what the dialog costs a run
// against the plain command line (hozamo --run NAME). Runs the orchestrator itself, as the command line does,
// with the desktop program's host; questions get the command line's fixed answers, so nothing waits for a user.
//   hozamo_bench_dialog --run NAME [--full-scan]       (on-premises profiles)
#include "app/GuiMain.h"
#include "app/GuiRunHost.h"
#include "app/HeadlessWindowState.h"
#include "app/RunOrchestrator.h"
#include "engine/ProcessDlg.h"
#include "settings/AppError.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsPaths.h"

#include <QApplication>

#include <cstdio>

namespace {

class BenchHost : public GuiRunHost {
public:
    void ShowMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    Answer AskYesNo(const QString&) override { return Answer::No; }
    Answer AskYesCancel(const QString&) override { return Answer::Yes; }
    Answer AskYesCancelNoToAll(const QString&) override { return Answer::NoToAll; }
};

int run(const QStringList& arguments) {
    const int nameAt = arguments.indexOf(QStringLiteral("--run")) + 1;
    if (nameAt <= 0 || nameAt >= arguments.size()) {
        std::fprintf(stderr, "usage: hozamo_bench_dialog --run NAME [--full-scan]\n");
        return 2;
    }
    if (!resolveSettingsPaths())
        return 2;
    loadProfileTable();
    const int index = indexOfProfile(arguments.at(nameAt));
    if (index < 0) {
        std::fprintf(stderr, "no profile %s\n", qPrintable(arguments.at(nameAt)));
        return 2;
    }
    BenchHost host;
    HeadlessWindowState window;
    window.Load(arguments.contains(QStringLiteral("--full-scan")) ? RunWindowState::CopyMode::FullScan
                                                                  : RunWindowState::CopyMode::Fast);
    RunOrchestrator orchestrator(host, window);
    // The copied files go to standard output, as the command line prints them.
    orchestrator.ProfileFinished = [&](const QString&, int) {
        QByteArray out;
        for (const QString& file : orchestrator.qCopyFiles)
            out += file.toUtf8() + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    };
    try {
        orchestrator.RunProfileFromMenu(ProfileNames.at(index));
    } catch (const AppError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        return 2;
    }
    return orchestrator.qErrFiles.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    const int status = run(QApplication::arguments().mid(1));
    TProcessDlg::DestroyInstance();
    return status;
}
