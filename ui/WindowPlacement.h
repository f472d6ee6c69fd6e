// WindowPlacement: where the main window opens and what it leaves for the
// next run.
//
// The first window gets room for pictures of a useful width, never more
// than the screen has room for at its scale (the pictures and boxes shrink
// to fit), centred on the screen; a window placed by the user before comes
// back where it was left, when that still fits the screen. Closing
// remembers the place (UserSettings). UI thread only.
#pragma once

class QMainWindow;

// Sizes and places window before it is first shown.
void PlaceFirstWindow(QMainWindow& window);
// Remembers window's place for the next run.
void RememberWindowPlace(const QMainWindow& window);
