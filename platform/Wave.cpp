#include "platform/Wave.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

TWave::TWave(QObject* Parent) : QObject(Parent) {}

TWave::~TWave() = default;

void TWave::SetFileName(const QString& Name) {
    m_fileName = Name;
}

void TWave::Play() {
    Stop();
    if (m_fileName.isEmpty() || QMediaDevices::audioOutputs().isEmpty()) return;
    // A fresh effect per play: the sound effect loads its source asynchronously and starts
    // when the data is there; a source that fails to load stays silent.
    m_effect = std::make_unique<QSoundEffect>(QMediaDevices::defaultAudioOutput());
    m_effect->setLoopCount(QSoundEffect::Infinite);
    m_effect->setSource(QUrl::fromLocalFile(QFileInfo(m_fileName).absoluteFilePath()));
    m_effect->play();
}

void TWave::Stop() {
    if (m_effect) {
        m_effect->stop();
        m_effect.reset();
    }
}

bool TWave::IsPlaying() const {
    return m_effect && m_effect->isPlaying() && m_effect->status() != QSoundEffect::Error;
}
