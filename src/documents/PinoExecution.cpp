#include "documents/PinoDoc.h"

#include "platform/host/SoundPlayer.h"
#include "platform/io/InputFile.h"
#include "platform/text/PathNames.h"

#include <algorithm>
#include <vector>

namespace {

enum class RunStep { Next, BackwardGoto, End };

// One command of the main run as the walks see it: no picture, no sound, the next index and the
// return point of the walk. "SUB" reached by the run keeps it on the same command.
RunStep StepOfRun(const CPinoDoc& doc, int32_t i, int32_t& ret, int32_t& next, int32_t& target) {
    const std::string& command = doc.m_strCommand[i];
    next = i + 1;
    if (command == "GOTO") {
        target = LeadingNumber(doc.m_strArgument[i]);
        if (uint32_t(doc.m_nLine[i]) >= uint32_t(target))
            return RunStep::BackwardGoto;
        next = doc.FindLine(target, i + 1);
    } else if (command == "END") {
        return RunStep::End;
    } else if (command == "GOSUB") {
        ret = i + 1;
        next = doc.FindSub(doc.m_strArgument[i], i + 1);
    } else if (command == "RETURN") {
        next = ret;
    } else if (command == "SUB") {
        ret = i + 1;
        next = i;
    }
    return RunStep::Next;
}

} // namespace

int32_t CPinoDoc::FindLine(int32_t line, int32_t fallback) const {
    for (int32_t i = 0; i < m_nCommandCount; ++i) {
        if (m_nLine[i] == line)
            return i;
    }
    return fallback;
}

int32_t CPinoDoc::FindSub(const std::string& label, int32_t fallback) const {
    for (int32_t i = 0; i < m_nCommandCount; ++i) {
        if (m_strCommand[i] == "SUB" && m_strArgument[i] == label)
            return i + 1;
    }
    return fallback;
}

int64_t CPinoDoc::WalkLimit() const {
    return int64_t(m_nCommandCount) * (int64_t(m_nCommandCount) + 1);
}

void CPinoDoc::ExecuteStep() {
    const int32_t c = m_nCurCommand;
    if (c < 0 || c >= m_nCommandCount)
        return;
    const std::string& command = m_strCommand[c];
    m_nNextCommand = c + 1;
    if (command == "START" || command == "SHOW") {
        // A frame file that cannot be read leaves the picture shown before.
        (void)LoadFrame();
    } else if (command == "PLAY") {
        PlaySoundCommand();
    } else if (command == "GOTO") {
        m_nNextCommand = FindLine(LeadingNumber(m_strArgument[c]), c + 1);
    } else if (command == "GOSUB") {
        m_nReturnCommand = c + 1;
        m_nNextCommand = FindSub(m_strArgument[c], c + 1);
    } else if (command == "RETURN") {
        m_nNextCommand = m_nReturnCommand;
    } else if (command == "END") {
        m_nNextCommand = 0;
    } else if (command == "SUB") {
        // Reached by the run itself: the step stays on it.
        m_nReturnCommand = c + 1;
        m_nNextCommand = c;
    }
}

void CPinoDoc::PlaySoundCommand() {
    const int32_t c = m_nCurCommand;
    if (c < 0 || c >= m_nCommandCount || m_strCommand[c] != "PLAY")
        return;
    std::string path;
    if (FindFileIgnoringCase(m_strArgument[c], path) && CanOpenForReading(path))
        m_pSoundPlayer->Play(path);
}

