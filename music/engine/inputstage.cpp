/*
 * Gives inputs their common base: it keeps the location, refuses seeks, lengths and URLs, and
 * passes wakes to the stage that reads the ring. consumerMutex_ makes linking, unlinking and
 * waking exclude one another.
 */
#include "music/engine/inputstage.h"

#include <new>

#include "music/engine/engineerror.h"
#include "music/engine/pullbuffer.h"

int32_t InputStage::SetUrl(const char* text) {
    try {
        url_ = text ? text : "";
    } catch (const std::bad_alloc&) {
        return kErrorAllocationFailed;
    }
    return kErrorSuccess;
}

int32_t InputStage::Close() {
    if (outputBuffer_) outputBuffer_->Clear();
    return kErrorSuccess;
}

int32_t InputStage::Seek(int64_t*, int64_t, int32_t) { return kErrorSeekNotSupported; }

bool InputStage::AcceptsUrl(const char*, bool*) { return false; }

int32_t InputStage::GetLength(int64_t*) { return kErrorSeekNotSupported; }

void InputStage::SetConsumer(PipelineStage* consumer) {
    std::lock_guard<std::mutex> lock(consumerMutex_);
    consumer_ = consumer;
}

void InputStage::RemoveConsumer(PipelineStage* consumer) {
    std::lock_guard<std::mutex> lock(consumerMutex_);
    // A stage already replaced must not cut its successor's link.
    if (consumer_ == consumer) consumer_ = nullptr;
}

void InputStage::WakeConsumer() {
    std::lock_guard<std::mutex> lock(consumerMutex_);
    // Called under the lock, so no wake is still running once RemoveConsumer returns.
    if (consumer_) consumer_->Wake();
}
