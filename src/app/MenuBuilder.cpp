/*
 * Turns constant tables into the commands and menus of the main window. The CommandActions
 * constructor makes one disabled QAction per table row and files it under its command id;
 * BuildMenu then picks the tables of a menu id and hangs those same actions into fresh QMenu
 * objects. So the actions must exist before a menu is built, and a change to one action shows in
 * each menu that holds it. FindCommand goes the other way, from a command id to its action, by
 * searching the menu bar.
 */
#include "app/MenuBuilder.h"

#include "qt/CommandIds.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <span>
#include <string_view>

namespace {

struct CommandEntry {
    int commandId;
    const char* text; // the label, then a tab and the key text where the menu shows one
    int shortcut;     // combined key and modifiers, 0 for none
    bool checkable;
};

constexpr int kNoKey = 0;

// The key text after the tab is for display, while the key that works comes from shortcut, so a
// new key has to be changed in both. A command that a menu table names but that has no row here is
// left out of the menu without a message.
constexpr CommandEntry kCommands[] = {
    {ID_FILE_OPEN, "開く(&O)...\tCtrl+O", (Qt::CTRL | Qt::Key_O).toCombined(), false},
    {ID_FILE_CLOSE, "閉じる(&C)", kNoKey, false},
    {ID_SAVE_SETTINGS, "保存画像の設定(&M)...", kNoKey, false},
    {ID_SAVE_IMAGES, "画像の保存(&D)...", kNoKey, false},
    {ID_ABORT_SAVE, "画像の保存の中断(&T)", kNoKey, false},
    {ID_AUTOPLAY, "連続再生(&A)...", kNoKey, false},
    {ID_END_AUTOPLAY, "連続再生の終了(&R)\tEND", QKeyCombination(Qt::Key_End).toCombined(), false},
    {ID_SAVE_CONTOUR, "輪郭データの保存(&L)...", kNoKey, false},
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", kNoKey, false},
    {ID_GLASS, "ｶﾞﾗｽ処理(&G)", kNoKey, true},
    {ID_INVERT, "色反転(&C)", kNoKey, true},
    {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰ(&T)", kNoKey, true},
    {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", kNoKey, true},
    {ID_ZOOM_50, "50%", kNoKey, false},
    {ID_ZOOM_75, "75%", kNoKey, false},
    {ID_ZOOM_100, "100%", kNoKey, false},
    {ID_ZOOM_150, "150%", kNoKey, false},
    {ID_ZOOM_200, "200%", kNoKey, false},
    {ID_PLAY, "再生(&P)", kNoKey, false},
    {ID_STOP, "停止(&S)", kNoKey, false},
    {ID_REPEAT, "繰り返す(&K)", kNoKey, true},
    {ID_NEXT, "次を表示(&N)", kNoKey, false},
    {ID_PREV, "前を表示(&B)", kNoKey, false},
    {ID_FIRST, "先頭に移動(&T)", kNoKey, false},
    {ID_LAST, "最後に移動(&E)", kNoKey, false},
    {ID_WINDOW_CASCADE, "重ねて表示(&C)", kNoKey, false},
    {ID_WINDOW_TILE_HORZ, "並べて表示(&T)", kNoKey, false},
    {ID_WINDOW_ARRANGE, "ｱｲｺﾝの整列(&A)", kNoKey, false},
    {ID_OPTIONS, "ｵﾌﾟｼｮﾝ(&O)", kNoKey, false},
    {ID_HELP_CONTENTS, "目次(&C)", kNoKey, false},
    {ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", kNoKey, false},
};

// The status bar's prompt of each command while its menu item or button is under the pointer.
struct PromptEntry {
    int commandId;
    const char* prompt;
};

// A command can do without a prompt, but a prompt cannot do without its command: each id here
// needs a row in kCommands.
constexpr PromptEntry kPrompts[] = {
    {ID_FILE_OPEN, "既存のﾌｧｲﾙを開きます"},
    {ID_FILE_CLOSE, "作業中のﾌｧｲﾙを閉じます"},
    {ID_SAVE_SETTINGS, "保存する画像の範囲、ﾊﾟﾚｯﾄ、GIFｱﾆﾒｰｼｮﾝの設定を変更します"},
    {ID_SAVE_IMAGES, "画像をGIF、BMP またはﾋﾟﾉちゃん用ﾃﾞｰﾀﾌｧｲﾙとして保存します"},
    {ID_ABORT_SAVE, "実行中の画像の保存を中断します"},
    {ID_AUTOPLAY, "選んだﾌｧｲﾙを順に再生します"},
    {ID_END_AUTOPLAY, "連続再生を終了します"},
    {ID_SAVE_CONTOUR, "画像の輪郭を輪郭データファイルに保存します"},
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了します"},
    {ID_GLASS, "画像をｶﾞﾗｽ越しのように表示します"},
    {ID_INVERT, "画像の色を反転して表示します"},
    {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰの表示/非表示を切り替えます"},
    {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示を切り替えます"},
    {ID_ZOOM_50, "50%の大きさで表示します"},
    {ID_ZOOM_75, "75%の大きさで表示します"},
    {ID_ZOOM_100, "元の大きさで表示します"},
    {ID_ZOOM_150, "150%の大きさで表示します"},
    {ID_ZOOM_200, "200%の大きさで表示します"},
    {ID_PLAY, "再生します"},
    {ID_STOP, "再生を停止します"},
    {ID_REPEAT, "最後まで再生したら最初から繰り返します"},
    {ID_NEXT, "次のﾌﾚｰﾑを表示します"},
    {ID_PREV, "前のﾌﾚｰﾑを表示します"},
    {ID_FIRST, "先頭のﾌﾚｰﾑに移動します"},
    {ID_LAST, "最後のﾌﾚｰﾑに移動します"},
    {ID_WINDOW_CASCADE, "ｳｨﾝﾄﾞｳを重ねて表示します"},
    {ID_WINDOW_TILE_HORZ, "ｳｨﾝﾄﾞｳを並べて表示します"},
    {ID_WINDOW_ARRANGE, "ｱｲｺﾝをｳｨﾝﾄﾞｳの下に整列します"},
    {ID_OPTIONS, "ｵﾌﾟｼｮﾝを設定します"},
    {ID_HELP_CONTENTS, "ﾍﾙﾌﾟの目次を表示します"},
    {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝ、著作権を表示します"},
};

// Item codes of the menu tables besides command ids.
constexpr int kSeparator = 0;
// AddItems tests these codes and 0 before it looks up an action, so they must stay different from
// the command ids.
constexpr int kRecentFiles = -1; // the four recent-file entries
constexpr int kZoomSubmenu = -2; // "ｻｲｽﾞ変更(&Z)"

constexpr int kFile128[] = {ID_FILE_OPEN, ID_AUTOPLAY, ID_END_AUTOPLAY,
                            kRecentFiles, kSeparator,  ID_APP_EXIT};
constexpr int kFile129[] = {ID_FILE_OPEN,  ID_FILE_CLOSE, kSeparator,  ID_SAVE_SETTINGS, ID_SAVE_IMAGES,
                            ID_ABORT_SAVE, kSeparator,    ID_AUTOPLAY, ID_END_AUTOPLAY,  kSeparator,
                            kRecentFiles,  kSeparator,    ID_APP_EXIT};
constexpr int kFile130[] = {ID_FILE_OPEN,  ID_FILE_CLOSE, kSeparator,  ID_SAVE_SETTINGS, ID_SAVE_IMAGES,
                            ID_ABORT_SAVE, kSeparator,    ID_AUTOPLAY, ID_END_AUTOPLAY,  ID_SAVE_CONTOUR,
                            kSeparator,    kRecentFiles,  kSeparator,  ID_APP_EXIT};
constexpr int kFile132[] = {ID_FILE_OPEN,   ID_FILE_CLOSE, kSeparator, ID_SAVE_SETTINGS,
                            ID_SAVE_IMAGES, ID_ABORT_SAVE, kSeparator, ID_SAVE_CONTOUR,
                            kSeparator,     kRecentFiles,  kSeparator, ID_APP_EXIT};
constexpr int kView128[] = {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR};
constexpr int kViewDocument[] = {ID_GLASS,           ID_INVERT,  kSeparator,  ID_VIEW_TOOLBAR,
                                 ID_VIEW_STATUS_BAR, kSeparator, kZoomSubmenu};
constexpr int kZoom[] = {ID_ZOOM_50, ID_ZOOM_75, ID_ZOOM_100, ID_ZOOM_150, ID_ZOOM_200};
constexpr int kOperation[] = {ID_PLAY, ID_STOP, ID_REPEAT, kSeparator, ID_NEXT, ID_PREV, ID_FIRST, ID_LAST};
constexpr int kWindow[] = {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE, kSeparator, ID_OPTIONS};
// Kept as one constant because BuildMenu recognises the window menu by this text; a title typed
// separately into a table could drift from it and leave that menu without its object name.
constexpr char kWindowMenuTitle[] = "ｳｨﾝﾄﾞｳ(&W)";
constexpr int kHelp[] = {ID_HELP_CONTENTS, ID_APP_ABOUT};

// Both members only point to constant data, so the item arrays must have static lifetime, as those
// above have.
struct MenuEntry {
    const char* title;
    std::span<const int> items;
};

constexpr MenuEntry kMenu128[] = {{"ﾌｧｲﾙ(&F)", kFile128}, {"表示(&V)", kView128}, {"ﾍﾙﾌﾟ(&H)", kHelp}};
constexpr MenuEntry kMenu129[] = {{"ﾌｧｲﾙ(&F)", kFile129},
                                  {"表示(&V)", kViewDocument},
                                  {"操作(&O)", kOperation},
                                  {kWindowMenuTitle, kWindow},
                                  {"ﾍﾙﾌﾟ(&H)", kHelp}};
constexpr MenuEntry kMenu130[] = {{"ﾌｧｲﾙ(&F)", kFile130},
                                  {"表示(&V)", kViewDocument},
                                  {"操作(&O)", kOperation},
                                  {kWindowMenuTitle, kWindow},
                                  {"ﾍﾙﾌﾟ(&H)", kHelp}};
constexpr MenuEntry kMenu132[] = {{"ﾌｧｲﾙ(&F)", kFile132},
                                  {"表示(&V)", kViewDocument},
                                  {"操作(&O)", kOperation},
                                  {kWindowMenuTitle, kWindow},
                                  {"ﾍﾙﾌﾟ(&H)", kHelp}};

// GIF and BMP windows share one set of menus. An unknown id gives an empty span, over which
// BuildMenu loops zero times, so it needs no check of its own.
std::span<const MenuEntry> MenuResource(int menuId) {
    switch (menuId) {
    case IDR_MAINFRAME:
        return kMenu128;
    case IDR_MOVIE:
        return kMenu129;
    case IDR_GIF:
    case IDR_BMP:
        return kMenu130;
    case IDR_PINO:
        return kMenu132;
    default:
        return {};
    }
}

// Appends items in table order. An id without an action is skipped, since Get gives nullptr for
// it. The menu does not own the actions it is given, so the same action can stand in several
// menus. The recursion ends after one level, as kZoom holds plain command ids.
void AddItems(QMenu& menu, std::span<const int> items, const CommandActions& actions) {
    for (const int item : items) {
        if (item == kSeparator) {
            menu.addSeparator();
        } else if (item == kRecentFiles) {
            // One table code becomes kRecentFileCount entries with consecutive ids. The
            // constructor made an action for each of them over the same range, so the result of
            // Get is not tested here.
            for (int i = 0; i < kRecentFileCount; ++i)
                menu.addAction(actions.Get(ID_FILE_MRU_FILE1 + i));
        } else if (item == kZoomSubmenu) {
            QMenu* zoom = menu.addMenu(QString::fromUtf8("ｻｲｽﾞ変更(&Z)"));
            AddItems(*zoom, kZoom, actions);
        } else if (QAction* action = actions.Get(item)) {
            menu.addAction(action);
        }
    }
}

// Searches depth first: an action is tested before its submenu, and the first match in menu order
// wins.
QAction* FindIn(const QList<QAction*>& list, int commandId) {
    for (QAction* action : list) {
        // Separators and submenu titles carry no data. An invalid QVariant converts to 0, so
        // without the isValid test a search for id 0 would return the first separator.
        if (action->data().isValid() && action->data().toInt() == commandId)
            return action;
        if (QMenu* submenu = action->menu()) {
            if (QAction* found = FindIn(submenu->actions(), commandId))
                return found;
        }
    }
    return nullptr;
}

} // namespace

// The owner becomes the parent of the actions and deletes them; the hash only refers to them, so
// this object must not be used after the owner is gone.
CommandActions::CommandActions(QObject& owner) {
    for (const CommandEntry& entry : kCommands) {
        auto* action = new QAction(QString::fromUtf8(entry.text), &owner);
        action->setData(entry.commandId);
        if (entry.shortcut != kNoKey)
            action->setShortcut(QKeySequence(entry.shortcut));
        action->setCheckable(entry.checkable);
        action->setEnabled(false); // until an update handler answers
        m_actions.insert(entry.commandId, action);
    }
    // Runs after the loop over kCommands, because value() gives nullptr for an id not yet inserted
    // and the pointer is used at once.
    for (const PromptEntry& entry : kPrompts)
        m_actions.value(entry.commandId)->setStatusTip(QString::fromUtf8(entry.prompt));
    for (int i = 0; i < kRecentFileCount; ++i) {
        auto* action = new QAction(QString::fromUtf8("最近使ったﾌｧｲﾙ"), &owner);
        action->setData(ID_FILE_MRU_FILE1 + i);
        action->setEnabled(false);
        // Until file names are filled in, the menu thus shows a single grey placeholder instead of
        // a row of identical ones.
        action->setVisible(i == 0);
        action->setStatusTip(QString::fromUtf8("このﾌｧｲﾙを開きます"));
        m_actions.insert(ID_FILE_MRU_FILE1 + i, action);
    }
}

// Each call makes new menus, so a second call with the same id gives a second set over the same
// actions. The menus belong to parent, and the returned list only refers to them.
QList<QMenu*> MenuBuilder::BuildMenu(int menuId, const CommandActions& actions, QWidget* parent) {
    QList<QMenu*> menus;
    for (const MenuEntry& entry : MenuResource(menuId)) {
        auto* menu = new QMenu(QString::fromUtf8(entry.title), parent);
        // The string_view makes this a comparison of the characters; two plain char pointers would
        // be compared by address.
        if (std::string_view(entry.title) == kWindowMenuTitle)
            menu->setObjectName(QString::fromLatin1(kWindowMenuName));
        AddItems(*menu, entry.items, actions);
        menus.append(menu);
    }
    return menus;
}

// The bar's own actions are the menu titles, which BuildMenu gives no command id, so a match comes
// from inside the menus.
QAction* MenuBuilder::FindCommand(const QMenuBar& menuBar, int commandId) {
    return FindIn(menuBar.actions(), commandId);
}
