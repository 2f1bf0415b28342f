#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QLineEdit;
class QWidget;
class TBrowserView;

// The page takes the keyboard when it has loaded, however it was opened (a
// link of the start page, 粘贴打开, F1, a button), so that ← and → turn its
// chapters at once; a page of another site comes with a widget of its own
// for the keys, which nobody has given the focus yet. The reader who went to
// the address box while the page loaded, or is in a bar of the window's own,
// keeps the keyboard there.
// Owns: how often the address box has gained the focus, and how often it had
// when the last load was asked for.
// Needs: the main view, the address box and the window whose focus it reads.
class TPageFocus : public QObject
{
    Q_OBJECT

public:
    TPageFocus(TBrowserView &view, QLineEdit &address, QWidget &window, QObject *parent = nullptr);

    // A bar whose controls keep the keyboard they have when a page loads.
    void KeepIn(QWidget *bar) { FBar = bar; }
    // A load begins that is not a redirect of the one before.
    void LoadAsked();
    // The page has loaded: it gets the keyboard unless the reader is elsewhere.
    void PageLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TBrowserView &FView;
    QLineEdit &FAddress;
    QWidget &FWindow;
    QPointer<QWidget> FBar;
    quint64 FAddressFocusSerial = 0;
    quint64 FAddressFocusAtLoad = 0;
};
