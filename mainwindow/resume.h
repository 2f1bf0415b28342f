#pragma once

#include "readingplaces.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class QWidget;
class TBrowserView;
struct THtmlDocument2;

// Coming back as it was left: the place inside each book's last page, and
// the window's bounds.
//
// Owns the places ("LektoPlaces.json") and the book's last page asked for
// from the start page, whose place comes back when it has loaded.
// Needs the main view (its page and where it is scrolled to), the window
// (its bounds, and to show it), the two side files ("Lekto.ini" for the
// bounds), and the contents page each book's chapters name, which is no
// place to remember.
// Says through saveWanted() that a place changed and the history wants saving.
class TResume : public QObject
{
    Q_OBJECT

public:
    // contentsOf: the contents page a page's chapters named, if any.
    TResume(TBrowserView &view, QWidget &window, const QString &settingsFile, const QString &placesFile,
            std::function<QUrl(const QString &page)> contentsOf, QObject *parent);

    TReadingPlaces FPlaces;
    void RememberPlace(const THtmlDocument2 &doc, double ratio);
    // fullScreen: the window is in full-screen reading, which is not kept:
    // windowedBounds and windowedMaximized say it as it was before.
    void SaveWindowPlacement(bool fullScreen, const QRect &windowedBounds, bool windowedMaximized);
    // Shows the window as it was left (maximized the first time).
    void ShowWithSavedPlacement();
    void LoadReadingPlaces();
    // Written with the history.
    void SaveReadingPlaces();
    // A navigation begins: to a book's last page opened from the start page
    // (address), whose place comes back when it has loaded; or elsewhere
    // (empty).
    void SetResumeAddress(const QString &address) { FResumeAddress = address; }
    // The main view's page has loaded: the place asked for comes back.
    void ResumePlaceIfAsked();

signals:
    void saveWanted();

private:
    TBrowserView &FView;
    QWidget &FWindow;
    const QString FSettingsFile, FPlacesFile;
    const std::function<QUrl(const QString &page)> FContentsOf;
    QString FResumeAddress; // a book's last page, opened from the start page
};

// Where the window goes when it comes back: on the screen it was left on,
// or the primary screen when that one is gone, and always within the
// screen's free area, so a window is never restored out of sight.
struct TScreenArea {
    QString name;
    QRect available;
};

// saved: the window's bounds as left; screens: the screens now, the
// primary first. Returns the bounds to use, and in screenName the screen.
QRect PlaceOnScreens(const QRect &saved, const QString &savedScreen, const QList<TScreenArea> &screens);
