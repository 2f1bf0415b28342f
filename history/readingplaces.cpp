/*
 * Keeps, for each book key, the page the reader was on, how far down it, and when, in a hash that
 * Load fills from a JSON file and Save writes back whole. Both go through Merge, which takes a
 * place from the file only when it is newer than the one held, so a file that could not be opened
 * at Load is merged in at Save rather than written over. Remember records the reader's moves, and
 * Trim holds the hash to kMaxBooks after every merge and every new book. Save leaves Changed set;
 * MarkSaved clears it once the caller knows the write went through.
 */
#include "readingplaces.h"

#include "jsonfile.h"
#include "lektoerror.h"

#include <QtCore/QDir>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

JsonFile::TRead TReadingPlaces::Load(const QString &fileName)
{
    FPlaces.clear();
    FChanged = false;
    QJsonObject doc;
    const JsonFile::TRead read = JsonFile::Load(fileName, doc);
    // Only the Unreadable outcome holds the file; Merge runs whatever the outcome, with whatever
    // doc Load gave back.
    FHeld = read.outcome == JsonFile::TOutcome::Unreadable;
    Merge(doc);
    return read;
}

void TReadingPlaces::Merge(const QJsonObject &doc)
{
    const QJsonObject places = doc.value(QStringLiteral("places")).toObject();
    for (auto it = places.begin(); it != places.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const QString page = o.value(QStringLiteral("page")).toString();
        // A missing or non-number ratio reads as -1, which the range test below rejects.
        const double ratio = o.value(QStringLiteral("ratio")).toDouble(-1);
        if (page.isEmpty() || !std::isfinite(ratio) || ratio < 0 || ratio > 1)
            continue; // an entry that makes no sense is left out, the rest kept
        const TPlace place{page, ratio, qint64(o.value(QStringLiteral("time")).toDouble())};
        const auto known = FPlaces.constFind(it.key());
        // The file's entry replaces one held here only when strictly newer: held at time 200 and
        // filed at 150, or both at 200, the held one stays.
        if (known == FPlaces.constEnd() || known->time < place.time)
            FPlaces.insert(it.key(), place);
    }
    Trim();
}

void TReadingPlaces::Save(const QString &fileName)
{
    // Still unreadable, it throws with FHeld left set, so every later Save tries the file again
    // before writing.
    if (FHeld) {
        QJsonObject doc;
        const JsonFile::TRead read = JsonFile::Load(fileName, doc);
        if (read.outcome == JsonFile::TOutcome::Unreadable)
            throw ELektoError(QStringLiteral("无法打开阅读位置文件“%1”：%2\n为免覆盖其中各书的阅读位置，暂不保存；能打开时再合并保存。")
                                  .arg(QDir::toNativeSeparators(fileName), read.why));
        FHeld = false;
        Merge(doc);
    }
    QJsonObject places;
    for (auto it = FPlaces.cbegin(); it != FPlaces.cend(); ++it)
        places.insert(it.key(), QJsonObject{{QStringLiteral("page"), it->page},
                                            {QStringLiteral("ratio"), it->ratio},
                                            {QStringLiteral("time"), double(it->time)}});
    // Times go out as doubles, JSON's only number type; millisecond times stay exact below 2^53.
    JsonFile::Write(fileName, QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("places"), places}});
}

bool TReadingPlaces::Remember(const QString &book, const QString &page, double ratio, qint64 time)
{
    if (book.isEmpty() || page.isEmpty() || !std::isfinite(ratio))
        return false;
    // NaN and infinities were turned away above, since clamp does not tame them.
    ratio = std::clamp(ratio, 0.0, 1.0);
    const auto known = FPlaces.find(book);
    if (known == FPlaces.end()) {
        // After the clamp this also covers negative ratios: Remember(b, p, -0.3, t) for an unknown
        // book stores nothing and answers false.
        if (ratio <= 0)
            return false; // the top of a page is where it opens anyway
        FPlaces.insert(book, TPlace{page, ratio, time});
        FChanged = true;
        Trim();
        return true;
    }
    // The time alone is no change worth a write: it goes with the next one.
    const bool moved = known->page != page || qAbs(known->ratio - ratio) > 1e-4;
    *known = TPlace{page, ratio, time};
    FChanged = FChanged || moved;
    return moved;
}

void TReadingPlaces::Trim()
{
    if (FPlaces.size() <= kMaxBooks)
        return;
    // The longest unread go; one pass however many a file brought in.
    std::vector<std::pair<qint64, QString>> byTime;
    byTime.reserve(size_t(FPlaces.size()));
    for (auto it = FPlaces.cbegin(); it != FPlaces.cend(); ++it)
        byTime.emplace_back(it->time, it.key());
    // cut stands kMaxBooks from the end: with 5003 places nth_element puts the 3 with the smallest
    // times before it, in no set order, and those are removed; equal times are ordered by key.
    const auto cut = byTime.begin() + (qsizetype(byTime.size()) - kMaxBooks);
    std::nth_element(byTime.begin(), cut, byTime.end());
    for (auto it = byTime.begin(); it != cut; ++it)
        FPlaces.remove(it->second);
}

std::optional<TReadingPlaces::TPlace> TReadingPlaces::Find(const QString &book) const
{
    const auto it = FPlaces.constFind(book);
    if (it == FPlaces.constEnd())
        return std::nullopt;
    // The caller gets a copy; later changes to the store do not reach it.
    return *it;
}
