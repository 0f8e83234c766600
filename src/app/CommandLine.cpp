#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

int RunCommandLine(int& argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--version")) {
        out << "hozamo " << HOZAMO_VERSION << Qt::endl;
        return 0;
    }
    QTextStream(stderr) << "usage: hozamo [--version]" << Qt::endl;
    return 2;
}
