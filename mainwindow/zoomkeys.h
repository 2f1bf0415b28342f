#pragma once

#include <QtCore/QObject>

// The zoom keys (Ctrl with +, - and 0) and Ctrl with the wheel over the page:
// each is a step of the zoom box's own steps, in or out from the zoom in
// force, or back to 100 %.
// Owns: nothing but the rule of the steps.
// Needs: the zoom in force, read when a step is asked; the zoom itself is
// the window's to set.
class TZoomKeys : public QObject
{
    Q_OBJECT

public:
    TZoomKeys(const int &zoomPercent, QObject *parent = nullptr);

    // In (> 0), out (< 0), or back to 100 % (0).
    void Step(int direction);

signals:
    void zoomWanted(int percent);

private:
    const int &FZoom;
};
