#pragma once

// The chapters of books the reader saved to a file, kept beside the history
// so that a second save of the same book (the other format, or after new
// chapters), or a save cut short and started again, asks the site only for
// what is not kept yet. Plain QtCore; every call opens its own files, so
// calls may come from any thread (the file writer reads while the window's
// thread keeps new chapters).
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class TBookStore
{
public:
    // The folder beside the history.
    static constexpr const char *kFolderName = "LektoBooks";
    static constexpr qint64 kDefaultLimit = 512LL * 1024 * 1024;

    struct TChapter {
        QString title;
        QStringList paragraphs;
    };

    // folder is made when the first chapter is kept.
    explicit TBookStore(const QString &folder, qint64 limitBytes = kDefaultLimit);

    // book: the history's key of the book; chapter: the chapter's address
    // (any spelling of the same page finds the same chapter). A chapter kept
    // damaged is none, and is fetched again.
    std::optional<TChapter> Chapter(const QString &book, const QString &chapter) const;
    bool Has(const QString &book, const QString &chapter) const;
    // Written whole or not at all (a crash leaves the old copy or none).
    bool Keep(const QString &book, const QString &chapter, const TChapter &text, QString *error = nullptr);

    // Everything kept, in bytes.
    qint64 Size() const;
    // Brings the store within its limit, the books used longest ago first;
    // never the book named (the one being saved).
    void Trim(const QString &keepBook = QString());
    bool Clear(QString *error = nullptr);
    QString Folder() const { return FFolder; }

private:
    QString FFolder;
    qint64 FLimit;
};
