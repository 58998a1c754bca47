#pragma once

class QDialog;
class QFileDialog;
class QWidget;

// A dialog of a fixed size: its layout decides the size, the user cannot resize it, its title bar
// has no minimise or maximise button, and it is wide enough for its whole title. Call once the
// dialog holds all its controls, and before it is shown (new window flags would hide it) unless
// ShowCloseButtonOnly was called before.
void MakeFixedSizeDialog(QDialog& dialog);

// A title bar with the close button only (message boxes size themselves).
void ShowCloseButtonOnly(QWidget& dialog);

// The program's own file dialogs open large enough for their columns.
void SizeFileDialog(QFileDialog& dialog);

// A top-level window placed wholly on the available part of its screen (or its parent's), shrunk
// to it when larger; centred over the parent when it has one.
void PlaceOnScreen(QWidget& window, QWidget* parent);
