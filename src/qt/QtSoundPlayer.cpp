/*
 * Plays one sound at a time through a single reused QSoundEffect.
 */
#include "qt/QtSoundPlayer.h"

#include <QSoundEffect>
#include <QString>
#include <QUrl>

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::Play(const std::string& path) {
    if (!m_pEffect)
        m_pEffect = std::make_unique<QSoundEffect>();
    m_pEffect->stop();
    const QUrl source = QUrl::fromLocalFile(QString::fromStdString(path));
    // Setting the source only when it differs lets a repeated sound use what is already loaded.
    if (m_pEffect->source() != source)
        m_pEffect->setSource(source);
    m_pEffect->play();
}
