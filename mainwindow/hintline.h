#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

class QPushButton;
class QTimer;
class TBevelPanel;
class TBrowserView;

// What rests in the hint line when nothing else speaks there: a running
// download's progress, or the word on the file saved last.
class THintLineRest
{
public:
    // Says it in the line.
    virtual void SayAtRest() = 0;
    // True while it holds the line (a download runs): a site's silence is
    // not said over it.
    virtual bool HoldsLine() const = 0;

protected:
    ~THintLineRest() = default;
};

// The hint line's own words, beyond what the window says there: a passing
// word that keeps its moment, the link under the pointer, an address no
// system browser took (offered for copying, 复制网址), and a site that takes
// the connection and sends nothing (with 重试). Once the line is free again,
// what rests there comes back.
//
// Owns: the passing word and its timer, the link under the pointer, the
// address not yet copied and its button, the 重试 button.
// Needs: the main view (the site that does not answer, asked again), the
// hint line (what it says, and its layout for the buttons, which the
// downloads' part lays out first), and what rests in the line.
// Says what the line should show through hint(); a word the hidden line
// cannot show in full-screen reading goes out through fullScreenNote().
class THintLine : public QObject
{
    Q_OBJECT

public:
    THintLine(TBrowserView &view, TBevelPanel &line, THintLineRest &rest, QObject *parent);

    // An address no system browser took, offered for copying in the hint line.
    QPushButton *BtnCopyAddress = nullptr;

    // What the hint line says when the page's status text changes: the link
    // under the pointer, or, once it goes, what waits to be said.
    void StatusTextChange(const QString &text);
    // No system browser took url: the line says so and offers it for copying.
    void AddressNotOpened(const QString &url);
    void ForgetUncopiedAddress();
    // A link of the page being left is no word on the next one.
    void ForgetHoverHint();

public slots:
    // Says something in the hint line for a moment; then the line goes
    // back to what it said of running downloads, if anything.
    void ShowPassingHint(const QString &text);

signals:
    void hint(const QString &text);
    // In full-screen reading the hint line is hidden: the note over the
    // page says this instead.
    void fullScreenNote(const QString &text);

private:
    // The pointer has left a link, or a word has had its time.
    void LineFreed();

    TBrowserView &FView;
    TBevelPanel &FLine;
    THintLineRest &FRest;
    QTimer *FPassingHintTimer;
    QString FPassingHint;
    QString FHoverHint; // the link under the pointer, as the hint line shows it
    QString FUncopiedAddress;
};
