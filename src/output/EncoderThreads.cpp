/*
 * Gives every worker thread a GIF encoder allocated before the first thread starts, so a failed
 * allocation returns with nothing running.
 */
#include "output/EncoderThreads.h"

#include "platform/io/ThreadBudget.h"

#include <new>
#include <system_error>

bool EncoderThreads::Start(int workers, const std::function<void(GifEncoder&)>& work) {
    for (int i = 0; i < workers; ++i) {
        auto encoder = std::make_unique<GifEncoder>();
        if (!encoder->Allocate())
            break;
        m_encoders.push_back(std::move(encoder));
    }
    if (m_encoders.size() != size_t(workers)) {
        m_encoders.clear();
        return false;
    }
    try {
        // The lambda keeps its own copy of `work` and a plain pointer to an encoder that
        // m_encoders owns.
        for (auto& encoder : m_encoders)
            m_threads.emplace_back([work, e = encoder.get()] {
                NameThisThread("tarvo-encode");
                work(*e);
            });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void EncoderThreads::Join() {
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    // Only after the joins, since the threads use these encoders until they end.
    m_encoders.clear();
}
