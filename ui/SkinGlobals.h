#pragma once
// Process-wide state of the skinned windows, all on the UI thread.

#include <cstdint>

class CMyBrush;

// The application's skin object, through which every skinned surface is drawn; set
// before the main window is built, null before (drawing through it is then skipped).
extern CMyBrush* g_pBrush;
// The template id a skinned dialog built without one of its own uses: 102 at load, the
// main window's (129) from the application's start-up on.
extern int32_t g_nSkinDialogTemplate;
// Skinned dialogs counted as shown (each once, from its first show to its OK or Cancel).
extern int32_t g_nShownSkinDialogs;
