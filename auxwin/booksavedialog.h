#pragma once

#include "bookfile.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// What the reader is offered when saving a whole book, and what is chosen.
struct TBookSaveOffer {
    QString title, author;
    int chapters = 0;
    // The chapter the reader is on, counted from 0; -1 when the page shown
    // is none of the book's chapters.
    int current = -1;
    QString currentTitle;
    QString path; // proposed
    BookFile::TFormat format = BookFile::TFormat::Txt;
    BookFile::TTextEncoding encoding = BookFile::TTextEncoding::Utf8Bom;
};
struct TBookSaveChoice {
    int first = 0, last = 0; // chapters, counted from 0, both in
    QString path;
    BookFile::TFormat format = BookFile::TFormat::Txt;
    BookFile::TTextEncoding encoding = BookFile::TTextEncoding::Utf8Bom;
};

// "保存全本": the range, the format and the file. The path's field has the
// keyboard; Enter saves. A suffix typed (.txt, .epub) picks the format, and
// a format picked puts its suffix on the path.
class TBookSaveDialog : public QDialog
{
    Q_OBJECT

public:
    TBookSaveDialog(const TBookSaveOffer &offer, QWidget *parent);
    TBookSaveChoice Choice() const;

    // The dialog run for the window; tests answer in its place.
    static std::function<std::optional<TBookSaveChoice>(QWidget *parent, const TBookSaveOffer &offer)> ask;

    QLineEdit *EdPath;
    QComboBox *CbFormat, *CbEncoding;
    QSpinBox *SpFrom, *SpTo;
    QButtonGroup *Range;
    enum { kAll, kFromCurrent, kSpan };

private:
    void pathEdited(const QString &text);
    void formatPicked(int index);
    void browse();

    TBookSaveOffer FOffer;
};
