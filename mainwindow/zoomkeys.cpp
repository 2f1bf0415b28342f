/*
 * Turns a zoom key's direction into a wanted percent; the window sets it.
 */
#include "zoomkeys.h"

#include "wbzoom.h"

TZoomKeys::TZoomKeys(const int &zoomPercent, QObject *parent) : QObject(parent), FZoom(zoomPercent) {}

void TZoomKeys::Step(int direction)
{
    // Reads the zoom in force now, through the held reference; 0 means 100 %.
    emit zoomWanted(direction == 0 ? 100 : ZoomStep(FZoom, direction));
}
