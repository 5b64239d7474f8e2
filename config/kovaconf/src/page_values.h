// What both pages keep: the values shown (each written to the board as it
// changes) and the values kept when the page opened or was last applied, in
// the page's order. Derived supplies Update(Key, Change).
#pragma once

#include "board_access.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kovaconf {

template <class Derived, class Key, std::size_t N> class PageValues {
public:
    std::int32_t Value(Key key) const { return values_[key]; }
    // The user's choice, written by Update(key, Change::Write).
    void SetValue(Key key, std::int32_t value) { values_[key] = value; }

    // Reads every value and keeps them.
    KovaResult Init()
    {
        const KovaResult result = Each(Change::Read);
        if (Succeeded(result))
            kept_ = values_;
        return result;
    }
    // Writes each value that differs from the kept one and keeps it; the
    // first failure ends it, leaving the later values unwritten.
    KovaResult Apply()
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (values_[i] == kept_[i])
                continue;
            const KovaResult result = Self().Update(static_cast<Key>(i), Change::Write);
            if (!Succeeded(result))
                return result;
            kept_[i] = values_[i];
        }
        return KOVA_S_OK;
    }
    // Puts each kept value that differs back and writes it; the first
    // failure ends it.
    KovaResult Cancel()
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (values_[i] == kept_[i])
                continue;
            values_[i] = kept_[i];
            const KovaResult result = Self().Update(static_cast<Key>(i), Change::Write);
            if (!Succeeded(result))
                return result;
        }
        return KOVA_S_OK;
    }
    // Every value to its default, in order.
    KovaResult ResetAll() { return Each(Change::Reset); }

protected:
    explicit PageValues(const std::array<std::int32_t, N>& initial) : values_(initial), kept_(initial) {}

    std::array<std::int32_t, N> values_;
    std::array<std::int32_t, N> kept_;

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
    KovaResult Each(Change change)
    {
        for (std::size_t i = 0; i < N; ++i) {
            const KovaResult result = Self().Update(static_cast<Key>(i), change);
            if (!Succeeded(result))
                return result;
        }
        return KOVA_S_OK;
    }
};

} // namespace kovaconf
