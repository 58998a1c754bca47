#pragma once

class QTranslator;

// Loads Qt's own Japanese translations into translator and installs it in the application, so
// that standard dialogs and buttons speak Japanese. Fails when the translations are not installed.
[[nodiscard]] bool InstallQtJapaneseTranslations(QTranslator& translator);

// Makes IPA Gothic the application font when it is installed, keeping the point size; otherwise
// the font stays the platform's choice.
void PreferIpaGothicFont();
