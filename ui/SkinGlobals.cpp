/*
 * Sets the values the skinned windows' shared state has at load.
 */
#include "ui/SkinGlobals.h"

CMyBrush* g_pBrush = nullptr;
int32_t g_nSkinDialogTemplate = 102;
int32_t g_nShownSkinDialogs = 0;
