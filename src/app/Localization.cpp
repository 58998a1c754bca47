/*
 * Gives Qt's own texts a Japanese translation and the application a Japanese font, where the
 * system has them installed.
 */
#include "app/Localization.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

bool InstallQtJapaneseTranslations(QTranslator& translator) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator.load(QStringLiteral("qtbase_ja"), folder)) {
        return false;
    }
    // The application does not take ownership, so translator must live as long as its texts are
    // wanted.
    return QCoreApplication::installTranslator(&translator);
}

void PreferIpaGothicFont() {
    // The family is listed under its Latin or its Japanese name depending on the locale.
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : {QStringLiteral("IPAGothic"), QString::fromUtf8("IPAゴシック")}) {
        if (installed.contains(family)) {
            QFont font = QApplication::font();
            // Only the family of the current font is replaced, which keeps its size.
            font.setFamilies({family});
            QApplication::setFont(font);
            return;
        }
    }
}
