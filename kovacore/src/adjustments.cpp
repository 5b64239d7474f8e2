/*
 * Checks numbered settings, holds them as words in the shared section, and carries them between
 * that section, tirvane.ini and the registry. Set and LoadStored both write through Store, which
 * validates but takes no lock: Set takes it first, while LoadStored relies on its caller holding
 * it. Get and Current read single words without the lock. Storing the video standard also moves
 * the NTSC flag, but frame size and DIF sequences follow only when ApplyStandardGeometry runs.
 */
#include "adjustments.h"

#include "kovadrv/kovabuffer.h"

#include "platform/profile.h"
#include "platform/registry.h"

#include <cstdio>

namespace {

struct IniAdjustment {
    int id;
    const char* key;
};

// The adjustments kept in tirvane.ini, in the order they are loaded.
constexpr IniAdjustment kIniAdjustments[] = {
    {264, "DVFormat"}, {260, "DropFrameType"}, {261, "PauseFieldMode"},
    {270, "SRDelay"},  {271, "SRFlying"},      {272, "SRRecTiming"},
};

constexpr char kCodecKey[] = "SOFTWARE\\TIRVANE\\vexlarin\\codec";
constexpr char kCodecRangeValue[] = "CodecRange";

constexpr int kVideoStandard = 257;
constexpr int kDropFrameType = 260;
constexpr int kDvFormat = 264;
constexpr int kCodecRange = 273;
constexpr int kReserved274 = 274;

// Unchecked, so an id must have passed InRange or be one of the constants here; 257 lands in
// element 1.
constexpr std::size_t Index(int id) { return static_cast<std::size_t>(id - kKovaFirstAdjustment); }

bool InRange(std::uint32_t id) { return id >= kKovaFirstAdjustment && id <= kKovaLastAdjustment; }

} // namespace

std::int32_t KovaSettings::Current(int id) const
{
    return KovaWord(shared_.adjustments[Index(id)]).load();
}

KovaResult KovaSettings::Set(std::uint32_t id, std::int32_t value)
{
    KovaLockGuard lock(shared_);
    if (!lock.Held())
        return KOVA_E_WRONG_STATE;
    return Store(id, value);
}

KovaResult KovaSettings::Store(std::uint32_t id, std::int32_t value)
{
    if (!InRange(id))
        return KOVA_E_BAD_ARGUMENT;
    const int adjustment = static_cast<int>(id);
    if (adjustment == kVideoStandard) {
        const std::uint8_t type = shared_.boardType;
        // Types 1 and 3 are NTSC boards. A type 1 board takes 0 (NTSC), and takes 1 (PAL) only if
        // it is dual-standard; 2 is refused on every board.
        const bool ntscBoard = type == 1 || type == 3;
        const bool boardStandard = (value == 0 && ntscBoard) || (value == 1 && !ntscBoard);
        if (!boardStandard && !((value == 0 || value == 1) && KovaDualStandardBoard(type)))
            return KOVA_E_BAD_ARGUMENT;
    }
    // 258 is DVCPRO (on boards that offer it; the configuration page decides).
    if (adjustment == kDvFormat && (value < 257 || value > 260))
        return KOVA_E_BAD_ARGUMENT;
    if (adjustment == kReserved274 && value != 0)
        return KOVA_E_BAD_ARGUMENT;
    // Ids without a check above take any 32-bit value.
    KovaWord(shared_.adjustments[Index(adjustment)]).store(value);
    if (adjustment == kVideoStandard)
        KovaWord(shared_.ntscFlag).store(value == 0 ? 1 : 0);
    return KOVA_S_OK;
}

