// The timeline engine's rows as a trim reads them.
#pragma once

#include "koedit/trimdrag.h"
#include "media/mltavi.h"

namespace koedit {

// Holds no row data of its own, so an index or range obtained earlier may be out of date once the
// sequence has been edited.
class SequenceTrimRows final : public TrimRows {
public:
    explicit SequenceTrimRows(CMltAvi& sequence) : sequence_(sequence) {}

    std::vector<TrimItem> Items(int track) override;
    LONG MainEntryAt(LONG f) override;
    std::optional<LONG> TransitionEntryAt(LONG f) override;
    LONG TitleAt(LONG f) override;
    TrimEntry Entry(int track, LONG index) override;
    TitleSpan Title(LONG index) override;
    bool Generated(int track, LONG index) override;
    LONG NextStart(int track, LONG index) override;

private:
    // Borrowed, not owned: the sequence must outlive this object.
    CMltAvi& sequence_;
};

} // namespace koedit
