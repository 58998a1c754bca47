/*
 * Checks that Qt's standard buttons turn Japanese once the translator is installed, and that the
 * preferred font takes hold at an unchanged point size. Both tests act on the application object
 * shared by all test classes, so neither may leave its change behind.
 */
#include "GuiTests.h"

#include "app/Localization.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

class LocalizationTest : public QObject {
    Q_OBJECT

private slots:
    void standardButtonsSpeakJapanese() {
        QTranslator translator;
        QVERIFY(InstallQtJapaneseTranslations(translator));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QVERIFY(box.button(QDialogButtonBox::Cancel)->text().contains(QString::fromUtf8("キャンセル")));
    }

    void ipaGothicBecomesTheApplicationFont() {
        const QStringList families = QFontDatabase::families();
        if (!families.contains(QStringLiteral("IPAGothic")) &&
            !families.contains(QString::fromUtf8("IPAゴシック"))) {
            QSKIP("IPA Gothic is not installed");
        }
        const QFont before = QApplication::font();
        PreferIpaGothicFont();
        const QFont after = QApplication::font();
        // Restored before the checks, because a failing check returns at once and would leave the
        // font set for later tests.
        QApplication::setFont(before);

        // QFontInfo names the family actually matched, QFont only the one requested.
        const QString resolved = QFontInfo(after).family();
        QVERIFY2(resolved == QStringLiteral("IPAGothic") || resolved == QString::fromUtf8("IPAゴシック"),
                 qPrintable(resolved));
        QCOMPARE(after.pointSizeF(), before.pointSizeF());
    }
};

int RunLocalizationTests(int argc, char** argv) {
    LocalizationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LocalizationTest.moc"
