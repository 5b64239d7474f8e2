// The device's numbered settings (adjustments 256..280): validation, reading,
// and their persistence in tirvane.ini and the registry.
#pragma once

#include "shared_state.h"

#include "kovadrv/kovastandard.h"

#include <atomic>
#include <cstdint>

// Bit 15 of an id asks for the default.
inline constexpr std::uint32_t kKovaAdjustmentDefaultBit = 0x8000;

// The INI file and sections the library reads its settings from.
inline constexpr const auto& kKovaIniFile = KOVA_INI_FILE;
inline constexpr const auto& kKovaIniSection = KOVA_INI_SECTION;
inline constexpr char kKovaIniConfSection[] = "KOVA.kovacore.Conf";

// One per process: validates and stores adjustments in the shared section.
class KovaSettings {
public:
    explicit KovaSettings(KovaSharedSection& shared) : shared_(shared) {}

    // Under the global lock (KOVA_E_WRONG_STATE when it cannot be had).
    KovaResult Set(std::uint32_t id, std::int32_t value);
    // No lock; out must not be null.
    KovaResult Get(std::uint32_t id, std::int32_t* out) const;
    // Validation and store, for callers that hold the lock.
    KovaResult Store(std::uint32_t id, std::int32_t value);

    // The stored keys of tirvane.ini and the registry value CodecRange, in
    // and out. The callers hold the lock.
    void LoadStored();
    void SaveStored() const;
    // The current standard, which a dual-standard board takes at its next
    // start.
    void SaveStandard() const;

    // Frame size, DIF sequences and NTSC flag from the current video standard.
    void ApplyStandardGeometry();

    // A device object was opened through this process; DropFrameType
    // answers from then on.
    void NoteDeviceOpened() { deviceOpened_.store(true); }

    std::int32_t Current(int id) const;

private:
    KovaSharedSection& shared_;
    std::atomic<bool> deviceOpened_{false};
};
