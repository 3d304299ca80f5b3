/*
 * Gives a pipeline's stages their shared control and reporting. Control calls change a flag and
 * signal a semaphore under the mutex, and a worker blocked in Sleep then runs on and learns
 * whether it has to end. Reports leave through Post, stamped with the pipeline's number so that
 * the Player can tell late ones from current ones. The output ring is deleted with the stage, the
 * input ring is not.
 */
#include "music/engine/pipelinestage.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/events.h"
#include "music/engine/pullbuffer.h"
#include "music/engine/newsmall.h"

PipelineStage::PipelineStage(EngineContext* context)
    : eventTarget_(context ? context->eventTarget : nullptr),
      context_(context),
      stopReport_(NewSmall<Event>(kEventStopAfterError)) {}

PipelineStage::~PipelineStage() {
    BeginExit();
    delete outputBuffer_;
}

bool PipelineStage::Ready() const {
    return sleepSemaphore_.Ready() && pauseSemaphore_.Ready() && mutex_.Ready() && stopReport_;
}

void PipelineStage::BeginExit() {
    MutexLock lock(mutex_);
    // Set before the signals, so that a worker woken by them already reads true from Sleep.
    exiting_ = true;
    paused_ = false;
    sleepSemaphore_.Signal();
    pauseSemaphore_.Signal();
}

int32_t PipelineStage::Pause() {
    MutexLock lock(mutex_);
    paused_ = true;
    // Wake locks mutex_ again while it is held here, so this relies on Mutex letting one thread
    // lock it twice.
    Wake();
    return kErrorSuccess;
}

int32_t PipelineStage::Resume() {
    MutexLock lock(mutex_);
    paused_ = false;
    pauseSemaphore_.Signal();
    return kErrorSuccess;
}

int32_t PipelineStage::Wake() {
    MutexLock lock(mutex_);
    sleepSemaphore_.Signal();
    return kErrorSuccess;
}

int32_t PipelineStage::Clear() {
    if (outputBuffer_) return outputBuffer_->Clear();
    return kErrorSuccess;
}

int32_t PipelineStage::SetProperties(PropertyAccess* properties) {
    MutexLock lock(mutex_);
    properties_ = properties;
    return kErrorSuccess;
}

int32_t PipelineStage::SetInputBuffer(PullBuffer* ring) {
    MutexLock lock(mutex_);
    inputBuffer_ = ring;
    return kErrorSuccess;
}

void PipelineStage::Post(Event* event) {
    // A stage that was given no number stamps 0, which the Player never treats as stale.
    if (event) event->generation = generation_;
    if (eventTarget_) {
        eventTarget_->PostEvent(event);
    } else {
        delete event;
    }
}

void PipelineStage::ReportError(const char* format, ...) {
    char text[kReportSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    Post(ErrorTextEvent::Create(text));
    // The first error uses the stop event made with the stage; release leaves null behind, so
    // later errors have to allocate theirs.
    Event* stop = stopReport_.release();
    Post(stop ? stop : NewSmall<Event>(kEventStopAfterError));
}

void PipelineStage::ReportStatus(const char* format, ...) {
    char text[kReportSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    Post(StatusTextEvent::Create(text));
}

void PipelineStage::DebugPrint() {
    // Without an output ring the fill counts as 0, so a paused stage prints "[S P 0]".
    const long fill = outputBuffer_ ? long(outputBuffer_->GetFillPercent()) : 0L;
    std::printf("[%c %c %ld]", 'S', paused_ ? 'P' : 'R', fill);
}

bool PipelineStage::Sleep() {
    sleepSemaphore_.Wait();
    return exiting_.load();
}
