#include "app/MenuBuilder.h"

#include "app/CommandIds.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>

#include <span>

namespace {

struct ItemEntry {
    int commandId;    // 0 for a separator
    const char* text; // the label, then a tab and the key text where the menu shows one
    int shortcut;     // combined key and modifiers, 0 for none
    bool checkable;
    bool enabled;
};

constexpr int kNoKey = 0;
constexpr ItemEntry kSeparator{0, nullptr, kNoKey, false, false};

constexpr ItemEntry kFileItems[] = {
    {ID_FILE_OPEN, "開く(&O)...\tCtrl+O", (Qt::CTRL | Qt::Key_O).toCombined(), false, false},
    {ID_AUTOPLAY, "連続再生(&A)...", kNoKey, false, false},
    {ID_END_AUTOPLAY, "連続再生の終了(&R)\tEND", QKeyCombination(Qt::Key_End).toCombined(), false, false},
    {ID_FILE_MRU_FILE1, "最近使ったﾌｧｲﾙ", kNoKey, false, false},
    kSeparator,
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", kNoKey, false, true},
};

constexpr ItemEntry kViewItems[] = {
    {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰ(&T)", kNoKey, true, true},
    {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", kNoKey, true, true},
};

constexpr ItemEntry kHelpItems[] = {
    {ID_HELP_CONTENTS, "目次(&C)", kNoKey, false, false},
    {ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", kNoKey, false, false},
};

struct MenuEntry {
    const char* title;
    std::span<const ItemEntry> items;
};

constexpr MenuEntry kNoDocumentMenu[] = {
    {"ﾌｧｲﾙ(&F)", kFileItems},
    {"表示(&V)", kViewItems},
    {"ﾍﾙﾌﾟ(&H)", kHelpItems},
};

void AddItem(QMenu& menu, const ItemEntry& entry) {
    if (entry.commandId == 0) {
        menu.addSeparator();
        return;
    }
    QAction* action = menu.addAction(QString::fromUtf8(entry.text));
    action->setData(entry.commandId);
    if (entry.shortcut != kNoKey) {
        action->setShortcut(QKeySequence(entry.shortcut));
    }
    action->setCheckable(entry.checkable);
    action->setChecked(entry.checkable); // the bars start visible
    action->setEnabled(entry.enabled);
}

QAction* FindIn(const QList<QAction*>& actions, int commandId) {
    for (QAction* action : actions) {
        if (action->data().isValid() && action->data().toInt() == commandId) {
            return action;
        }
        if (QMenu* submenu = action->menu()) {
            if (QAction* found = FindIn(submenu->actions(), commandId)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

void MenuBuilder::BuildNoDocumentMenu(QMenuBar& menuBar) {
    for (const MenuEntry& menuEntry : kNoDocumentMenu) {
        QMenu* menu = menuBar.addMenu(QString::fromUtf8(menuEntry.title));
        for (const ItemEntry& item : menuEntry.items) {
            AddItem(*menu, item);
        }
    }
}

QAction* MenuBuilder::FindCommand(const QMenuBar& menuBar, int commandId) {
    return FindIn(menuBar.actions(), commandId);
}
