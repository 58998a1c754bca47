#pragma once

#include "platform/host/AudioOutput.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QIODevice>
#include <QMutex>
#include <QObject>

#include <memory>

class QAudioSink;

// The samples between the movie's thread and the audio device: written without waiting, read by the
// device as it plays; silence while it runs dry, so that the device keeps its pace.
class CSampleQueue : public QIODevice {
    Q_OBJECT

public:
    explicit CSampleQueue(QObject* parent = nullptr);

    // Adds samples; beyond the limit the oldest are dropped, so that the sound never falls far
    // behind the picture.
    void Push(const char* data, qint64 bytes);
    void Clear();
    void SetLimit(qint64 bytes);
    qint64 Queued() const;
    // Bytes pushed since the queue was made.
    qint64 Pushed() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    mutable QMutex m_mutex;
    QByteArray m_bytes;
    qint64 m_nLimit = 0;
    qint64 m_nPushed = 0;
};

// The movie's sound through Qt Multimedia's default output. The device is opened and closed on the
// thread the object lives on; the movie's thread only queues samples and asks for that.
class CQtAudioOutput : public QObject, public AudioOutput {
    Q_OBJECT

public:
    explicit CQtAudioOutput(QObject* parent = nullptr);
    ~CQtAudioOutput() override;

    [[nodiscard]] bool Start(const AudioFormat& format) override;
    void Write(const int16_t* samples, size_t frameCount, double position) override;
    void Stop() override;

    // Whether there was an output device when the object was made.
    bool HasDevice() const { return !m_device.isNull(); }
    const CSampleQueue& Queue() const { return *m_pQueue; }

private:
    void OpenSink(int sampleRate, int channels);
    void CloseSink();

    QAudioDevice m_device;
    CSampleQueue* m_pQueue = nullptr;
    QAudioSink* m_pSink = nullptr;
    int m_nChannels = 0;
};
