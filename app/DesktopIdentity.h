#pragma once
// How the desktop knows the launcher's windows: the class that ties them to the desktop
// entry (its StartupWMClass), and the icon, the skin's vault emblem, as the entry's
// icon shows it.

// The WM_CLASS of every window made from now on: instance "orvix", class "Orvix". Call
// once the display is open.
void SetDesktopClass();

// The skin's icon for every window made from now on; false when the skin has none.
// Call once the skin's bitmaps are served.
bool SetWindowIconFromSkin();
