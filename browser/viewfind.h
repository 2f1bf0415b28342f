#pragma once

#include <QtCore/QObject>

class QWebEnginePage;
class TBrowserView;

// Finding text in the page a view shows.
// Owns: which search is the latest, whose answer alone counts.
// Needs: its view (is it running, does it show our own document) and its page.
class TViewFind : public QObject
{
    Q_OBJECT

public:
    TViewFind(TBrowserView &view, QWebEnginePage *page);

    // Each search goes on from the match selected now; found answers it.
    void FindText(const QString &text, bool backward);
    // Ends the search: the matches are no longer marked, the last one stays selected.
    void StopFinding();

signals:
    // The latest search's answer only: the match selected then (counted
    // from 1, 0 for none) and the number of matches.
    void found(int active, int count);

private:
    friend class TBrowserView;
    // The view ends: no answer on its way counts any more.
    void forget() { ++FSerial; }

    TBrowserView &FView;
    QWebEnginePage *FPage;
    quint64 FSerial = 0;
};
