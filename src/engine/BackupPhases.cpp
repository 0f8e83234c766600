#include "engine/BackupPhases.h"

#include "engine/EngineTexts.h"
#include "engine/RunHost.h"
#include "engine/SourceSelection.h"

#include <charconv>
#include <vector>

namespace {

QString CheckDetail(double percent, qint64 n, qint64 total) {
    return QStringLiteral("検査済  ") + FormatPercent(percent) + QStringLiteral("% [検査済 ") + QString::number(n) +
           QStringLiteral(" / ") + QString::number(total) + QLatin1Char(']');
}

// The visit shared by both check phases: last to first, one poll point, progress line and detail per
// entry; excluded(entry, path) decides. Removal is applied at the end so a long list is not shifted
// once per removed entry.
template <typename Excluded>
bool RunCheckPhase(RunHost& host, const QString& caption, QStringList& Candidates, Excluded excluded) {
    const qsizetype total = Candidates.size();
    if (total == 0)
        return true;
    host.ShowProgress(caption, int(RunHost::ProgressClip::CopyFiles));
    host.UpdateProgress(1, kTextCollating, QString());
    host.SetStatusText(QString::number(total) + kTextCheckingStatus);

    std::vector<char> removed(size_t(total), 0);
    qsizetype n = 1;
    for (qsizetype i = total - 1; i >= 0; --i, ++n) {
        host.ProcessEvents();
        if (host.CancelRequested()) {
            Candidates.clear();
            return false;
        }
        const double percent = double(n) * 100.0 / double(total);
        const int position = int(n * 100 / total);
        host.SetProgressBar(position);
        const QString& entry = Candidates.at(i);
        QString path;
        qint64 size = 0;
        ParseCandidateEntry(entry, path, size);
        host.UpdateProgress(position, path + kTextCheckingLine, CheckDetail(percent, n, total));
        if (excluded(path, size))
            removed[size_t(i)] = 1;
    }
    QStringList kept;
    kept.reserve(total);
    for (qsizetype i = 0; i < total; ++i)
        if (!removed[size_t(i)])
            kept.append(std::move(Candidates[i]));
    Candidates = std::move(kept);
    return true;
}

} // namespace

QString FormatPercent(double value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    QString out;
    for (qsizetype pad = r.ptr - buffer; pad < 3; ++pad)
        out.append(QLatin1Char(' '));
    out.append(QLatin1StringView(buffer, r.ptr - buffer));
    return out;
}

bool RunDirectoryExclusionPhase(RunHost& host, const QString& caption, QStringList& Candidates,
                                const QStringList& ExcludedDirs) {
    return RunCheckPhase(host, caption, Candidates,
                         [&](const QString& path, qint64) { return IsExcludedByDirectory(path, ExcludedDirs); });
}

bool RunKeywordPhase(RunHost& host, const QString& caption, QStringList& Candidates, const QStringList& Keywords,
                     qint64& totalBytes) {
    totalBytes = 0;
    qint64 sum = 0;
    const bool done = RunCheckPhase(host, caption, Candidates, [&](const QString& path, qint64 size) {
        if (!Keywords.isEmpty() && IsExcludedByKeyword(UpperCaseAscii(path), Keywords))
            return true;
        sum += size;
        return false;
    });
    totalBytes = done ? sum : 0;
    return done;
}

CopyPhaseProgress::CopyPhaseProgress(RunHost& host, int total, qint64 totalBytes)
    : m_host(host), m_total(total), m_totalBytes(totalBytes) {}

void CopyPhaseProgress::begin() {
    m_host.SetStatusText(QString::number(m_total) + kTextUpdatingStatus);
}

bool CopyPhaseProgress::checkEntry(int E, const QString& source) {
    const qint64 n = qint64(E) + 1;
    m_entryPercent = double(n) * 100.0 / double(m_total);
    const int position = int(n * 100 / m_total);
    m_host.SetProgressBar(position);
    m_host.UpdateProgress(position, source + kTextCheckingLine, CheckDetail(m_entryPercent, n, m_total));
    m_host.ProcessEvents();
    return !m_host.CancelRequested();
}

QString CopyPhaseProgress::copyDetail(double percent) const {
    return QStringLiteral("コピー済  ") + FormatPercent(percent) + QStringLiteral("% [コピー済 ") +
           QString::number(m_copied) + QStringLiteral(" / ") + QString::number(m_total) + QLatin1Char(']');
}

bool CopyPhaseProgress::announceCopy(const QString& source) {
    m_host.SetStatusText(source + QStringLiteral(" をコピー中. [コピー済 ") + QString::number(m_copied) +
                         QStringLiteral(" / ") + QString::number(m_total) + QLatin1Char(']'));
    if (m_copiedBytes > 0 && m_totalBytes > 0) {
        const double bytePercent = double(m_copiedBytes) / double(m_totalBytes) * 100.0;
        m_host.UpdateProgress(int(qint64(m_copied) * 100 / m_total), source + kTextCopyingLine,
                              copyDetail(bytePercent));
    } else {
        m_host.UpdateProgress(1, source + kTextCopyingLine, QString());
    }
    m_host.ProcessEvents();
    return !m_host.CancelRequested();
}

void CopyPhaseProgress::recordCopied(const QString& source, qint64 size, QStringList& CopiedFiles) {
    m_copiedBytes += size;
    ++m_copied;
    CopiedFiles.append(source);
    if (m_copiedBytes > 0 && m_totalBytes > 0) {
        const double bytePercent = double(m_copiedBytes) / double(m_totalBytes) * 100.0;
        const double shown = qMax(bytePercent, m_entryPercent);
        const QString detail = copyDetail(shown);
        m_host.SetStatusText(source + QStringLiteral(" をコピーしました  ") + FormatPercent(shown) +
                             QStringLiteral("% [コピー済 ") + QString::number(m_copied) + QStringLiteral(" / ") +
                             QString::number(m_total) + QLatin1Char(']'));
        m_host.UpdateProgress(int(shown), source + kTextCopiedLine, detail);
    }
}