KovaResult KovaSettings::Get(std::uint32_t id, std::int32_t* out) const
{
    if (!out)
        return KOVA_E_BAD_ARGUMENT;
    // The bit must go before the range check: 0x8108 becomes 264 with the default wanted.
    const bool wantDefault = (id & kKovaAdjustmentDefaultBit) != 0;
    id &= ~kKovaAdjustmentDefaultBit;
    if (!InRange(id))
        return KOVA_E_BAD_ARGUMENT;
    const int adjustment = static_cast<int>(id);
    // Refuses the default as well as the current value.
    if (adjustment == kDropFrameType && !deviceOpened_.load())
        return KOVA_E_DROP_FRAME_UNAVAILABLE;

    // The video standard answers with its current value even when the default is asked for. The
    // PAL override below changes only the answer, so the stored drop-frame setting shows again
    // under NTSC.
    std::int32_t value;
    if (wantDefault && adjustment != kVideoStandard)
        value = KovaWord(shared_.adjustmentDefaults[Index(adjustment)]).load();
    else
        value = Current(adjustment);
    // PAL has no drop-frame time code.
    if (adjustment == kDropFrameType && KovaWord(shared_.ntscFlag).load() == 0)
        value = 0;
    *out = value;
    return KOVA_S_OK;
}

void KovaSettings::LoadStored()
{
    for (const IniAdjustment& entry : kIniAdjustments) {
        // A missing key yields the current value, so nothing changes. Store's result is ignored: a
        // DVFormat of 300 is refused and the earlier value stays.
        const auto value = static_cast<std::int32_t>(
            GetPrivateProfileInt(kKovaIniSection, entry.key, Current(entry.id), kKovaIniFile));
        Store(static_cast<std::uint32_t>(entry.id), value);
    }
    // The standard is not read from the file here; storing it over itself brings the NTSC flag
    // back in line with it.
    Store(kVideoStandard, Current(kVideoStandard));

    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kCodecKey, 0, KEY_QUERY_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND) {
        Store(kCodecRange, Current(kCodecRange));
        return;
    }
    if (status != ERROR_SUCCESS)
        return;
    // Exactly four bytes are accepted, low byte first: 01 02 00 00 gives 513. A longer value fails
    // the query and leaves the range alone.
    BYTE data[4] = {};
    DWORD size = sizeof data;
    status = RegQueryValueEx(key, kCodecRangeValue, nullptr, nullptr, data, &size);
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND)
        Store(kCodecRange, Current(kCodecRange));
    else if (status == ERROR_SUCCESS && size == sizeof data)
        Store(kCodecRange,
              static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t{data[3]} << 24));
}

void KovaSettings::SaveStored() const
{
    for (const IniAdjustment& entry : kIniAdjustments) {
        // The longest value, -2147483648, needs 12 bytes with its terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%d", Current(entry.id));
        WritePrivateProfileString(kKovaIniSection, entry.key, text, kKovaIniFile);
    }
    HKEY key = nullptr;
    // Opens the key if it exists. On failure the INI keys are already written and only CodecRange
    // is skipped; the caller is not told.
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kCodecKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                       &key, nullptr)
        != ERROR_SUCCESS)
        return;
    const auto value = static_cast<std::uint32_t>(Current(kCodecRange));
    // Low byte first, the order LoadStored reassembles.
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                          static_cast<BYTE>(value >> 24)};
    RegSetValueEx(key, kCodecRangeValue, 0, REG_DWORD, data, sizeof data);
    RegCloseKey(key);
}

void KovaSettings::SaveStandard() const
{
    WritePrivateProfileString(kKovaIniSection, KOVA_INI_STANDARD_KEY, Current(kVideoStandard) != 0 ? "1" : "0",
                              kKovaIniFile);
}

void KovaSettings::ApplyStandardGeometry()
{
    // Any nonzero standard counts as PAL, as in SaveStandard.
    const bool pal = Current(kVideoStandard) != 0;
    KovaWord(shared_.ntscFlag).store(pal ? 0 : 1);
    KovaWord(shared_.frameSize).store(pal ? KOVA_FRAME_SIZE_PAL : KOVA_FRAME_SIZE_NTSC);
    KovaWord(shared_.difSequences).store(pal ? KOVA_DIF_SEQUENCES_PAL : KOVA_DIF_SEQUENCES_NTSC);
}
