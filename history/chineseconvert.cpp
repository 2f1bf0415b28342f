// Traditional and Simplified characters through OpenCC's C interface, which
// catches OpenCC's own exceptions and answers with an error instead.
#include "chineseconvert.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFile>

#include <opencc/opencc.h>

namespace Chinese {

namespace {

const opencc_t kNotOpen = reinterpret_cast<opencc_t>(-1);

const char *configName(TConvert convert)
{
    return convert == TConvert::T2S ? "t2s.json" : "s2t.json";
}

} // namespace

QString ConvertKey(TConvert convert)
{
    switch (convert) {
    case TConvert::None: break;
    case TConvert::T2S: return QStringLiteral("t2s");
    case TConvert::S2T: return QStringLiteral("s2t");
    }
    return QStringLiteral("none");
}

TConvert ConvertFromKey(const QString &key)
{
    const QString k = key.trimmed().toLower();
    if (k == QLatin1String("t2s"))
        return TConvert::T2S;
    if (k == QLatin1String("s2t"))
        return TConvert::S2T;
    return TConvert::None;
}

QString ConvertName(TConvert convert)
{
    switch (convert) {
    case TConvert::None: break;
    case TConvert::T2S: return QStringLiteral("繁→简");
    case TConvert::S2T: return QStringLiteral("简→繁");
    }
    return QStringLiteral("不转换");
}

struct TConverter::TDirection {
    std::mutex lock;
    bool tried = false;
    opencc_t handle = kNotOpen;
    QString problem;
};

TConverter::TConverter(const QString &configDir)
    : FConfigDir(configDir), FT2S(std::make_unique<TDirection>()), FS2T(std::make_unique<TDirection>())
{
}

TConverter::~TConverter()
{
    for (TDirection *d : {FT2S.get(), FS2T.get()})
        if (d->handle != kNotOpen)
            opencc_close(d->handle);
}

TConverter &TConverter::Shared()
{
    static TConverter shared;
    return shared;
}

TConverter::TDirection *TConverter::direction(TConvert convert)
{
    switch (convert) {
    case TConvert::None: break;
    case TConvert::T2S: return FT2S.get();
    case TConvert::S2T: return FS2T.get();
    }
    return nullptr;
}

bool TConverter::open(TDirection &d, TConvert convert)
{
    if (d.tried)
        return d.handle != kNotOpen;
    d.tried = true;
    // OpenCC keeps its last error in one place for every thread.
    static std::mutex openLock;
    std::lock_guard guard(openLock);
    // A path names the folder its dictionaries are looked for in too. A
    // bare name would be looked for in the working folder before OpenCC's
    // own, so the tables where OpenCC was installed are named in full when
    // they are there (a bare name is left for a system that keeps them elsewhere).
    QString dir = FConfigDir;
    if (dir.isEmpty() && QFileInfo::exists(QStringLiteral(LEKTO_OPENCC_DATA "/") + QString::fromLatin1(configName(convert))))
        dir = QStringLiteral(LEKTO_OPENCC_DATA);
    const QString config = dir.isEmpty() ? QString::fromLatin1(configName(convert))
                                         : QDir(dir).filePath(QString::fromLatin1(configName(convert)));
    d.handle = opencc_open(QFile::encodeName(config).constData());
    if (d.handle != kNotOpen)
        return true;
    const char *error = opencc_error();
    d.problem = QStringLiteral("未找到 OpenCC 的转换表（%1），%2不可用：请安装 opencc（Debian 上为 libopencc-data）。%3")
                    .arg(QString::fromLatin1(configName(convert)), ConvertName(convert),
                         error && *error ? QString::fromLocal8Bit(error) : QString());
    return false;
}

bool TConverter::Available(TConvert convert)
{
    TDirection *d = direction(convert);
    if (!d)
        return true;
    std::lock_guard guard(d->lock);
    return open(*d, convert);
}

QString TConverter::Problem(TConvert convert)
{
    TDirection *d = direction(convert);
    if (!d)
        return {};
    std::lock_guard guard(d->lock);
    open(*d, convert);
    return d->problem;
}

QString TConverter::Convert(TConvert convert, const QString &text)
{
    TDirection *d = direction(convert);
    if (!d || text.isEmpty())
        return text;
    const QByteArray in = text.toUtf8();
    char *out = nullptr;
    {
        std::lock_guard guard(d->lock);
        if (!open(*d, convert))
            return text;
        out = opencc_convert_utf8(d->handle, in.constData(), size_t(in.size()));
    }
    if (!out)
        return text;
    const QString result = QString::fromUtf8(out);
    opencc_convert_utf8_free(out);
    return result;
}

QStringList TConverter::Convert(TConvert convert, const QStringList &lines)
{
    if (!direction(convert) || lines.isEmpty())
        return lines;
    // One call for the whole chapter: no phrase spans a line break, and a
    // call has a cost of its own. A line that holds a break of its own
    // would shift the lines, so such a chapter goes a line at a time.
    const QChar nl(u'\n');
    for (const QString &line : lines)
        if (line.contains(nl)) {
            QStringList out;
            out.reserve(lines.size());
            for (const QString &l : lines)
                out << Convert(convert, l);
            return out;
        }
    const QStringList out = Convert(convert, lines.join(nl)).split(nl);
    return out.size() == lines.size() ? out : lines;
}

} // namespace Chinese