void CPinoDoc::ScanScript() {
    m_nFrameCount = 0;
    m_nLoopFrame = 0;
    const int32_t n = m_nCommandCount;
    if (n <= 0)
        return;
    // The step at which each (command, return point) pair was first reached: a run that comes back
    // to one repeats from there for ever, so it ends there and repeats from that frame.
    std::vector<int32_t> firstStep(size_t(WalkLimit()), -1);
    int32_t i = 0;
    int32_t ret = 0;
    for (;;) {
        int32_t& seen = firstStep[size_t(i) * size_t(n + 1) + size_t(ret)];
        if (seen >= 0) {
            m_nLoopFrame = seen;
            return;
        }
        seen = m_nFrameCount;
        int32_t next = 0;
        int32_t target = 0;
        const RunStep step = StepOfRun(*this, i, ret, next, target);
        if (step == RunStep::BackwardGoto) {
            // A "GOTO" to its own line would resume on itself, one past the last frame: the run
            // then stays on the last frame's picture, so the repeat does too.
            m_nLoopFrame = std::min(CountStepsToLine(target, 0), std::max(m_nFrameCount - 1, 0));
            return;
        }
        if (step == RunStep::End)
            return;
        ++m_nFrameCount;
        if (next >= n)
            return;
        i = next;
    }
}

int32_t CPinoDoc::CountStepsToLine(int32_t line, int32_t fallback) const {
    const int32_t n = m_nCommandCount;
    if (n <= 0)
        return fallback;
    if (m_nLine[0] == line)
        return 0;
    int32_t i = 0;
    int32_t ret = 0;
    const int64_t limit = WalkLimit();
    for (int32_t steps = 0; steps < limit;) {
        int32_t next = 0;
        int32_t target = 0;
        const RunStep step = StepOfRun(*this, i, ret, next, target);
        if (step == RunStep::BackwardGoto)
            return fallback;
        if (step == RunStep::End)
            return steps;
        if (next >= n)
            return fallback;
        ++steps;
        if (m_nLine[next] == line)
            return steps;
        i = next;
    }
    return fallback;
}

void CPinoDoc::SeekFrame(int32_t n) {
    if (n == 0) {
        m_nCurCommand = 0;
        m_nReturnCommand = 0;
        return;
    }
    if (n < 0 || n > WalkLimit())
        return;
    int32_t i = 0;
    int32_t ret = 0;
    for (int32_t steps = 0;;) {
        int32_t next = 0;
        int32_t target = 0;
        const RunStep step = StepOfRun(*this, i, ret, next, target);
        if (step == RunStep::BackwardGoto)
            return;
        if (step == RunStep::End) {
            m_nCurCommand = i;
            m_nReturnCommand = ret;
            return;
        }
        if (next >= m_nCommandCount)
            return;
        if (++steps == n) {
            m_nCurCommand = next;
            m_nReturnCommand = ret;
            return;
        }
        i = next;
    }
}

bool CPinoDoc::LoadsPicture(int32_t c) const {
    return c >= 0 && c < m_nCommandCount && (m_strCommand[c] == "START" || m_strCommand[c] == "SHOW");
}

std::vector<int32_t> CPinoDoc::PictureCommandsBefore(int32_t n) const {
    std::vector<int32_t> found;
    if (m_nCommandCount <= 0 || n <= 0 || n > WalkLimit())
        return found;
    int32_t i = 0;
    int32_t ret = 0;
    for (int32_t steps = 0;;) {
        if (LoadsPicture(i))
            found.push_back(i);
        if (++steps == n)
            break;
        int32_t next = 0;
        int32_t target = 0;
        if (StepOfRun(*this, i, ret, next, target) != RunStep::Next || next >= m_nCommandCount)
            break;
        i = next;
    }
    return found;
}

void CPinoDoc::PositionFrame(int32_t n) {
    m_nCurFrame = n;
    SeekFrame(n);
    const int32_t c = m_nCurCommand;
    const bool loads = LoadsPicture(c);
    // A step without a picture (or whose picture cannot be read) shows the picture of the last step
    // before it whose picture can, whatever was shown before.
    if (!loads || !LoadFrame()) {
        const std::vector<int32_t> earlier = PictureCommandsBefore(n);
        for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
            m_nCurCommand = *it;
            if (LoadFrame())
                break;
        }
        m_nCurCommand = c;
    }
    if (loads)
        m_nNextCommand = c + 1;
    else
        ExecuteStep();
}
