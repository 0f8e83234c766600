/*
 * Passes the arguments after the program name to the updater, with its messages going to stderr.
 */
#include "updatetool/UpdateTool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream errors(stderr);
    return RunUpdateTool(app.arguments().mid(1), errors);
}
