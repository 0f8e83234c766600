// Runs a fuzz target without libFuzzer, built by the normal compiler with the product: every file named (or
// found in a folder named) on the command line is one input, and from each a fixed set of variants is made
// (cut short, bytes changed, pieces repeated), so a change that breaks a target, or makes it crash on its own
// seeds' neighbours, fails the tests. Prints how many inputs ran and how fast.

#include <QByteArray>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

qint64 g_inputs = 0;

void feed(const QByteArray& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
    ++g_inputs;
}

void feedVariants(const QByteArray& seed, int variants) {
    feed(seed);
    quint64 state = 0x9E3779B97F4A7C15ull ^ quint64(seed.size());
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    static const char kSpecial[] = {'\0', '\n', '\r', '=', '[', ']', ',', '"', '<', '>', '&', '\xff', '\x81'};
    for (int i = 0; i < variants; ++i) {
        QByteArray v = seed;
        const qsizetype at = v.isEmpty() ? 0 : qsizetype(next() % quint64(v.size()));
        switch (next() % 4) {
        case 0:
            v.truncate(at);
            break;
        case 1:
            if (!v.isEmpty())
                v[at] = kSpecial[next() % sizeof kSpecial];
            break;
        case 2:
            v.insert(at, v.mid(at, qsizetype(next() % 64)));
            break;
        default:
            if (!v.isEmpty())
                v[at] = char(next());
            break;
        }
        feed(v);
    }
}

} // namespace

int main(int argc, char** argv) {
    int variants = 1000;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--variants="))) {
            variants = arg.mid(11).toInt();
            continue;
        }
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else {
            files << arg;
        }
    }
    files.sort();
    QElapsedTimer clock;
    clock.start();
    feedVariants(QByteArray(), 0);
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
            return 2;
        }
        feedVariants(f.readAll(), variants);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("%lld inputs from %lld seeds in %.2f s (%.0f a second)\n", g_inputs, qint64(files.size()), seconds,
                seconds > 0 ? double(g_inputs) / seconds : 0.0);
    return 0;
}
