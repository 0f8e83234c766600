// Times the cloud run's object lookups: an index of 100,000 listed objects, then one lookup per object (half of
// them in other letter case, as a local name may differ from its key) and as many of names that are not listed.
//   build/bench/hozamo_lookup_bench [objects]
#include "cloud/File64Utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QStringList names, dates;
    names.reserve(count);
    dates.reserve(count);
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("backup/フォルダ%1/file-%2.dat").arg(i % 300).arg(i);
        dates << QStringLiteral("2026-12-%1T10:%2:%3.000Z")
                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(i / 60 % 60, 2, 10, QLatin1Char('0'));
    }
    QElapsedTimer timer;
    timer.start();
    const ObjectDateIndex index(names, dates);
    const qint64 built = timer.elapsed();
    int found = 0;
    for (int i = 0; i < count; ++i)
        if (index.LookupInstant(i % 2 ? names[i].toUpper() : names[i]).date().year() == 2026)
            ++found;
    const qint64 listed = timer.elapsed();
    for (int i = 0; i < count; ++i)
        if (index.LookupInstant(QStringLiteral("backup/missing-%1.dat").arg(i)).date().year() == 2026)
            ++found;
    const qint64 total = timer.elapsed();
    std::printf("objects: %d, index built in %lld ms; %d lookups of listed names in %lld ms, %d of names not "
                "listed in %lld ms; total %lld ms\n",
                count, static_cast<long long>(built), count, static_cast<long long>(listed - built), count,
                static_cast<long long>(total - listed), static_cast<long long>(total));
    return found == count ? 0 : 1;
}
