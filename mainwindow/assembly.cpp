// Where the window is put together: every feature beyond the window's own
// duties is created here, given what it needs, and connected to the window
// and to the other features. Reading this file tells which features there
// are and how they meet.
#include "lekto.h"

void TFLekto::AssembleFeatures()
{
    // ---- resuming a book and the window's placement

    // ---- new-chapter counts

    // ---- the reading view and its settings

    // ---- chapter keys and fetching ahead

    // ---- downloads, printing, and where files went

    // ---- find in page

    // ---- zoom keys

    // ---- full-screen aids

    // ---- the hint line's own words
}
