/*
 * Shows a message in a modal box and turns the button pressed into a PromptAnswer. The exec call
 * runs its own event loop, so the caller waits for the answer while other events are still
 * handled.
 */
#include "qt/QtPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

PromptAnswer QtPrompt::MessageBox(std::string_view text, PromptButtons buttons, PromptIcon icon) {
    QMessageBox box(m_pParent);
    box.setWindowTitle(QStringLiteral("Tarvo"));
    box.setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    switch (icon) {
    case PromptIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case PromptIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case PromptIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case PromptIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    if (buttons == PromptButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Any result but Yes counts as No, including a box closed without pressing a button.
        return box.exec() == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return PromptAnswer::Ok;
}
