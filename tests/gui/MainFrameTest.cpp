/*
 * Starts the application, drives its main window and compares menus, toolbars, status panes and
 * child windows with tables of literal ids and texts. Most tests build their own AppFixture, which
 * clears the stored settings first, so a bar hidden by one test is not hidden in the next; the
 * tests of document menus and command texts need only bare CommandActions. An action is recognised
 * by the command id in its data. Tests trigger it, or send the id to the frame, and read the
 * result back from the widgets, calling UpdateCommandUi first where enabled states or pane texts
 * are compared.
 */
#include "GuiFixtures.h"
#include "GuiTests.h"

#include "app/AppSettings.h"
#include "app/MainFrame.h"
#include "app/MenuBuilder.h"
#include "qt/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <iterator>

using namespace gui_test;

namespace {

// The menu shown while no document is open, item by item; ids are written out as numbers so that a
// wrong constant is caught too.
struct ExpectedItem {
    // Index into kMenuTitles. Rows of one menu must stand together and in display order, because
    // menuItems_data works out the position by counting them.
    int menu;
    int commandId; // 0: a separator
    // Compared whole: the ampersand marks the mnemonic and a tab sets off the key name that the
    // menu shows in its shortcut column.
    const char* text;
    const char* shortcut; // portable key text, empty for none
    bool enabled;
    // In this table it also means checked at the start, since menuItems expects a check mark on
    // every checkable row.
    bool checkable;
};

const char* const kMenuTitles[] = {"ﾌｧｲﾙ(&F)", "表示(&V)", "ﾍﾙﾌﾟ(&H)"};

// The row of 59393 is the second one with menu 1, so it is looked up at position 1 of the second
// menu. The recent-file entries take up four positions even though three of them are hidden.
const ExpectedItem kExpectedItems[] = {
    {0, 57601, "開く(&O)...\tCtrl+O", "Ctrl+O", true, false},
    {0, 32795, "連続再生(&A)...", "", true, false},
    {0, 32796, "連続再生の終了(&R)\tEND", "End", false, false},
    {0, 57616, "最近使ったﾌｧｲﾙ", "", false, false},
    {0, 57617, "最近使ったﾌｧｲﾙ", "", false, false},
    {0, 57618, "最近使ったﾌｧｲﾙ", "", false, false},
    {0, 57619, "最近使ったﾌｧｲﾙ", "", false, false},
    {0, 0, "", "", false, false},
    {0, 57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", "", true, false},
    {1, 59392, "ﾂｰﾙ ﾊﾞｰ(&T)", "", true, true},
    {1, 59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", "", true, true},
    {2, 57670, "目次(&C)", "", true, false},
    {2, 57664, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", "", true, false},
};

// The document menus by command id, separators as 0, the recent-file entries as -1 and the size
// submenu as -2.
const int kGifMenu[][14] = {
    {57601, 57602, 0, 32771, 32772, 32791, 0, 32795, 32796, 32793, 0, -1, 0, 57665},
    {32781, 32782, 0, 59392, 59393, 0, -2},
    {32773, 32774, 32775, 0, 32776, 32777, 32778, 32779},
    {57650, 57651, 57649, 0, 32790},
    {57670, 57664},
};
// Entries in use in each row of kGifMenu. The unused columns are filled with zeros, which would
// otherwise read as separators: the second row uses 7 of its 14 columns.
const int kItemCounts[] = {14, 7, 8, 5, 2};
const char* const kDocumentMenuTitles[] = {"ﾌｧｲﾙ(&F)", "表示(&V)", "操作(&O)", "ｳｨﾝﾄﾞｳ(&W)", "ﾍﾙﾌﾟ(&H)"};

// Gives nullptr both for an index past the last menu and for a bar entry that has no menu. The
// index must not be negative.
QMenu* MenuAt(const CMainFrame& frame, int index) {
    const QList<QAction*> tops = frame.menuBar()->actions();
    return index < tops.size() ? tops[index]->menu() : nullptr;
}

// Command ids of a bar's buttons, 0 for separators.
QList<int> ButtonIds(const QToolBar& bar) {
    QList<int> ids;
    for (QAction* action : bar.actions())
        ids.append(action->isSeparator() ? 0 : action->data().toInt());
    return ids;
}

// Names the bar instead of pointing to it, because the data function runs before a fixture, and so
// a window, exists.
enum class Bar { Tool, Status };

} // namespace

// Lets Bar be a column of test data, which Qt Test stores by metatype. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Bar)

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void menuBarHoldsExactlyTheThreeMenus() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QCOMPARE(frame.windowTitle(), QStringLiteral("Tarvo"));
        const QList<QAction*> tops = frame.menuBar()->actions();
        // Comes before the loop because a failing comparison leaves the function, so kMenuTitles
        // is not read past its end when the bar has too many menus.
        QCOMPARE(tops.size(), qsizetype(std::size(kMenuTitles)));
        for (qsizetype i = 0; i < tops.size(); ++i) {
            QVERIFY(tops[i]->menu() != nullptr);
            QCOMPARE(tops[i]->text(), QString::fromUtf8(kMenuTitles[i]));
            // Separators and hidden entries have rows too, so they count: the file menu must hold
            // 9 actions, the other two menus 2 each.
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
            // A new menu number restarts the position at 0.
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

        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        // Brings the enabled and checked states up to date before they are compared; with no
        // document open and nothing playing, 32796 has to be disabled.
        frame.UpdateCommandUi();
        QMenu* popup = MenuAt(frame, menu);
        QVERIFY(popup != nullptr);
        const QList<QAction*> items = popup->actions();
        QVERIFY(position < items.size());
        QAction* action = items[position];
        // For a separator only its kind and place matter; the other columns of the row are not
        // compared.
        if (commandId == 0) {
            QVERIFY(action->isSeparator());
            return;
        }
        QVERIFY(!action->isSeparator());
        QCOMPARE(action->data().toInt(), commandId);
        QCOMPARE(action->text(), text);
        // Read as portable text, the expected keys do not depend on the language of the system. An
        // empty text gives an empty sequence, which equals that of an action without a shortcut.
        QCOMPARE(action->shortcut(), QKeySequence(shortcut, QKeySequence::PortableText));
        QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(action->isCheckable(), checkable);
        if (checkable) {
            QVERIFY(action->isChecked());
        }
        // With an empty list only the first recent-file entry shows, as a disabled placeholder.
        if (commandId >= 57616 && commandId <= 57619) {
            QCOMPARE(action->isVisible(), commandId == 57616);
        }
        // Other tests find their actions through this lookup, so it has to return this very object
        // and not another action with the same id.
        QCOMPARE(MenuBuilder::FindCommand(*frame.menuBar(), commandId), action);
    }

    // A GIF document brings menu 130; its items by id and order, the size submenu with its five
    // sizes; menu 132 is menu 130 without the continuous-playback items.
    void documentMenus() {
        QWidget parent;
        QObject owner;
        const CommandActions actions(owner);
        const QList<QMenu*> menus = MenuBuilder::BuildMenu(130, actions, &parent);
        QCOMPARE(menus.size(), 5);
        for (int m = 0; m < 5; ++m) {
            QCOMPARE(menus[m]->title(), QString::fromUtf8(kDocumentMenuTitles[m]));
            const QList<QAction*> items = menus[m]->actions();
            // Counts real menu items while i counts table entries; they part at -1, which stands
            // for four actions. In the file menu that entry is i = 11 and takes items 11 to 14, so
            // the separator at i = 12 is compared with item 15 and 57665 with item 16.
            int k = 0;
            for (int i = 0; i < kItemCounts[m]; ++i) {
                const int expected = kGifMenu[m][i];
                QVERIFY(k < items.size());
                if (expected == 0) {
                    QVERIFY(items[k++]->isSeparator());
                } else if (expected == -1) {
                    for (int r = 0; r < 4; ++r)
                        QCOMPARE(items[k++]->data().toInt(), 57616 + r);
                } else if (expected == -2) {
                    QMenu* zoom = items[k++]->menu();
                    QVERIFY(zoom != nullptr);
                    QCOMPARE(zoom->title(), QString::fromUtf8("ｻｲｽﾞ変更(&Z)"));
                    QStringList texts;
                    // Id and label are joined into one string for each size, so a single
                    // comparison covers ids, labels and order.
                    for (QAction* z : zoom->actions())
                        texts << QString::number(z->data().toInt()) + QLatin1Char(' ') + z->text();
                    QCOMPARE(texts, (QStringList{"32789 50%", "32785 75%", "32780 100%", "32787 150%",
                                                 "32786 200%"}));
                } else {
                    QCOMPARE(items[k++]->data().toInt(), expected);
                }
            }
            // Finds surplus items at the end of the menu, which the loop over the table does not
            // reach: the file menu must have exactly 17.
            QCOMPARE(k, items.size());
        }
        const QList<QMenu*> pino = MenuBuilder::BuildMenu(132, actions, &parent);
        QCOMPARE(pino.size(), 5);
        // Only the file menu of 132 is examined, and only for these three ids; its order is not
        // compared.
        QList<int> pinoFile;
        for (QAction* item : pino[0]->actions())
            pinoFile.append(item->isSeparator() ? 0 : item->data().toInt());
        QVERIFY(!pinoFile.contains(32795));
        QVERIFY(!pinoFile.contains(32796));
        QVERIFY(pinoFile.contains(32793));
        QVERIFY(MenuBuilder::BuildMenu(129, actions, &parent).size() == 5);
    }

    void commandTexts_data() {
        QTest::addColumn<int>("commandId");
        QTest::addColumn<QString>("text");
        // None of these commands is in the menus shown without a document, so menuItems does not
        // cover them. The texts are read from the actions themselves, with no menu built.
        const std::pair<int, const char*> texts[] = {
            {32773, "再生(&P)"},
            {32774, "停止(&S)"},
            {32775, "繰り返す(&K)"},
            {32776, "次を表示(&N)"},
            {32777, "前を表示(&B)"},
            {32778, "先頭に移動(&T)"},
            {32779, "最後に移動(&E)"},
            {32781, "ｶﾞﾗｽ処理(&G)"},
            {32782, "色反転(&C)"},
            {32771, "保存画像の設定(&M)..."},
            {32772, "画像の保存(&D)..."},
            {32791, "画像の保存の中断(&T)"},
            {32793, "輪郭データの保存(&L)..."},
            {57602, "閉じる(&C)"},
            {57650, "重ねて表示(&C)"},
            {57651, "並べて表示(&T)"},
            {57649, "ｱｲｺﾝの整列(&A)"},
            {32790, "ｵﾌﾟｼｮﾝ(&O)"},
        };
        for (const auto& [id, text] : texts)
            QTest::addRow("%d", id) << id << QString::fromUtf8(text);
    }

    void commandTexts() {
        QFETCH(int, commandId);
        QFETCH(QString, text);
        QObject owner;
        const CommandActions actions(owner);
        QVERIFY(actions.Get(commandId) != nullptr);
        QCOMPARE(actions.Get(commandId)->text(), text);
    }

    // Both toolbars in one row at the top, buttons in order; the status bar's panes 106, 101, 102.
    void barsAndPanes() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QCOMPARE(ButtonIds(*frame.MainToolBar()),
                 (QList<int>{32795, 32796, 0, 57601, 32772, 32791, 32771, 0, 32781, 32782, 0, 57670}));
        QCOMPARE(ButtonIds(*frame.PlayToolBar()),
                 (QList<int>{32773, 32774, 0, 32778, 32777, 32776, 32779, 0, 32775}));
        for (QToolBar* bar : {frame.MainToolBar(), frame.PlayToolBar()}) {
            QCOMPARE(frame.toolBarArea(bar), Qt::TopToolBarArea);
            QCOMPARE(bar->iconSize(), QSize(38, 30));
            // QIcon does not scale a picture up, and an empty icon gives a null pixmap, so an
            // equal size shows that each button has a picture at least that large.
            for (QAction* action : bar->actions()) {
                if (!action->isSeparator())
                    QCOMPARE(action->icon().pixmap(QSize(38, 30)).size(), QSize(38, 30));
            }
        }
        // The tooltip is the menu text without mnemonic, dots and key name: "開く(&O)...\tCtrl+O"
        // has to become "開く".
        QCOMPARE(frame.Actions().Get(57601)->toolTip(), QString::fromUtf8("開く"));
        QCOMPARE(frame.Actions().Get(32781)->toolTip(), QString::fromUtf8("ｶﾞﾗｽ処理"));
        QVERIFY(!frame.toolBarBreak(frame.PlayToolBar()));
        // The bars get their final places only when the layout has run, so this waits; the tops
        // can be compared directly after it.
        QTRY_VERIFY(frame.PlayToolBar()->geometry().left() >= frame.MainToolBar()->geometry().right());
        QCOMPARE(frame.PlayToolBar()->geometry().top(), frame.MainToolBar()->geometry().top());

        // The id is the part of the object name after "Pane", so "Pane106" gives 106. findChildren
        // follows the object tree and not the screen, which is why the x positions are compared
        // separately.
        QList<int> panes;
        for (QLabel* label : frame.statusBar()->findChildren<QLabel*>()) {
            if (label->objectName().startsWith(QLatin1String("Pane")))
                panes.append(label->objectName().mid(4).toInt());
        }
        QCOMPARE(panes, (QList<int>{106, 101, 103, 102}));
        QVERIFY(frame.Pane(101)->x() > frame.Pane(106)->x());
        QVERIFY(frame.Pane(102)->x() > frame.Pane(101)->x());
        frame.UpdateCommandUi();
        for (int id : {101, 102, 103, 106})
            QCOMPARE(frame.Pane(id)->text(), QString());
    }

    // Exit ends the event loop, as closing the last window does.
    void exitEndsTheEventLoop() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        // The window has to be shown first, as the loop is expected to end through its closing.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QAction* exit = MenuBuilder::FindCommand(*frame.menuBar(), 57665);
        QVERIFY(exit != nullptr);

        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        // Without this guard a failing exit command would leave exec running forever and hang the
        // whole run. After five seconds it ends the loop with status 2 and sets the flag.
        connect(&guard, &QTimer::timeout, this, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(2);
        });
        guard.start(5000);
        // The zero timer fires only once exec is running; a quit requested before that would have
        // no effect on the loop.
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

        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        // isVisible is true for a child widget only when its window is shown too, so the checks
        // below need the window on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The cast gives the conditional a common type, since QToolBar and QStatusBar pointers do
        // not convert to each other.
        QWidget* widget = bar == Bar::Tool ? static_cast<QWidget*>(frame.MainToolBar()) : frame.statusBar();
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
        // popup returns without running an event loop of its own, unlike exec, but has already
        // emitted aboutToShow, so the check mark can be read on the next line.
        view->popup(frame.mapToGlobal(QPoint(0, 0)));
        QVERIFY(!toggle->isChecked());
        // An open popup grabs mouse and keyboard, so it is closed before the test ends.
        view->hide();
    }

    void toolBarToggleHidesAndShowsBothToolBars() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QAction* toggle = MenuBuilder::FindCommand(*frame.menuBar(), 59392);
        QVERIFY(toggle != nullptr);

        // The main toolbar decides: the playback bar hidden on its own is shown again with it.
        frame.PlayToolBar()->hide();
        // Tells one shared state from two separate ones: if the command flipped each bar by
        // itself, the playback bar would appear here while the main toolbar vanished.
        toggle->trigger();
        QVERIFY(!frame.MainToolBar()->isVisible());
        QVERIFY(!frame.PlayToolBar()->isVisible());
        toggle->trigger();
        QVERIFY(frame.MainToolBar()->isVisible());
        QVERIFY(frame.PlayToolBar()->isVisible());
    }

    // The Window menu's commands arrange the child windows.
    void windowCommands() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(40, 30, 1), "a.gif")));
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(40, 30, 1), "b.gif")));
        // The default order is that of creation, so index 0 is a.gif and index 1 is b.gif.
        const QList<QMdiSubWindow*> windows = frame.MdiArea()->subWindowList();
        QCOMPARE(windows.size(), 2);
        frame.SendCommand(ID_WINDOW_TILE_HORZ);
        // Tiled windows share the area without overlapping.
        QVERIFY(!windows[0]->geometry().intersects(windows[1]->geometry()));
        // The two sizes differ from each other, so the checks after the cascade show that each
        // window kept its own.
        windows[0]->resize(300, 200);
        windows[1]->resize(260, 180);
        frame.SendCommand(ID_WINDOW_CASCADE);
        QVERIFY(windows[0]->geometry().intersects(windows[1]->geometry()));
        // Cascaded windows overlap but must not cover each other exactly.
        QVERIFY(windows[0]->pos() != windows[1]->pos());
        // Each keeps its size; the active one ends on top.
        QCOMPARE(windows[0]->size(), QSize(300, 200));
        QCOMPARE(windows[1]->size(), QSize(260, 180));
        // Stacking order runs from the bottom up, so the last window is the topmost.
        QCOMPARE(frame.MdiArea()->subWindowList(QMdiArea::StackingOrder).constLast(), frame.ActiveChild());
    }

    // The window menu lists the open windows, checks the active one and activates the one chosen;
    // Ctrl+Tab goes to the next window, Ctrl+F4 closes the active one; the frame-count pane.
    void windowListAndKeys() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(40, 30, 3), "a.gif")));
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(40, 30, 1), "b.gif")));
        QMenu* menu = nullptr;
        // Searched only after the documents are open, because the bar shown without a document has
        // no window menu. The object name identifies it whatever its title or position.
        for (QAction* item : frame.menuBar()->actions()) {
            if (item->menu() && item->menu()->objectName() == QLatin1String(kWindowMenuName))
                menu = item->menu();
        }
        QVERIFY(menu);
        // Emitted by hand to have the window list filled in without opening the menu.
        emit menu->aboutToShow();
        QStringList listed;
        QList<QAction*> entries;
        for (QAction* action : menu->actions()) {
            // The property marks the entries made for windows; a separator that carries it is left
            // out, so the count is one for each window.
            if (action->property("listedWindow").toBool() && !action->isSeparator()) {
                // A checked entry gets " *" at the end. b.gif was opened last and is active, so
                // the second entry has to end that way.
                listed << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
                entries << action;
            }
        }
        QCOMPARE(listed.size(), 2);
        QVERIFY(listed[0].startsWith(QLatin1String("&1 ")) && listed[0].contains(QLatin1String("a.gif")));
        QVERIFY(listed[1].startsWith(QLatin1String("&2 ")) && listed[1].endsWith(QLatin1String(" *")));
        entries[0]->trigger();
        QVERIFY(frame.ActiveChild()->windowTitle().contains(QLatin1String("a.gif")));
        frame.UpdateCommandUi();
        // a.gif has three frames and b.gif one, so the 3 shows that the pane follows the window
        // just activated.
        QCOMPARE(frame.Pane(ID_PANE_FRAME_TOTAL)->text(), QString::fromUtf8("全 3 ﾌﾚｰﾑ"));
        emit menu->aboutToShow(); // listed again, not twice
        const QList<QAction*> relisted = menu->actions();
        QCOMPARE(std::count_if(
                     relisted.begin(), relisted.end(),
                     [](QAction* a) { return a->property("listedWindow").toBool() && !a->isSeparator(); }),
                 2);

        // The key goes to the widget inside the child window, as it would from the focused view.
        // a.gif is active here, so the next window is b.gif, and the Ctrl+F4 below closes that
        // one.
        QTest::keyClick(frame.ActiveChild()->widget(), Qt::Key_Tab, Qt::ControlModifier);
        QTRY_VERIFY(frame.ActiveChild()->windowTitle().contains(QLatin1String("b.gif")));
        QTest::keyClick(frame.ActiveChild()->widget(), Qt::Key_F4, Qt::ControlModifier);
        // Closing may finish only in a later pass of the event loop, hence the wait.
        QTRY_COMPARE(frame.MdiArea()->subWindowList().size(), 1);
        QVERIFY(frame.ActiveChild()->windowTitle().contains(QLatin1String("a.gif")));
    }

    // A child larger than the MDI area can be scrolled into reach.
    void bigChildScrollsIntoView() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(1280, 720, 1), "big.gif")));
        // At 200% the picture measures 2560 by 1440 pixels, more than the MDI area in both
        // directions, so both scroll bars must appear.
        frame.SendCommand(ID_ZOOM_200);
        QScrollBar* horizontal = frame.MdiArea()->horizontalScrollBar();
        QScrollBar* vertical = frame.MdiArea()->verticalScrollBar();
        QTRY_VERIFY(horizontal->isVisible() && vertical->isVisible());
        horizontal->setValue(horizontal->maximum());
        vertical->setValue(vertical->maximum());
        // A copy taken right after scrolling, used only for its width. The edge checks ask for the
        // geometry anew, because the child may still be moving.
        const QRect child = frame.ActiveChild()->geometry();
        const QRect viewport = frame.MdiArea()->viewport()->rect();
        // QRect::right is the last column inside the rectangle; one pixel beyond the viewport is
        // tolerated.
        QTRY_VERIFY(frame.ActiveChild()->geometry().right() <= viewport.right() + 1);
        QVERIFY(frame.ActiveChild()->geometry().bottom() <= viewport.bottom() + 1);
        // Keeps the test meaningful: a child that fits into the viewport would pass the edge
        // checks without any scrolling.
        QVERIFY(child.width() > viewport.width());
    }

    // Every command says what it does in the status bar; the main window's placement outlives it.
    void promptsAndPlacement() {
        {
            // The block destroys the first application, after its window has closed, before the
            // second one starts and reads the placement.
            AppFixture fixture;
            for (QAction* action : fixture.Frame().Actions().All())
                QVERIFY2(!action->statusTip().isEmpty(), qPrintable(action->text()));
            fixture.Frame().setGeometry(40, 50, 700, 500);
            fixture.Frame().close();
        }
        // With false the fixture keeps the stored settings; the default would clear them and the
        // saved placement with them.
        AppFixture again(false);
        // Only the size is compared; the position 40, 50 is not.
        QCOMPARE(again.Frame().size(), QSize(700, 500));
    }
};

int RunMainFrameTests(int argc, char** argv) {
    MainFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFrameTest.moc"
