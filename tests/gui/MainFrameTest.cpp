/*
 * Drives the application's main window as a user would and checks what the window, the active view
 * and the document then show. Tests that need a window start their own application through
 * AppFixture, usually with emptied settings, open pictures built in memory and act through menu
 * items, command ids or keys. States of items and panes are mostly read after a call to
 * UpdateCommandUi. Results that may arrive through the event loop are polled with the QTRY macros,
 * the others are checked at once. Slots ending in _data supply the rows for the test of the same
 * name, which fetches the columns by name and type.
 */
#include "GuiFixtures.h"
#include "GuiTests.h"

#include "app/AppSettings.h"
#include "app/MainFrame.h"
#include "app/MenuBuilder.h"
#include "documents/GifDoc.h"
#include "qt/CommandIds.h"
#include "views/FrameView.h"
#include "views/GifView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

using namespace gui_test;

namespace {

// The item a user finds in the menu bar: the menu by its title, then the item by its label (the
// text before a tab), through submenus by their labels, among those shown; nullptr when there is
// none.
QAction* Item(const QMenuBar& bar, const QStringList& path) {
    // The search narrows by one level per label: a match that has a submenu replaces the list
    // searched for the next label. For 表示(&V), ｻｲｽﾞ変更(&Z), 50% it goes from the bar to the view
    // menu, then to the zoom submenu, and returns the 50% item.
    QList<QAction*> actions = bar.actions();
    QAction* found = nullptr;
    for (const QString& label : path) {
        // Cleared for each label, so a match from the level above can't pass for one at this
        // level.
        found = nullptr;
        for (QAction* action : actions) {
            if (action->isVisible() && !action->isSeparator() &&
                action->text().section(QLatin1Char('\t'), 0, 0) == label)
                found = action;
        }
        // Hidden items were skipped above, so nullptr also means that an item exists but is not
        // offered. The tests for absent items rely on this.
        if (!found)
            return nullptr;
        if (found->menu())
            actions = found->menu()->actions();
    }
    return found;
}

// The labels are UTF-8 literals with Japanese text, so they are converted explicitly to compare
// equal to the text of the actions.
QStringList Path(std::initializer_list<const char*> labels) {
    QStringList path;
    for (const char* label : labels)
        path << QString::fromUtf8(label);
    return path;
}

// What an item of a document's menus does, seen on the window, the view and the document.
enum class Effect {
    // The row's value is the zero-based index of the frame expected after the command.
    Frame,
    Playing,
    Stopped,
    Repeat,
    Glass,
    Invert,
    // The row's value is the zoom in percent. Effects other than this and Frame ignore the value,
    // and their rows give 0.
    Zoom,
    Closed,
    ToolBarHidden,
    StatusBarHidden
};

// Picks a top-level menu by its position in the bar, counting hidden ones too, unlike Item. An
// index past the end gives nullptr, as does an entry without a menu.
QMenu* MenuAt(const CMainFrame& frame, int index) {
    const QList<QAction*> tops = frame.menuBar()->actions();
    return index < tops.size() ? tops[index]->menu() : nullptr;
}

// Command ids of a bar's buttons, 0 for separators.
QList<int> ButtonIds(const QToolBar& bar) {
    // Reads the id from the action's data, so the result shows order and grouping together: two
    // buttons, a separator and a third give {a, b, 0, c}.
    QList<int> ids;
    for (QAction* action : bar.actions())
        ids.append(action->isSeparator() ? 0 : action->data().toInt());
    return ids;
}

// Which bar a row of barToggles acts on.
enum class Bar { Tool, Status };

} // namespace

