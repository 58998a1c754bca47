#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP (a Ctrl+C, a logout, a shutdown): the request to stop is noted at once,
// so that every output file fails to write and to commit from then on, and the signal is handed to
// the event loop, which calls onStop with it.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(std::function<void(int)> onStop, QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Installs the handlers; false when the pipe to the event loop cannot be made.
    [[nodiscard]] bool Install();

private:
    void OnReadable();

    std::function<void(int)> m_onStop;
    QSocketNotifier* m_pNotifier = nullptr;
    int m_fds[2] = {-1, -1};
};
