#include "GuiTests.h"

#include "app/MainFrame.h"
#include "app/MenuBuilder.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <iterator>

namespace {

const char* const kMenuTitles[] = {"ﾌｧｲﾙ(&F)", "表示(&V)", "ﾍﾙﾌﾟ(&H)"};

// The menu shown while no document is open, item by item; ids are written out as numbers so that a
// wrong constant is caught too.
struct ExpectedItem {
    int menu;
    int commandId; // 0: a separator
    const char* text;
    const char* shortcut; // portable key text, empty for none
    bool enabled;
    bool checkable;
};

const ExpectedItem kExpectedItems[] = {
    {0, 57601, "開く(&O)...\tCtrl+O", "Ctrl+O", false, false},
    {0, 32795, "連続再生(&A)...", "", false, false},
    {0, 32796, "連続再生の終了(&R)\tEND", "End", false, false},
    {0, 57616, "最近使ったﾌｧｲﾙ", "", false, false},
    {0, 0, "", "", false, false},
    {0, 57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", "", true, false},
    {1, 59392, "ﾂｰﾙ ﾊﾞｰ(&T)", "", true, true},
    {1, 59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", "", true, true},
    {2, 57670, "目次(&C)", "", false, false},
    {2, 57664, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", "", false, false},
};

enum class Bar { Tool, Status };

QWidget* BarOf(CMainFrame& frame, Bar bar) {
    return bar == Bar::Tool ? static_cast<QWidget*>(frame.MainToolBar()) : frame.statusBar();
}

QMenu* MenuAt(const CMainFrame& frame, int index) {
    const QList<QAction*> tops = frame.menuBar()->actions();
    return index < tops.size() ? tops[index]->menu() : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Bar)

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void menuBarHoldsExactlyTheThreeMenus() {
        CMainFrame frame;
        QCOMPARE(frame.windowTitle(), QStringLiteral("Tarvo"));
        const QList<QAction*> tops = frame.menuBar()->actions();
        QCOMPARE(tops.size(), qsizetype(std::size(kMenuTitles)));
        for (qsizetype i = 0; i < tops.size(); ++i) {
            QVERIFY(tops[i]->menu() != nullptr);
            QCOMPARE(tops[i]->text(), QString::fromUtf8(kMenuTitles[i]));
            const auto expectedCount =
                std::count_if(std::begin(kExpectedItems), std::end(kExpectedItems),
                              [i](const ExpectedItem& item) { return item.menu == i; });
            QCOMPARE(tops[i]->menu()->actions().size(), qsizetype(expectedCount));
        }
    }

    void menuItems_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("commandId");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checkable");
        int position = 0;
        int menu = 0;
        for (const ExpectedItem& item : kExpectedItems) {
            if (item.menu != menu) {
                menu = item.menu;
                position = 0;
            }
            QTest::addRow("menu %d item %d (%d)", item.menu, position, item.commandId)
                << item.menu << position << item.commandId << QString::fromUtf8(item.text)
                << QString::fromUtf8(item.shortcut) << item.enabled << item.checkable;
            ++position;
        }
    }

    void menuItems() {
        QFETCH(int, menu);
        QFETCH(int, position);
        QFETCH(int, commandId);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(bool, enabled);
        QFETCH(bool, checkable);

        CMainFrame frame;
        QMenu* popup = MenuAt(frame, menu);
        QVERIFY(popup != nullptr);
        const QList<QAction*> items = popup->actions();
        QVERIFY(position < items.size());
        QAction* action = items[position];
        if (commandId == 0) {
            QVERIFY(action->isSeparator());
            return;
        }
        QVERIFY(!action->isSeparator());
        QCOMPARE(action->data().toInt(), commandId);
        QCOMPARE(action->text(), text);
        QCOMPARE(action->shortcut(), QKeySequence(shortcut, QKeySequence::PortableText));
        QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(action->isCheckable(), checkable);
        if (checkable) {
            QVERIFY(action->isChecked());
        }
        QCOMPARE(MenuBuilder::FindCommand(*frame.menuBar(), commandId), action);
    }

    // Exit ends the event loop, as closing the last window does.
    void exitEndsTheEventLoop() {
        CMainFrame frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QAction* exit = MenuBuilder::FindCommand(*frame.menuBar(), 57665);
        QVERIFY(exit != nullptr);

        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(2);
        });
        guard.start(5000);
        QTimer::singleShot(0, exit, &QAction::trigger);
        const int status = QApplication::exec();

        QVERIFY(!timedOut);
        QCOMPARE(status, 0);
        QVERIFY(!frame.isVisible());
    }

    void barToggles_data() {
        QTest::addColumn<int>("commandId");
        QTest::addColumn<Bar>("bar");
        QTest::newRow("toolbar") << 59392 << Bar::Tool;
        QTest::newRow("status bar") << 59393 << Bar::Status;
    }

    void barToggles() {
        QFETCH(int, commandId);
        QFETCH(Bar, bar);

        CMainFrame frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QWidget* widget = BarOf(frame, bar);
        QAction* toggle = MenuBuilder::FindCommand(*frame.menuBar(), commandId);
        QVERIFY(toggle != nullptr);
        QVERIFY(widget->isVisible());
        QVERIFY(toggle->isChecked());

        toggle->trigger();
        QVERIFY(!widget->isVisible());
        QVERIFY(!toggle->isChecked());

        toggle->trigger();
        QVERIFY(widget->isVisible());
        QVERIFY(toggle->isChecked());

        // Hidden by other means: the check mark follows by the time the menu opens.
        widget->hide();
        QMenu* view = MenuAt(frame, 1);
        QVERIFY(view != nullptr);
        view->popup(frame.mapToGlobal(QPoint(0, 0)));
        QVERIFY(!toggle->isChecked());
        view->hide();
    }

    void toolBarToggleHidesAndShowsEveryToolBar() {
        CMainFrame frame;
        QToolBar* second = frame.addToolBar(QStringLiteral("second"));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QAction* toggle = MenuBuilder::FindCommand(*frame.menuBar(), 59392);
        QVERIFY(toggle != nullptr);

        // The main toolbar decides: a second bar hidden on its own is shown again with it.
        second->hide();
        toggle->trigger();
        QVERIFY(!frame.MainToolBar()->isVisible());
        QVERIFY(!second->isVisible());
        toggle->trigger();
        QVERIFY(frame.MainToolBar()->isVisible());
        QVERIFY(second->isVisible());
    }
};

int RunMainFrameTests(int argc, char** argv) {
    MainFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFrameTest.moc"