// QTest carries column values in QVariant, which needs enums of our own declared as metatypes. The
// macro specialises a Qt template and so must stand outside the unnamed namespace, but before the
// first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Bar)
Q_DECLARE_METATYPE(Effect)

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    // With no document the menus offer what needs none: opening, continuous playback (ended only
    // while it runs), the recent files (a disabled placeholder while the list is empty), the bars,
    // help and exit; nothing that acts on a document.
    void menusWithoutADocument() {
        // The fixture empties the settings and passes only the program's name as argument, so no
        // document is asked for and the list of recent files starts empty. The placeholder check
        // below depends on that.
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.UpdateCommandUi();
        const QMenuBar& bar = *frame.menuBar();
        for (const auto& path : {Path({"ﾌｧｲﾙ(&F)", "開く(&O)..."}), Path({"ﾌｧｲﾙ(&F)", "連続再生(&A)..."}),
                                 Path({"ﾌｧｲﾙ(&F)", "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"}), Path({"ﾍﾙﾌﾟ(&H)", "目次(&C)"}),
                                 Path({"ﾍﾙﾌﾟ(&H)", "ﾊﾞｰｼﾞｮﾝ情報(&A)..."})}) {
            QAction* item = Item(bar, path);
            // The path is the failure message, as one loop covers several items and the line
            // number alone would not tell which one failed.
            QVERIFY2(item && item->isEnabled(), qPrintable(path.join(QLatin1Char('/'))));
        }
        QCOMPARE(Item(bar, Path({"ﾌｧｲﾙ(&F)", "開く(&O)..."}))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_O));
        QAction* endAutoPlay = Item(bar, Path({"ﾌｧｲﾙ(&F)", "連続再生の終了(&R)"}));
        QVERIFY(endAutoPlay && !endAutoPlay->isEnabled());
        QCOMPARE(endAutoPlay->shortcut(), QKeySequence(Qt::Key_End));
        QList<QAction*> recent;
        for (QAction* action : MenuAt(frame, 0)->actions()) {
            if (action->isVisible() && action->text() == QString::fromUtf8("最近使ったﾌｧｲﾙ"))
                recent << action;
        }
        // Exactly one visible placeholder: none would leave the empty list unexplained, and two
        // would mean it was added twice.
        QCOMPARE(recent.size(), 1);
        QVERIFY(!recent[0]->isEnabled());
        for (const auto& path :
             {Path({"ﾌｧｲﾙ(&F)", "閉じる(&C)"}), Path({"ﾌｧｲﾙ(&F)", "画像の保存(&D)..."}),
              Path({"表示(&V)", "ｶﾞﾗｽ処理(&G)"}), Path({"操作(&O)"}), Path({"ｳｨﾝﾄﾞｳ(&W)"})})
            QVERIFY2(!Item(bar, path), qPrintable(path.join(QLatin1Char('/'))));
        // The bars' items show and hide them.
        Item(bar, Path({"表示(&V)", "ﾂｰﾙ ﾊﾞｰ(&T)"}))->trigger();
        // isVisible is also false for a child of a hidden window, so this check says something
        // about the bar only because the frame was waited for and is on screen.
        QVERIFY(!frame.MainToolBar()->isVisible());
        Item(bar, Path({"表示(&V)", "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"}))->trigger();
        QVERIFY(!frame.statusBar()->isVisible());
    }

    void documentMenuItems_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<Effect>("effect");
        QTest::addColumn<int>("value");
        // The frame rows start from index 2, set by StepTo in the test: next gives 3, previous 1,
        // first 0, and last 4 in a file of five frames.
        QTest::newRow("next") << Path({"操作(&O)", "次を表示(&N)"}) << Effect::Frame << 3;
        QTest::newRow("previous") << Path({"操作(&O)", "前を表示(&B)"}) << Effect::Frame << 1;
        QTest::newRow("first") << Path({"操作(&O)", "先頭に移動(&T)"}) << Effect::Frame << 0;
        QTest::newRow("last") << Path({"操作(&O)", "最後に移動(&E)"}) << Effect::Frame << 4;
        QTest::newRow("play") << Path({"操作(&O)", "再生(&P)"}) << Effect::Playing << 0;
        QTest::newRow("stop") << Path({"操作(&O)", "停止(&S)"}) << Effect::Stopped << 0;
        QTest::newRow("repeat") << Path({"操作(&O)", "繰り返す(&K)"}) << Effect::Repeat << 0;
        QTest::newRow("glass") << Path({"表示(&V)", "ｶﾞﾗｽ処理(&G)"}) << Effect::Glass << 0;
        QTest::newRow("invert") << Path({"表示(&V)", "色反転(&C)"}) << Effect::Invert << 0;
        // Three labels, because the zoom steps sit in a submenu of the view menu.
        QTest::newRow("zoom 50") << Path({"表示(&V)", "ｻｲｽﾞ変更(&Z)", "50%"}) << Effect::Zoom << 50;
        QTest::newRow("zoom 75") << Path({"表示(&V)", "ｻｲｽﾞ変更(&Z)", "75%"}) << Effect::Zoom << 75;
        QTest::newRow("zoom 100") << Path({"表示(&V)", "ｻｲｽﾞ変更(&Z)", "100%"}) << Effect::Zoom << 100;
        QTest::newRow("zoom 150") << Path({"表示(&V)", "ｻｲｽﾞ変更(&Z)", "150%"}) << Effect::Zoom << 150;
        QTest::newRow("zoom 200") << Path({"表示(&V)", "ｻｲｽﾞ変更(&Z)", "200%"}) << Effect::Zoom << 200;
        QTest::newRow("toolbar") << Path({"表示(&V)", "ﾂｰﾙ ﾊﾞｰ(&T)"}) << Effect::ToolBarHidden << 0;
        QTest::newRow("status bar") << Path({"表示(&V)", "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"}) << Effect::StatusBarHidden << 0;
        QTest::newRow("close") << Path({"ﾌｧｲﾙ(&F)", "閉じる(&C)"}) << Effect::Closed << 0;
    }

    // Each item of a GIF's menus, found by its menu and label as the user finds it, does what its
    // label says to the window showing frame 3 of 5.
    void documentMenuItems() {
        QFETCH(QStringList, path);
        QFETCH(Effect, effect);
        QFETCH(int, value);
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Five frames of 40 by 20 with a delay of 50 hundredths, half a second each. Frame i is
        // filled with colour index i + 1, so a single pixel tells which frame is drawn.
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(40, 20, 5, 50), "a.gif")));
        CGifView* view = fixture.ActiveView<CGifView>();
        QVERIFY(view != nullptr);
        // Starts in the middle, so that next, previous, first and last all lead to different
        // frames and none of them can pass by leaving the view where it was.
        view->StepTo(2);
        // Playback is started first so that the item has something to stop; a view already at rest
        // would meet the check without the command doing anything.
        if (effect == Effect::Stopped)
            frame.SendCommand(ID_PLAY);
        // Refreshes the items after the step or the start of playback, before the item is looked
        // up and its enabled state is read.
        frame.UpdateCommandUi();
        QAction* item = Item(*frame.menuBar(), path);
        QVERIFY(item != nullptr);
        QVERIFY(item->isEnabled());
        item->trigger();
        switch (effect) {
        case Effect::Frame:
            // The document's counter and the drawn image are checked separately, as one could move
            // without the other. For "next" the counter is 3 and the pixel has colour 4.
            QCOMPARE(view->GetGifDoc().m_nCurFrame, value);
            QCOMPARE(view->BackingImage().pixel(1, 1), GifColor(value + 1));
            break;
        case Effect::Playing:
            QCOMPARE(view->m_bPlaying, 1);
            break;
        case Effect::Stopped:
            QCOMPARE(view->m_bPlaying, 0);
            break;
        case Effect::Repeat:
            QCOMPARE(view->m_bRepeat, 1);
            // The check mark is read only after another refresh, so it is compared with the state
            // that the command left behind.
            frame.UpdateCommandUi();
            QVERIFY(item->isChecked());
            break;
        case Effect::Glass:
            QVERIFY(view->GetDocument().m_dwFlags & FDF_GLASS);
            frame.UpdateCommandUi();
            QVERIFY(item->isChecked());
            break;
        case Effect::Invert:
            // The view still shows index 2, whose colour is entry 3, so the expected pixel is the
            // complement of that entry.
            QCOMPARE(view->BackingImage().pixel(1, 1), Inverted(GifColor(3)));
            frame.UpdateCommandUi();
            QVERIFY(item->isChecked());
            break;
        case Effect::Zoom:
            // The client size is one less than the scaled picture in both directions: 75% of 40 by
            // 20 is 30 by 15, which gives 29 by 14.
            QCOMPARE(view->ClientSize(), QSize(value * 40 / 100 - 1, value * 20 / 100 - 1));
            break;
        case Effect::Closed:
            // Polled with events running, because the window may leave the list only after the
            // command has returned.
            QTRY_COMPARE(frame.MdiArea()->subWindowList().size(), 0);
            break;
        case Effect::ToolBarHidden:
            QVERIFY(!frame.MainToolBar()->isVisible());
            // One item governs both toolbars, so the playback bar must be gone as well.
            QVERIFY(!frame.PlayToolBar()->isVisible());
            break;
        case Effect::StatusBarHidden:
            QVERIFY(!frame.statusBar()->isVisible());
            break;
        }
    }

    void commandTexts_data() {
        QTest::addColumn<int>("commandId");
        QTest::addColumn<QString>("text");
        // The ids are written as numbers, not as the constants of CommandIds.h, so renumbering a
        // constant by mistake shows up here. The labels include the mnemonic and the trailing
        // dots, which the menu paths in the other tests also spell out.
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
        // A plain QObject is enough as owner, so the texts are checked without a window. It is
        // declared first and therefore outlives the actions built on it.
        QObject owner;
        const CommandActions actions(owner);
        QVERIFY(actions.Get(commandId) != nullptr);
        QCOMPARE(actions.Get(commandId)->text(), text);
    }

    // Both toolbars in one row at the top, buttons in order; the status bar's panes 106, 101, 102.
    void barsAndPanes() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        // The separators are part of the comparison, so moving a button to another group fails as
        // well as reordering the buttons.
        QCOMPARE(ButtonIds(*frame.MainToolBar()),
                 (QList<int>{32795, 32796, 0, 57601, 32772, 32791, 32771, 0, 32781, 32782, 0, 57670}));
        QCOMPARE(ButtonIds(*frame.PlayToolBar()),
                 (QList<int>{32773, 32774, 0, 32778, 32777, 32776, 32779, 0, 32775}));
        for (QToolBar* bar : {frame.MainToolBar(), frame.PlayToolBar()}) {
            QCOMPARE(frame.toolBarArea(bar), Qt::TopToolBarArea);
            QCOMPARE(bar->iconSize(), QSize(38, 30));
            for (QAction* action : bar->actions()) {
                if (!action->isSeparator())
                    QCOMPARE(action->icon().pixmap(QSize(38, 30)).size(), QSize(38, 30));
            }
        }
        // The tooltip is the bare name: the menu's 開く(&O)... appears here without mnemonic and
        // dots.
        QCOMPARE(frame.Actions().Get(57601)->toolTip(), QString::fromUtf8("開く"));
        QCOMPARE(frame.Actions().Get(32781)->toolTip(), QString::fromUtf8("ｶﾞﾗｽ処理"));
        QVERIFY(!frame.toolBarBreak(frame.PlayToolBar()));
        // Waits until the toolbars have been laid out; before that their geometry says nothing.
        // The comparison of the tops below relies on this wait.
        QTRY_VERIFY(frame.PlayToolBar()->geometry().left() >= frame.MainToolBar()->geometry().right());
        QCOMPARE(frame.PlayToolBar()->geometry().top(), frame.MainToolBar()->geometry().top());

        QList<int> panes;
        for (QLabel* label : frame.statusBar()->findChildren<QLabel*>()) {
            // The id is the part of the object name after the four letters of "Pane": "Pane106"
            // gives 106. Other labels in the status bar are passed over.
            if (label->objectName().startsWith(QLatin1String("Pane")))
                panes.append(label->objectName().mid(4).toInt());
        }
        // findChildren returns the panes in child order, which need not be their order on screen,
        // so the positions are compared separately by x.
        QCOMPARE(panes, (QList<int>{106, 101, 103, 102}));
        QVERIFY(frame.Pane(101)->x() > frame.Pane(106)->x());
        QVERIFY(frame.Pane(102)->x() > frame.Pane(101)->x());
        // With no document open, a refresh must leave these panes empty.
        frame.UpdateCommandUi();
        for (int id : {101, 102, 103, 106})
            QCOMPARE(frame.Pane(id)->text(), QString());
    }

    // Exit ends the event loop, as closing the last window does.
    void exitEndsTheEventLoop() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QAction* exit = MenuBuilder::FindCommand(*frame.menuBar(), 57665);
        QVERIFY(exit != nullptr);

        // The lambda below writes this through a reference. That holds because exec returns before
        // the function does, and the timer, declared later, is destroyed first.
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&timedOut] {
            timedOut = true;
            // Ends a loop that the command failed to end, so the run fails after five seconds
            // instead of hanging. The status 2 differs from the 0 expected of a normal exit.
            QCoreApplication::exit(2);
        });
        guard.start(5000);
        // Queued so that it fires inside exec. Triggered directly, the command would come before
        // the loop runs, and a quit request made then does not end the loop started afterwards.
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
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QWidget* widget = bar == Bar::Tool ? static_cast<QWidget*>(frame.MainToolBar()) : frame.statusBar();
        QAction* toggle = MenuBuilder::FindCommand(*frame.menuBar(), commandId);
        QVERIFY(toggle != nullptr);
        // The starting state matters: the first trigger must hide the bar and the second show it,
        // with the check mark following both times.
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
        // popup emits aboutToShow and returns without waiting for a choice, where exec would block
        // the test. The mark is checked right after it, with no event loop in between.
        view->popup(frame.mapToGlobal(QPoint(0, 0)));
        QVERIFY(!toggle->isChecked());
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
        // The main bar is visible and the playback bar hidden here. If the command flipped the two
        // separately, this trigger would show the playback bar; instead both end hidden, and the
        // next trigger shows both.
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
        const QList<QMdiSubWindow*> windows = frame.MdiArea()->subWindowList();
        QCOMPARE(windows.size(), 2);
        // Tiling comes first so that the windows start apart; the overlap checked after the
        // cascade must then come from later steps.
        frame.SendCommand(ID_WINDOW_TILE_HORZ);
        // Tiled windows share the area without overlapping.
        QVERIFY(!windows[0]->geometry().intersects(windows[1]->geometry()));
        windows[0]->resize(300, 200);
        // Two different sizes, set after tiling, so that a cascade which gave the windows a common
        // size would be noticed.
        windows[1]->resize(260, 180);
        frame.SendCommand(ID_WINDOW_CASCADE);
        QVERIFY(windows[0]->geometry().intersects(windows[1]->geometry()));
        QVERIFY(windows[0]->pos() != windows[1]->pos());
        // Each keeps its size; the active one ends on top.
        QCOMPARE(windows[0]->size(), QSize(300, 200));
        QCOMPARE(windows[1]->size(), QSize(260, 180));
        // In stacking order the topmost window is the last in the list.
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
        for (QAction* item : frame.menuBar()->actions()) {
            // Found by object name, so this test does not depend on the menu's title or position.
            if (item->menu() && item->menu()->objectName() == QLatin1String(kWindowMenuName))
                menu = item->menu();
        }
        QVERIFY(menu);
        // Emitted by hand to have the window list filled without opening the menu on screen.
        emit menu->aboutToShow();
        QStringList listed;
        QList<QAction*> entries;
        for (QAction* action : menu->actions()) {
            if (action->property("listedWindow").toBool() && !action->isSeparator()) {
                // A trailing star records the check mark in the text. b.gif was opened last and is
                // active, so only the second entry is required to end with one.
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
        // The pane follows the newly activated window: a.gif has three frames, b.gif only one.
        QCOMPARE(frame.Pane(ID_PANE_FRAME_TOTAL)->text(), QString::fromUtf8("全 3 ﾌﾚｰﾑ"));
        emit menu->aboutToShow(); // listed again, not twice
        const QList<QAction*> relisted = menu->actions();
        QCOMPARE(std::count_if(
                     relisted.begin(), relisted.end(),
                     [](QAction* a) { return a->property("listedWindow").toBool() && !a->isSeparator(); }),
                 2);

        // The key goes to the widget inside the child window, where the focus would be, so this
        // also covers the shortcut being handled from there.
        QTest::keyClick(frame.ActiveChild()->widget(), Qt::Key_Tab, Qt::ControlModifier);
        QTRY_VERIFY(frame.ActiveChild()->windowTitle().contains(QLatin1String("b.gif")));
        QTest::keyClick(frame.ActiveChild()->widget(), Qt::Key_F4, Qt::ControlModifier);
        // b.gif was the active window, so it is the one to go, and a.gif must become active again.
        QTRY_COMPARE(frame.MdiArea()->subWindowList().size(), 1);
        QVERIFY(frame.ActiveChild()->windowTitle().contains(QLatin1String("a.gif")));
    }

    // A child larger than the MDI area can be scrolled into reach.
    void bigChildScrollsIntoView() {
        AppFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(fixture.app->OpenDocumentFile(fixture.Write(MakeCountingGif(1280, 720, 1), "big.gif")));
        // At 200% the picture is 2560 by 1440, meant to exceed the area in both directions.
        frame.SendCommand(ID_ZOOM_200);
        QScrollBar* horizontal = frame.MdiArea()->horizontalScrollBar();
        QScrollBar* vertical = frame.MdiArea()->verticalScrollBar();
        QTRY_VERIFY(horizontal->isVisible() && vertical->isVisible());
        horizontal->setValue(horizontal->maximum());
        vertical->setValue(vertical->maximum());
        const QRect child = frame.ActiveChild()->geometry();
        const QRect viewport = frame.MdiArea()->viewport()->rect();
        // At the end of both ranges the child's right and bottom edges must lie within the
        // viewport, with one pixel of tolerance.
        QTRY_VERIFY(frame.ActiveChild()->geometry().right() <= viewport.right() + 1);
        QVERIFY(frame.ActiveChild()->geometry().bottom() <= viewport.bottom() + 1);
        // Confirms that the child really is wider than the viewport; for one that fits, the edge
        // checks would hold without any scrolling.
        QVERIFY(child.width() > viewport.width());
    }

    // Every command says what it does in the status bar; the main window's placement outlives it.
    void promptsAndPlacement() {
        {
            // The inner block destroys the first application before the second starts, so the size
            // can only come from what was stored.
            AppFixture fixture;
            for (QAction* action : fixture.Frame().Actions().All())
                QVERIFY2(!action->statusTip().isEmpty(), qPrintable(action->text()));
            fixture.Frame().setGeometry(40, 50, 700, 500);
            fixture.Frame().close();
        }
        // false keeps the settings. The default would empty them and with them the stored
        // placement.
        AppFixture again(false);
        QCOMPARE(again.Frame().size(), QSize(700, 500));
    }
    void titleShows_data() {
        QTest::addColumn<bool>("gif");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("narrow");
        // The client sizes follow the rule of one less than the scaled picture: 100 by 50 at 50%
        // gives 49 by 24, and at 200% 199 by 99. The last column says whether the title needs more
        // width than the view.
        QTest::newRow("gif at 50 %") << true << ID_ZOOM_50 << QSize(49, 24) << true;
        QTest::newRow("small bmp") << false << ID_ZOOM_100 << QSize(15, 11) << true;
        QTest::newRow("gif at 200 %") << true << ID_ZOOM_200 << QSize(199, 99) << false;
    }

    // A child window is wide enough for the style to show its whole title; its view keeps the size
    // of the zoom (what a save writes), and sizing the window by hand sizes the view by as much.
    void titleShows() {
        QFETCH(bool, gif);
        QFETCH(int, zoom);
        QFETCH(QSize, client);
        QFETCH(bool, narrow);
        AppFixture fixture;
        QVERIFY(fixture.started);
        const QString path = gif ? fixture.Write(MakeCountingGif(100, 50, 2), "a-longer-title.gif")
                                 : fixture.Write(MakeBmp(16, 12), "a-longer-title.bmp");
        QVERIFY(fixture.app->OpenDocumentFile(path));
        fixture.Frame().SendCommand(zoom);
        CChildFrame* child = fixture.Active();
        QVERIFY(child != nullptr);
        CFrameView* view = child->GetView();
        QCOMPARE(view->ClientSize(), client);
        // The label of the title bar inside the frame's border holds the title in bold.
        const auto titleFits = [child] {
            // Rebuilds the title bar's style option for the child's current width and asks the
            // style how much room the label gets between the buttons. The width is read on every
            // call, so the same check serves again after the resize.
            QStyleOptionTitleBar option;
            option.initFrom(child);
            option.text = child->windowTitle();
            option.subControls = QStyle::SC_All;
            option.titleBarFlags = child->windowFlags();
            const QStyle* style = child->style();
            const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, child);
            // The title bar lies inside the frame, so the border is taken off on both sides before
            // the style divides up the rest.
            option.rect = QRect(border, border, child->width() - 2 * border,
                                style->pixelMetric(QStyle::PM_TitleBarHeight, &option, child));
            const QRect label =
                style->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, child);
            QFont bold = child->font();
            bold.setBold(true);
            return label.width() >= QFontMetrics(bold).horizontalAdvance(option.text);
        };
        QVERIFY2(titleFits(), qPrintable(QStringLiteral("%1 px wide").arg(child->width())));
        // A narrow view leaves room beside it; a wide one fills its window.
        QCOMPARE(view->width() < child->widget()->width(), narrow);
        // The view grows by the same amount as the window and does not first take up the spare
        // room beside it: 49 by 24 becomes 86 by 35.
        child->resize(child->size() + QSize(37, 11));
        QCOMPARE(view->ClientSize(), client + QSize(37, 11));
        QVERIFY(titleFits());
    }
};

// qExec runs the private slots one after another and returns 0 only when none failed. The test
// class is defined in a source file, so its moc output is included below instead of being compiled
// on its own.
int RunMainFrameTests(int argc, char** argv) {
    MainFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFrameTest.moc"
