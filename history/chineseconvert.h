#pragma once

// Traditional and Simplified characters: a chapter's text converted by
// OpenCC, phrase by phrase (头发 → 頭髮, not 頭發), for the reading view and a
// book saved to a file.
// Owns: one OpenCC converter for each direction, opened on first use and
// kept; what went wrong when one cannot be opened.
// Needs: OpenCC's tables (Debian: libopencc-data), in OpenCC's own folder or
// in the folder given.
// Any thread may convert: each converter is used by one thread at a time.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>

namespace Chinese {

enum class TConvert { None, T2S, S2T };
constexpr int kConvertCount = 3;

// As kept in the settings file: none, t2s, s2t.
QString ConvertKey(TConvert convert);
// Anything else (a hand-edited file, a later version's key) reads as none.
TConvert ConvertFromKey(const QString &key);
// 不转换, 繁→简, 简→繁.
QString ConvertName(TConvert convert);

class TConverter
{
public:
    // configDir empty: OpenCC's own tables; otherwise the folder that holds
    // t2s.json and s2t.json and their dictionaries.
    explicit TConverter(const QString &configDir = QString());
    ~TConverter();
    TConverter(const TConverter &) = delete;
    TConverter &operator=(const TConverter &) = delete;

    // The one the program uses, with OpenCC's own tables.
    static TConverter &Shared();

    // Whether the direction can be converted (none always can); opens its
    // converter if it was not yet tried.
    bool Available(TConvert convert);
    // Why not, in words for the reader; empty when it is available.
    QString Problem(TConvert convert);

    // The text converted; as it was for none, for a direction that is not
    // available, and for text OpenCC refuses.
    QString Convert(TConvert convert, const QString &text);
    // Each line converted, in one pass over the whole.
    QStringList Convert(TConvert convert, const QStringList &lines);

private:
    struct TDirection;
    TDirection *direction(TConvert convert);
    // Called with the direction's lock held.
    bool open(TDirection &d, TConvert convert);

    const QString FConfigDir;
    std::unique_ptr<TDirection> FT2S, FS2T;
};

} // namespace Chinese
