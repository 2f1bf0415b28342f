/*
 * Reads and writes one JSON object per file. Load tells apart a missing file (an empty object), a
 * file that cannot be opened (left in place) and a file that does not parse or has the wrong
 * "version" (renamed to fileName.bad). Read is Load reduced to a bool. Write replaces the file
 * only once all of it is written.
 */
#include "jsonfile.h"

#include "lektoerror.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>

namespace JsonFile {

TRead Load(const QString &fileName, QJsonObject &out, int version)
{
    // Cleared first, so every early return leaves out empty.
    out = {};
    QFile f(fileName);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return {TOutcome::Unreadable, f.errorString()};
    QJsonParseError error{};
    const QByteArray bytes = f.read(64 * 1024 * 1024);
    if (f.error() != QFileDevice::NoError)
        return {TOutcome::Unreadable, f.errorString()};
    f.close();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A store of another version is not guessed at: it is rebuilt.
    if (error.error != QJsonParseError::NoError || !doc.isObject()
        || (version >= 0 && doc.object().value(QStringLiteral("version")).toInt() != version)) {
        const QString aside = fileName + QStringLiteral(".bad");
        // An earlier .bad is removed so the rename can take its name: only the latest damaged file
        // is kept.
        QFile::remove(aside);
        QFile damaged(fileName);
        if (!damaged.rename(aside))
            return {TOutcome::Unreadable, damaged.errorString()};
        // A version mismatch parsed cleanly, so why is left empty then.
        return {TOutcome::SetAside, error.error != QJsonParseError::NoError ? error.errorString() : QString()};
    }
    out = doc.object();
    return {};
}

bool Read(const QString &fileName, QJsonObject &out, int version)
{
    // Both SetAside and Unreadable give false.
    return Load(fileName, out, version).outcome == TOutcome::Read;
}

void Write(const QString &fileName, const QJsonObject &object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Unbuffered: through its buffer, a short write to a full disk passes
    // for success and a cut file would be committed.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(bytes) != bytes.size() || !f.commit())
        throw ELektoError(QStringLiteral("无法保存“%1”：%2").arg(QDir::toNativeSeparators(fileName), f.errorString()));
}

} // namespace JsonFile
