#include "platform/LegacyEncoding.h"

#include <algorithm>
#include <cerrno>

#include <iconv.h>

namespace platform {

namespace {

// One conversion descriptor per direction and thread, opened on first use (a descriptor keeps state).
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts in; at a sequence it cannot convert, calls onInvalid(out) and skips skipLength bytes of in.
    // Returns false when the descriptor could not be opened.
    template <typename F> bool convert(QByteArrayView in, QByteArray& out, int skipLength, F onInvalid) {
        if (!ok())
            return false;
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = size_t(in.size());
        out.resize(0);
        QByteArray chunk(qsizetype(in.size()) * 2 + 16, Qt::Uninitialized);
        while (srcLeft > 0) {
            char* dst = chunk.data();
            size_t dstLeft = size_t(chunk.size());
            const size_t rc = ::iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(chunk.constData(), qsizetype(dst - chunk.data()));
            if (rc != size_t(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (cut off at the end): not convertible.
            if (!onInvalid(out))
                return true;
            const size_t skip = std::min(srcLeft, size_t(skipLength));
            src += skip;
            srcLeft -= skip;
        }
        return true;
    }

private:
    iconv_t m_cd;
};

} // namespace

QString decodeCodePage932(QByteArrayView bytes, bool* lossless) {
    thread_local Converter decoder("UTF-8", "CP932");
    bool clean = true;
    QByteArray utf8;
    const bool converted = decoder.convert(bytes, utf8, 1, [&](QByteArray& out) {
        clean = false;
        out.append("\xEF\xBF\xBD");
        return true;
    });
    if (!converted) {
        clean = false;
        utf8 = QByteArray(bytes.data(), bytes.size());
    }
    if (lossless)
        *lossless = clean;
    return QString::fromUtf8(utf8);
}

std::optional<QByteArray> encodeCodePage932(QStringView text) {
    thread_local Converter encoder("CP932", "UTF-8");
    bool clean = true;
    QByteArray out;
    const bool converted = encoder.convert(text.toUtf8(), out, 1, [&](QByteArray&) {
        clean = false;
        return false;
    });
    if (!converted || !clean)
        return std::nullopt;
    return out;
}

} // namespace platform
