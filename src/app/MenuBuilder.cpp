#include "app/MenuBuilder.h"

#include "app/CommandIds.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>

#include <span>

namespace {

struct ItemSpec {
    int commandId;    // 0 for a separator
    const char* text; // the label, then a tab and the key text where the menu shows one
    int shortcut;     // combined key and modifiers, 0 for none
    bool checkable;
    bool enabled;
};

constexpr int kNoKey = 0;
constexpr ItemSpec kSeparator{0, nullptr, kNoKey, false, false};

constexpr ItemSpec kFileItems[] = {
    {ID_FILE_OPEN, "開く(&O)...\tCtrl+O", (Qt::CTRL | Qt::Key_O).toCombined(), false, false},
    {ID_AUTOPLAY, "連続再生(&A)...", kNoKey, false, false},
    {ID_END_AUTOPLAY, "連続再生の終了(&R)\tEND", QKeyCombination(Qt::Key_End).toCombined(), false, false},
    {ID_FILE_MRU_FILE1, "最近使ったﾌｧｲﾙ", kNoKey, false, false},
    kSeparator,
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", kNoKey, false, true},
};

constexpr ItemSpec kViewItems[] = {
    {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰ(&T)", kNoKey, true, true},
    {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", kNoKey, true, true},
};

constexpr ItemSpec kHelpItems[] = {
    {ID_HELP_CONTENTS, "目次(&C)", kNoKey, false, false},
    {ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", kNoKey, false, false},
};

struct MenuSpec {
    const char* title;
    std::span<const ItemSpec> items;
};

constexpr MenuSpec kNoDocumentMenu[] = {
    {"ﾌｧｲﾙ(&F)", kFileItems},
    {"表示(&V)", kViewItems},
    {"ﾍﾙﾌﾟ(&H)", kHelpItems},
};

void AddItem(QMenu& menu, const ItemSpec& spec) {
    if (spec.commandId == 0) {
        menu.addSeparator();
        return;
    }
    QAction* action = menu.addAction(QString::fromUtf8(spec.text));
    action->setData(spec.commandId);
    if (spec.shortcut != kNoKey) {
        action->setShortcut(QKeySequence(spec.shortcut));
    }
    action->setCheckable(spec.checkable);
    action->setChecked(spec.checkable); // the bars start visible
    action->setEnabled(spec.enabled);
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
    for (const MenuSpec& spec : kNoDocumentMenu) {
        QMenu* menu = menuBar.addMenu(QString::fromUtf8(spec.title));
        for (const ItemSpec& item : spec.items) {
            AddItem(*menu, item);
        }
    }
}

QAction* MenuBuilder::FindCommand(const QMenuBar& menuBar, int commandId) {
    return FindIn(menuBar.actions(), commandId);
}
