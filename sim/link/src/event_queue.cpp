#include "event_queue.h"

namespace sim::link {

bool EventQueue::post(const EventRecord& record)
{
    if ((words_.size() + record.size() - 1) / record.size() + waiting_.size() >= kCapacity)
        return false;
    waiting_.push_back(record);
    join_waiting();
    return true;
}

std::uint16_t EventQueue::read_word()
{
    if (cursor_ < words_.size())
        return words_[cursor_++];
    ++overread_;
    return 0;
}

void EventQueue::advance()
{
    if (cursor_ > 0) {
        words_.pop_front();
        --cursor_;
    } else if (overread_ > 0) {
        --overread_;
        join_waiting();
    } else if (!words_.empty()) {
        // An advance without a read before it still consumes the head word,
        // as the chip's queue pointer does.
        words_.pop_front();
    }
}

void EventQueue::hold(bool held)
{
    if (held && !held_) {
        // A reader starts at the head each time it takes the gate.
        cursor_ = 0;
        overread_ = 0;
    }
    held_ = held;
    join_waiting();
}

void EventQueue::join_waiting()
{
    // A reader that has run past the end would see a record arriving now
    // from its middle; it waits until those zero words are advanced over.
    if (held_ || overread_ > 0)
        return;
    for (const auto& record : waiting_)
        words_.insert(words_.end(), record.begin(), record.end());
    waiting_.clear();
}

} // namespace sim::link
