#pragma once
// The sound player component: plays one WAV file asynchronously, looping until stopped.

#include <QObject>
#include <QString>

#include <memory>

class QSoundEffect;

class TWave : public QObject {
public:
    explicit TWave(QObject* Parent = nullptr);
    ~TWave() override;

    // The whole name is kept, whatever its length.
    void SetFileName(const QString& Name);
    QString FileName() const { return m_fileName; }

    // Starts the file looping without end and returns at once. No audio output device, or a
    // file that cannot be found or played: silence, nothing reported.
    void Play();

    // Ends the loop at once.
    void Stop();

    // Whether a loop is playing now (a file that failed to load is not).
    bool IsPlaying() const;

private:
    QString m_fileName;
    std::unique_ptr<QSoundEffect> m_effect;
};
