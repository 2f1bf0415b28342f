#pragma once

#include "downloads.h"
#include "hintline.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QFontMetrics;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;
class TBevelPanel;
class TBrowserView;

// Files a page hands over: where to save them, and their progress in the
// hint line, with a button there to cancel; in full-screen reading, where
// the hint line is hidden, in a small note over the page. After a file is
// saved (a download, a page printed to PDF) the line, and the note in
// full-screen reading, say in which folder, and a button opens it.
//
// Owns: the main view's downloads; the hint line's layout and its buttons
// 打开文件夹 and 取消; the note over the page; the folder saved into last, and
// the line's word on the file saved last.
// Needs: the main view, the hint line (its room and font, what it says), the
// page area the note floats in, whether full-screen reading is on, and
// whether a page is being printed (closing waits for it).
// Says what the line should show through hint(); fileOffered() comes before
// the reader is asked where to save.
class TDownloadsUi : public QObject, public THintLineRest
{
    Q_OBJECT

public:
    TDownloadsUi(TBrowserView &view, TBevelPanel &hintLine, QWidget &pageArea, std::function<bool()> fullScreen,
                 std::function<bool()> printing, QObject *parent);
    ~TDownloadsUi() override;

    QPointer<TDownloads> FDownloads;
    QPushButton *BtnCancelDownload = nullptr; // in the hint line while a download runs
    // In full-screen reading the hint line is hidden: a download speaks
    // through a small note over the bottom right of the page instead.
    QFrame *FDownloadNote = nullptr;
    QLabel *LblDownloadNote = nullptr;
    QPushButton *BtnCancelDownloadNote = nullptr;
    QPushButton *BtnOpenFolder = nullptr, *BtnOpenFolderNote = nullptr;

    void BtnOpenFolderClick();
    void ForgetSavedFile();
    std::optional<TDownloadTarget> DownloadAskTarget(const QString &proposedName);
    void DownloadChange(const TDownloadState &state);
    void BtnCancelDownloadClick();
    // Whether the reader, asked when downloads would be given up, lets the
    // window close.
    bool MayClose();
    // Gives up what has not arrived, its part files removed; the window's
    // end calls it while the engine still runs.
    void Shutdown();
    void FullScreenEntered();
    void FullScreenLeft();
    // The hint line says something else: the folder's button goes with the
    // word on the file saved.
    void HintChanged();

    void SayAtRest() override;
    bool HoldsLine() const override;

public slots:
    void SaySaved(const QString &said, const QString &path);
    void OfferFolder(const QString &line, const QString &folder);
    // Said over the page in full-screen reading, where the hint line is hidden.
    void ShowNoteInFullScreen(const QString &text);

signals:
    void hint(const QString &text);
    // A file is offered: the navigation that brought it ends in no page.
    void fileOffered();

private:
    QString DownloadHint(const QFontMetrics &fm, int width) const;
    void ShowDownloadNote(const QString &text, bool running, bool withFolder = false, bool windowedToo = false);
    // The file saved, "(位于 folder)" after it, the folder cut to fit room.
    static QString SavedIn(const QFontMetrics &fm, const QString &said, const QString &folder, int room);
    void placeDownloadNote();

    TBrowserView &FView;
    TBevelPanel &FLine;
    std::function<bool()> FFullScreen, FPrinting;
    QString FDownloadFolder; // where the reader saved last, for the next proposal
    QString FSavedLine, FSavedFolder; // the hint line's word on the last file saved, and its folder
    QTimer *FDownloadNoteTimer = nullptr; // hides the note a while after the end
    // The note is a line over the page, not a panel: a long name gives way.
    static constexpr int kDownloadNoteTextWidth = 420;
    static constexpr int kDownloadNoteMs = 6000; // how long the note says a download ended
};
