/*
 * Builds and runs the dialog that turns a TBookSaveOffer into a TBookSaveChoice: a chapter range,
 * a format, a text encoding and a path. The constructor lays out three exclusive range buttons
 * with two spin boxes, a format and an encoding box, and a path field. pathEdited and formatPicked
 * keep the format box and the path's suffix in step, with the encoding box enabled only for TXT.
 * Choice reads the widgets after an accept and turns the path and the range into what the saver
 * gets. ask runs the dialog modally and gives nothing when it is cancelled.
 */
#include "booksavedialog.h"

#include "dialogs.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

// Choice is read while the dialog still exists, before it is destroyed at the end of the lambda; a
// reject or a closed window gives nullopt.
std::function<std::optional<TBookSaveChoice>(QWidget *, const TBookSaveOffer &)> TBookSaveDialog::ask =
    [](QWidget *parent, const TBookSaveOffer &offer) -> std::optional<TBookSaveChoice> {
    TBookSaveDialog dialog(offer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choice();
};

namespace {

QString suffixOf(BookFile::TFormat format)
{
    // Any format other than EPUB gets ".txt".
    return format == BookFile::TFormat::Epub ? QStringLiteral(".epub") : QStringLiteral(".txt");
}

} // namespace

TBookSaveDialog::TBookSaveDialog(const TBookSaveOffer &offer, QWidget *parent) : QDialog(parent), FOffer(offer)
{
    setWindowTitle(QStringLiteral("保存全本"));
    auto *layout = new QVBoxLayout(this);

    QString about = QStringLiteral("《%1》").arg(offer.title);
    if (!offer.author.isEmpty())
        about += QStringLiteral("　作者：") + offer.author;
    about += QStringLiteral("　共 %1 章").arg(offer.chapters);
    auto *info = new QLabel(about, this);
    // The title and author come from the page, so they are shown as plain text and never read as
    // rich text.
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    layout->addWidget(info);

    Range = new QButtonGroup(this);
    auto *all = new QRadioButton(QStringLiteral("全部章节"), this);
    QString fromText = QStringLiteral("从当前章起");
    // The number shown counts from 1: current 4 shows "第 5 章", with the title cut to 30
    // characters.
    if (offer.current >= 0)
        fromText += QStringLiteral("（第 %1 章 %2）").arg(offer.current + 1).arg(offer.currentTitle.left(30));
    auto *fromCurrent = new QRadioButton(fromText, this);
    // With no current chapter this button cannot be checked, and Choice still clamps current to at
    // least 0.
    fromCurrent->setEnabled(offer.current >= 0);
    auto *span = new QRadioButton(QStringLiteral("第"), this);
    Range->addButton(all, kAll);
    Range->addButton(fromCurrent, kFromCurrent);
    Range->addButton(span, kSpan);
    all->setChecked(true);
    // At least 1, so the spin boxes keep the range 1..1 even for an offer with no chapters.
    const int most = std::max(1, offer.chapters);
    SpFrom = new QSpinBox(this);
    SpTo = new QSpinBox(this);
    SpFrom->setRange(1, most);
    SpTo->setRange(1, most);
    SpFrom->setValue(offer.current >= 0 ? offer.current + 1 : 1);
    SpTo->setValue(most);
    auto *spanRow = new QHBoxLayout;
    spanRow->addWidget(span);
    spanRow->addWidget(SpFrom);
    spanRow->addWidget(new QLabel(QStringLiteral("章至第"), this));
    spanRow->addWidget(SpTo);
    spanRow->addWidget(new QLabel(QStringLiteral("章"), this));
    spanRow->addStretch();
    // Touching a number means that range.
    auto pickSpan = [span] { span->setChecked(true); };
    // Connected after the initial setValue calls, so the starting values leave "all" checked.
    connect(SpFrom, &QSpinBox::valueChanged, this, pickSpan);
    connect(SpTo, &QSpinBox::valueChanged, this, pickSpan);
    layout->addWidget(all);
    layout->addWidget(fromCurrent);
    layout->addLayout(spanRow);

    auto *form = new QFormLayout;
    CbFormat = new QComboBox(this);
    CbFormat->addItem(QStringLiteral("TXT 文本"));
    CbFormat->addItem(QStringLiteral("EPUB 电子书"));
    // Index 1 means EPUB and 0 means TXT here and in pathEdited, formatPicked and Choice.
    CbFormat->setCurrentIndex(offer.format == BookFile::TFormat::Epub ? 1 : 0);
    CbEncoding = new QComboBox(this);
    CbEncoding->addItem(QStringLiteral("UTF-8（手机、电脑通用）"));
    CbEncoding->addItem(QStringLiteral("GBK（旧式阅读器）"));
    CbEncoding->setCurrentIndex(offer.encoding == BookFile::TTextEncoding::Gbk ? 1 : 0);
    CbEncoding->setEnabled(offer.format == BookFile::TFormat::Txt);
    form->addRow(QStringLiteral("格式："), CbFormat);
    form->addRow(QStringLiteral("文本编码："), CbEncoding);
    EdPath = new QLineEdit(offer.path, this);
    EdPath->setMinimumWidth(360);
    auto *browseButton = new QPushButton(QStringLiteral("浏览…"), this);
    // Without this, Enter in the path field could press Browse instead of the default Save.
    browseButton->setAutoDefault(false);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(EdPath, 1);
    pathRow->addWidget(browseButton);
    form->addRow(QStringLiteral("保存到："), pathRow);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    layout->addWidget(buttons);

    // An empty or blank path keeps the dialog open without a word.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!EdPath->text().trimmed().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // textEdited fires only on typing, not on setText, so formatPicked's own setText does not come
    // back here; browse calls pathEdited itself for the same reason.
    connect(EdPath, &QLineEdit::textEdited, this, &TBookSaveDialog::pathEdited);
    // activated fires only on a pick by the user, not on pathEdited's setCurrentIndex, so the two
    // handlers never call each other.
    connect(CbFormat, &QComboBox::activated, this, &TBookSaveDialog::formatPicked);
    connect(browseButton, &QPushButton::clicked, this, &TBookSaveDialog::browse);

    EdPath->setFocus(Qt::OtherFocusReason);
    // The name stays in view and is ready to be typed over; the suffix is kept.
    const qsizetype dot = offer.path.lastIndexOf(u'.');
    const qsizetype slash = offer.path.lastIndexOf(u'/');
    if (dot > slash)
        EdPath->setSelection(int(slash + 1), int(dot - slash - 1));
}

void TBookSaveDialog::pathEdited(const QString &text)
{
    // The format the box shows is passed as the fallback when the text alone does not settle it.
    const auto format = BookFile::FormatOf(text, CbFormat->currentIndex() == 1 ? BookFile::TFormat::Epub
                                                                              : BookFile::TFormat::Txt);
    CbFormat->setCurrentIndex(format == BookFile::TFormat::Epub ? 1 : 0);
    CbEncoding->setEnabled(format == BookFile::TFormat::Txt);
}

void TBookSaveDialog::formatPicked(int index)
{
    const BookFile::TFormat format = index == 1 ? BookFile::TFormat::Epub : BookFile::TFormat::Txt;
    CbEncoding->setEnabled(format == BookFile::TFormat::Txt);
    QString path = EdPath->text();
    const QFileInfo info(path);
    // Only a txt or epub suffix, in any case, is replaced: "书.TXT" picked as EPUB becomes
    // "书.epub", while "a.b" becomes "a.b.epub".
    const QString suffix = info.suffix().toLower();
    if (suffix == u"txt" || suffix == u"epub")
        path.chop(suffix.size() + 1);
    EdPath->setText(path + suffixOf(format));
}

void TBookSaveDialog::browse()
{
    if (const auto chosen = Dialogs::saveFileName(QStringLiteral("保存全本"), EdPath->text())) {
        EdPath->setText(*chosen);
        // setText does not emit textEdited, so the format and encoding boxes are brought in line
        // here.
        pathEdited(*chosen);
    }
}

TBookSaveChoice TBookSaveDialog::Choice() const
{
    TBookSaveChoice c;
    c.path = EdPath->text().trimmed();
    c.format = BookFile::FormatOf(c.path, CbFormat->currentIndex() == 1 ? BookFile::TFormat::Epub
                                                                        : BookFile::TFormat::Txt);
    // A name typed without a suffix gets the format's; a name without a
    // folder goes where the file was proposed.
    if (QFileInfo(c.path).suffix().isEmpty())
        c.path += suffixOf(c.format);
    // Example: "书" with EPUB becomes "书.epub" in the proposed file's folder; "~/x.txt" goes under
    // the home folder; a name like "~x" is left as typed.
    if (QFileInfo(c.path).isRelative() && !c.path.startsWith(u'~'))
        c.path = QFileInfo(FOffer.path).dir().filePath(c.path);
    else if (c.path.startsWith(QStringLiteral("~/")))
        c.path = QDir::home().filePath(c.path.mid(2));
    c.encoding = CbEncoding->currentIndex() == 1 ? BookFile::TTextEncoding::Gbk : BookFile::TTextEncoding::Utf8Bom;
    // Clamped at 0, so a book with no chapters gives the range 0..0.
    const int last = std::max(0, FOffer.chapters - 1);
    switch (Range->checkedId()) {
    case kFromCurrent:
        c.first = std::max(0, FOffer.current);
        c.last = last;
        break;
    case kSpan:
        // The smaller number is taken as the start, so "from 8 to 3" gives first 2 and last 7.
        c.first = std::min(SpFrom->value(), SpTo->value()) - 1;
        c.last = std::max(SpFrom->value(), SpTo->value()) - 1;
        break;
    // Covers kAll and the case with no button checked.
    default:
        c.first = 0;
        c.last = last;
    }
    return c;
}
