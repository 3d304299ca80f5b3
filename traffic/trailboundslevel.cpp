/*
 * Combines the error and radius bounds of short spans into bounds for spans twice as long, level
 * by level. Values enter at the finest level, and a level passes a result to its coarser neighbour
 * when the second half of the wider span arrives. push() must advance by one span each time,
 * because get() works out slots from the newest index alone. The levels have to be linked first,
 * or nothing reaches the coarser ones.
 */
#include "traffic/trailboundslevel.h"

#include <algorithm>

#include "coms/viewfrustum.h"

// The count is at least 1 because slot() and get() take remainders by it.
TrailBoundsLevel::TrailBoundsLevel(int entryCount, int level)
    : count_(std::max(entryCount, 1)), level_(level), entries_(new TrailBoundsEntry[count_]) {}

TrailBoundsLevel::~TrailBoundsLevel() = default;

void TrailBoundsLevel::pushValues(int index, float e0, float e1, const float* r) {
    const int span = 1 << level_;
    TrailBoundsEntry& e = entries_[slot(write_ - 1)];
    e.error0 = e0;
    e.error1 = e1;
    if (r) e.radius = *r;
    write_ = slot(write_ + 1);
    // With 8 entries of span 2, pushing index 20 gives offset 8. get(20) then finds i = 6, the
    // slot just written, while i = 7 is the span still to come.
    offset_ = index + 2 * span - count_ * span;
    for (int s : {slot(write_ - 1), write_}) {
        entries_[s].error0 = kTrailBoundsUnwritten;
        entries_[s].error1 = kTrailBoundsUnwritten;
        if (r) entries_[s].radius = kTrailBoundsUnwritten;
    }
    // With span 2, index 2 completes the coarser span 0 to 3; a half with errors 0.2 and 0.4 gives
    // it 0.9.
    if (coarser_ && (index + span) % (2 * span) == 0) {
        // The entry of the previous push: the first half of the coarser span.
        const TrailBoundsEntry& p = entries_[slot(write_ - 3)];
        if (r) {
            coarser_->push(index - span, 1.5f * (p.error0 + p.error1), 1.5f * (e0 + e1), 2 * std::max(*r, p.radius));
        } else {
            coarser_->pushNoRadius(index - span, 1.5f * (p.error0 + p.error1), 1.5f * (e0 + e1));
        }
    }
}

void TrailBoundsLevel::push(int index, float e0, float e1, float r) { pushValues(index, e0, e1, &r); }

void TrailBoundsLevel::pushNoRadius(int index, float e0, float e1) { pushValues(index, e0, e1, nullptr); }

const TrailBoundsEntry* TrailBoundsLevel::get(int index) const {
    const int d = index - offset_;
    if (d < 0) return nullptr;
    const int i = d >> level_;
    if (i >= count_) return nullptr;
    return &entries_[(i + write_) % count_];
}

void TrailBoundsLevel::set(int index, float e0, float e1, float r) {
    if (index < 0 || (index >> level_) >= count_) return;
    const int i = index >> level_;
    entries_[i] = {e0, e1, r};
    // At level 1, index 3 ends a wider span and joins entries 0 and 1, so the earlier half must be
    // set first.
    if (coarser_ && i >= 1 && (index + 1) % (2 << level_) == 0) {
        const TrailBoundsEntry& p = entries_[i - 1];
        coarser_->set(index, 1.5f * (p.error0 + p.error1), 1.5f * (e0 + e1), 2 * std::max(r, p.radius));
    }
}

const TrailBoundsEntry* TrailBoundsLevel::getAbsolute(int index) const {
    if (index < 0 || (index >> level_) >= count_) return nullptr;
    return &entries_[index >> level_];
}

int buildTrailBoundsChain(std::unique_ptr<TrailBoundsLevel>* levels, int maxLevels, int points, int carry) {
    int count = 0;
    // 64 points without carry give levels of 32, 16 and 8 entries; 4 would be too few.
    int entries = (points + carry) / 2;
    while (count < maxLevels) {
        levels[count] = std::make_unique<TrailBoundsLevel>(entries, count + 1);
        ++count;
        entries = (entries + carry) / 2;
        if (entries < 6) break;
    }
    for (int i = 0; i < count; ++i)
        levels[i]->link(i + 1 < count ? levels[i + 1].get() : nullptr, i > 0 ? levels[i - 1].get() : nullptr);
    return count;
}

bool trailSpanInView(const Vector3& centre, float radius, uint16_t& visibility) {
    const uint16_t seen = activeFrustum->testSphere(centre, radius + 35.0f);
    if (seen == kSphereOutside) return false;
    visibility = seen;
    return true;
}
