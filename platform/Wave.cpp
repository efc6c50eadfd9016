#include "platform/Wave.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

TWave::TWave(QObject* parent) : QObject(parent) {}

TWave::~TWave() = default;

void TWave::SetFileName(const QString& name) {
    fileName_ = name;
}

void TWave::Play() {
    Stop();
    if (fileName_.isEmpty() || QMediaDevices::audioOutputs().isEmpty()) return;
    // A fresh effect per play: the sound effect loads its source asynchronously and starts
    // when the data is there; a source that fails to load stays silent.
    effect_ = std::make_unique<QSoundEffect>(QMediaDevices::defaultAudioOutput());
    effect_->setLoopCount(QSoundEffect::Infinite);
    effect_->setSource(QUrl::fromLocalFile(QFileInfo(fileName_).absoluteFilePath()));
    effect_->play();
}

void TWave::Stop() {
    if (effect_) {
        effect_->stop();
        effect_.reset();
    }
}

bool TWave::IsPlaying() const {
    return effect_ && effect_->isPlaying() && effect_->status() != QSoundEffect::Error;
}
