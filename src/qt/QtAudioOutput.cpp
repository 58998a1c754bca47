/*
 * Passes 16-bit samples from the writing thread to an audio sink through a byte queue guarded by a
 * mutex. Start empties the queue, sets its limit and posts the opening of the sink to the object's
 * own thread; Write appends, and the sink pulls through readData. Samples written before the sink
 * opens wait in the queue, up to the limit.
 */
#include "qt/QtAudioOutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMetaObject>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace {

// How much sound may wait for the device: a quarter of a second.
constexpr double kQueueSeconds = 0.25;

} // namespace

CSampleQueue::CSampleQueue(QObject* parent) : QIODevice(parent) {}

void CSampleQueue::Push(const char* data, qint64 bytes) {
    QMutexLocker lock(&m_mutex);
    m_bytes.append(data, bytes);
    m_nPushed += bytes;
    // Cuts from the front to keep the newest bytes: with a limit of 44100 and 50000 bytes queued,
    // the first 5900 go. A limit of 0 means none.
    if (m_nLimit > 0 && m_bytes.size() > m_nLimit)
        m_bytes.remove(0, m_bytes.size() - m_nLimit);
}

void CSampleQueue::Clear() {
    QMutexLocker lock(&m_mutex);
    m_bytes.clear();
}

void CSampleQueue::SetLimit(qint64 bytes) {
    QMutexLocker lock(&m_mutex);
    m_nLimit = bytes;
}

qint64 CSampleQueue::Queued() const {
    QMutexLocker lock(&m_mutex);
    return m_bytes.size();
}

qint64 CSampleQueue::Pushed() const {
    QMutexLocker lock(&m_mutex);
    return m_nPushed;
}

qint64 CSampleQueue::bytesAvailable() const {
    return Queued() + QIODevice::bytesAvailable();
}

qint64 CSampleQueue::readData(char* data, qint64 maxSize) {
    QMutexLocker lock(&m_mutex);
    const qint64 taken = std::min<qint64>(maxSize, m_bytes.size());
    std::memcpy(data, m_bytes.constData(), size_t(taken));
    m_bytes.remove(0, taken);
    // Zeros are silence in signed 16-bit samples. A request for 4096 bytes with 1000 queued gets
    // those 1000 and 3096 zeros, and still reports 4096.
    std::memset(data + taken, 0, size_t(maxSize - taken));
    return maxSize;
}

qint64 CSampleQueue::writeData(const char* data, qint64 size) {
    Push(data, size);
    return size;
}

CQtAudioOutput::CQtAudioOutput(QObject* parent)
    : QObject(parent), m_device(QMediaDevices::defaultAudioOutput()), m_pQueue(new CSampleQueue(this)) {}

CQtAudioOutput::~CQtAudioOutput() {
    CloseSink();
}

bool CQtAudioOutput::Start(const AudioFormat& format) {
    if (m_device.isNull() || format.sampleRate <= 0 || format.channels <= 0)
        return false;
    m_nChannels = format.channels;
    m_pQueue->Clear();
    // Truncating to whole frames first keeps the limit a multiple of the frame size: 44100 Hz
    // stereo gives 11025 frames, or 44100 bytes.
    m_pQueue->SetLimit(qint64(kQueueSeconds * format.sampleRate) * format.channels * 2);
    const int rate = format.sampleRate;
    const int channels = format.channels;
    // Runs later from this object's event loop, so the values are captured by copy, and the true
    // returned below does not tell whether the sink opened.
    QMetaObject::invokeMethod(
        this, [this, rate, channels] { OpenSink(rate, channels); }, Qt::QueuedConnection);
    return true;
}

void CQtAudioOutput::Write(const int16_t* samples, size_t frameCount, double) {
    if (samples && frameCount > 0 && m_nChannels > 0)
        m_pQueue->Push(reinterpret_cast<const char*>(samples), qint64(frameCount) * m_nChannels * 2);
}

void CQtAudioOutput::Stop() {
    m_pQueue->Clear();
    QMetaObject::invokeMethod(
        this, [this] { CloseSink(); }, Qt::QueuedConnection);
}

void CQtAudioOutput::OpenSink(int sampleRate, int channels) {
    CloseSink();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!m_device.isFormatSupported(format))
        return; // the device cannot play it: silence
    m_pSink = new QAudioSink(m_device, format, this);
    // The queue stays open when a sink closes, so a later sink reuses it as it is.
    if (!m_pQueue->isOpen())
        (void)m_pQueue->open(QIODevice::ReadOnly);
    m_pSink->start(m_pQueue);
}

void CQtAudioOutput::CloseSink() {
    if (!m_pSink)
        return;
    m_pSink->stop();
    delete m_pSink;
    m_pSink = nullptr;
}
