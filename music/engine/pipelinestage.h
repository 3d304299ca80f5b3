// What every stage of a song's pipeline shares: the controls (pause, resume,
// wake, clear), the two semaphores its worker sleeps on, its mutex, the ring
// it writes and owns, and the way it tells the Player about errors and status.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "music/engine/mutex.h"
#include "music/engine/semaphore.h"

class Event;
class EventTarget;
class PropertyAccess;
class PullBuffer;
struct EngineContext;

class PipelineStage {
public:
    // Longest text of an error or status report, terminator included; longer texts are cut.
    static constexpr int kReportSize = 4096;

    explicit PipelineStage(EngineContext* context);
    // A derived stage stops and joins its own worker first (BeginExit, then its join).
    virtual ~PipelineStage();
    PipelineStage(const PipelineStage&) = delete;
    PipelineStage& operator=(const PipelineStage&) = delete;

    // Sets the paused flag and wakes the worker, so that a sleeping worker notices.
    virtual int32_t Pause();
    virtual int32_t Resume();
    virtual int32_t Wake();
    // Empties the ring this stage writes.
    virtual int32_t Clear();
    virtual int32_t SetProperties(PropertyAccess* properties);
    virtual int32_t SetInputBuffer(PullBuffer* ring);
    // Posts the text (an ErrorTextEvent) and then kEventStopAfterError to the Player.
    [[gnu::format(printf, 2, 3)]] virtual void ReportError(const char* format, ...);
    // Posts the text as a StatusTextEvent.
    [[gnu::format(printf, 2, 3)]] virtual void ReportStatus(const char* format, ...);
    // "[S P|R fill%]" on the standard output.
    virtual void DebugPrint();
    // Waits for a wake; true when the stage is being destroyed and the worker must end.
    virtual bool Sleep();

    // The pipeline's number, stamped on every event this stage posts.
    void SetGeneration(uint32_t generation) { generation_ = generation; }
    uint32_t Generation() const { return generation_.load(); }

    // Whether the stage got its semaphores, its mutex and its stop report:
    // a stage without them must not start its worker.
    bool Ready() const;

    bool IsPaused() const { return paused_.load(); }
    bool IsExiting() const { return exiting_.load(); }
    EngineContext* Context() const { return context_; }

protected:
    // Under the mutex: exiting set, paused cleared, both semaphores signalled,
    // so that a waiting worker runs on and sees that it has to end.
    void BeginExit();
    // Stamps the event with the pipeline's number; deletes it when there is nobody to tell.
    void Post(Event* event);

    Semaphore sleepSemaphore_;
    Semaphore pauseSemaphore_;
    Mutex mutex_;
    EventTarget* const eventTarget_;
    PullBuffer* outputBuffer_ = nullptr;  // owned
    PullBuffer* inputBuffer_ = nullptr;
    PropertyAccess* properties_ = nullptr;
    std::atomic<bool> paused_{false};
    std::atomic<bool> exiting_{false};
    std::atomic<uint32_t> generation_{0};
    EngineContext* const context_;

private:
    // Made with the stage, so that a failure can always make the Player drop the song.
    std::unique_ptr<Event> stopReport_;
};
