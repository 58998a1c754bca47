/*
 * Shows a document's message in a modal Qt box and turns the way it is left into a PromptAnswer.
 * The short call only decides whether a hint belongs under the text, then hands over to the
 * detailed one, which builds a new box for each message. Between messages only the parent widget
 * is kept.
 */
#include "qt/QtPrompt.h"

#include "documents/GifDoc.h"
#include "qt/DialogLooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace {

// The length goes along because a string_view need not end in a zero byte.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The option that opens the GIFs these messages refuse or cut short.
const char kAnyPaletteHint[] =
    "ｳｨﾝﾄﾞｳ > ｵﾌﾟｼｮﾝ の「256色未満のGIFと1024フレームを超えるGIFも開く」をオンにすると開けます。";

} // namespace

PromptAnswer QtPrompt::MessageBox(std::string_view text, PromptButtons buttons, PromptIcon icon) {
    // Compares the characters, so the hint appears only for exactly these two messages.
    const bool optionHelps = text == kGifTableSizeMessage || text == kGifFirstFramesMessage;
    return DetailedMessageBox(text, optionHelps ? std::string_view(kAnyPaletteHint) : std::string_view(),
                              buttons, icon);
}

PromptAnswer QtPrompt::DetailedMessageBox(std::string_view text, std::string_view detail,
                                          PromptButtons buttons, PromptIcon icon) {
    QMessageBox box(m_pParent);
    ShowCloseButtonOnly(box);
    box.setWindowTitle(QStringLiteral("Tarvo"));
    box.setText(FromUtf8(text));
    if (!detail.empty())
        box.setInformativeText(FromUtf8(detail));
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
        // Every result but Yes, a dismissed box included, counts as No.
        return box.exec() == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    // The result is not needed: however the box is left, the answer is Ok.
    box.exec();
    return PromptAnswer::Ok;
}
