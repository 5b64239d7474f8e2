#include "board_io.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kPsrDebiBusy = 1u << 19;
constexpr std::uint32_t kMc2DebiUpload = 0x00020002;
constexpr std::uint32_t kMc2I2cUpload = 0x00010001;
constexpr std::uint32_t kDebiReadBit = 0x10000;

constexpr std::uint32_t kI2cBusy = 0x01;
constexpr std::uint32_t kI2cError = 0x02;
constexpr std::uint32_t kI2cStatusErrors = 0x7E; // bits 1 to 6
constexpr std::uint32_t kI2cPolls = 65536;

// Attributes of a byte in an I2C transfer word.
constexpr std::uint32_t kI2cStart = 3;
constexpr std::uint32_t kI2cContinue = 2;
constexpr std::uint32_t kI2cStop = 1;

constexpr std::uint32_t kDebiPolls = 100;

} // namespace

bool KovaParseSerialRecord(std::span<const std::uint8_t, kKovaEepromSize> e, KovaSerialRecord* record)
{
    // The chain's offsets are bytes and wrap as bytes; each one is checked
    // before the byte it names is read.
    auto inside = [](std::uint8_t at) { return at < kKovaEepromSize; };
    std::uint8_t p = static_cast<std::uint8_t>(e[16] + 16);
    if (!inside(p))
        return false;
    p = static_cast<std::uint8_t>(p + e[p]);
    if (!inside(p) || !inside(static_cast<std::uint8_t>(p + 5)))
        return false;
    record->serial = e[p + 1] | e[p + 2] << 8 | e[p + 3] << 16 | std::uint32_t{e[p + 4]} << 24;
    p = static_cast<std::uint8_t>(p + e[p]);

    if (!inside(p))
        return false;
    if (e[p] == 0xFF) {
        record->variantA = 1;
    } else {
        if (!inside(static_cast<std::uint8_t>(p + 2)))
            return false;
        record->variantA = e[p + 1];
        p = static_cast<std::uint8_t>(p + e[p]);
        if (!inside(p))
            return false;
    }
    if (e[p] == 0xFF) {
        record->variantB = 1;
    } else {
        if (!inside(static_cast<std::uint8_t>(p + 2)))
            return false;
        record->variantB = e[p + 1];
    }
    return true;
}

void KovaBoardIo::Modify(std::uint32_t offset, std::uint32_t mask, std::uint32_t value)
{
    Write(offset, (Read(offset) & ~mask) | (value & mask));
}

void KovaBoardIo::InitialWrites()
{
    const KovaRegisterValue writes[] = {
        {kKovaMc1, 0x09000900}, {kKovaI2cStatus, 0x100}, {kKovaDebiPage, 0}, {kKovaDebiConfig, 0x03C60000}};
    WriteSeveral(writes);
}

void KovaBoardIo::DebiSetup(unsigned size)
{
    Write(kKovaMc2, kMc2DebiUpload);
    Modify(kKovaDebiConfig, 0x03CC0000, 0x03C40000 | (size == 2 ? 0x00080000 : 0));
}

bool KovaBoardIo::DebiWait()
{
    Write(kKovaMc2, kMc2DebiUpload);
    for (int i = 0; i < 5; ++i)
        Read(kKovaPsr);
    for (std::uint32_t i = 0; i < kDebiPolls; ++i) {
        if (!(Read(kKovaPsr) & kPsrDebiBusy))
            return true;
    }
    return false;
}

bool KovaBoardIo::DebiWaitIdle(std::uint32_t polls)
{
    for (int i = 0; i < 3; ++i)
        Read(kKovaPsr);
    for (std::uint32_t i = 0; i < polls; ++i) {
        if (!(Read(kKovaPsr) & kPsrDebiBusy))
            return true;
    }
    return false;
}

bool KovaBoardIo::DebiWrite(std::uint32_t address, std::uint32_t value, unsigned size)
{
    DebiSetup(size);
    const KovaRegisterValue writes[] = {{kKovaDebiAd, value}, {kKovaDebiCommand, (size << 17) | address}};
    WriteSeveral(writes);
    return DebiWait();
}

bool KovaBoardIo::DebiRead(std::uint32_t address, std::uint32_t* value, unsigned size)
{
    DebiSetup(size);
    Write(kKovaDebiCommand, (size << 17) | address | kDebiReadBit);
    if (!DebiWait())
        return false;
    *value = Read(kKovaDebiAd) & (size == 1 ? 0xFFu : 0xFFFFu);
    return true;
}

std::uint8_t KovaBoardIo::DebiReadByte(std::uint32_t address)
{
    std::uint32_t value = 0;
    return DebiRead(address, &value, 1) ? static_cast<std::uint8_t>(value) : 0;
}

std::uint16_t KovaBoardIo::DebiReadWord(std::uint32_t address)
{
    std::uint32_t value = 0;
    return DebiRead(address, &value, 2) ? static_cast<std::uint16_t>(value) : 0;
}

bool KovaBoardIo::I2cWait()
{
    for (int i = 0; i < 3; ++i)
        Read(kKovaI2cTransfer);
    std::uint32_t polls = 0;
    while (Read(kKovaI2cTransfer) & kI2cBusy) {
        if (++polls == kI2cPolls)
            return false;
    }
    return !(Read(kKovaI2cStatus) & kI2cStatusErrors);
}

void KovaBoardIo::I2cPrepare()
{
    I2cWait();
    Modify(kKovaI2cStatus, kI2cStatusErrors, 0);
    Write(kKovaMc2, kMc2I2cUpload);
}

bool KovaBoardIo::I2cWrite(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return false;
    I2cPrepare();
    const std::size_t n = bytes.size();
    for (std::size_t g = 0; g < n; g += 3) {
        const std::size_t inGroup = std::min<std::size_t>(3, n - g);
        const bool finalGroup = g + inGroup == n;
        std::uint32_t first = bytes[g];
        if (g == 0)
            first &= 0xFE;
        std::uint32_t attribute = g == 0 ? kI2cStart : (finalGroup && inGroup == 1 ? kI2cStop : kI2cContinue);
        std::uint32_t word = first << 24 | attribute << 6;
        if (inGroup >= 2) {
            attribute = g + 2 == n ? kI2cStop : kI2cContinue;
            word |= std::uint32_t{bytes[g + 1]} << 16 | attribute << 4;
        }
        if (inGroup == 3) {
            attribute = g + 3 == n ? kI2cStop : kI2cContinue;
            word |= std::uint32_t{bytes[g + 2]} << 8 | attribute << 2;
        }
        if (!I2cWait())
            return false;
        Write(kKovaI2cTransfer, word);
        Write(kKovaMc2, kMc2I2cUpload);
    }
    return I2cWait();
}

bool KovaBoardIo::I2cReadByte(std::uint8_t device, std::uint8_t* value)
{
    I2cPrepare();
    if (!I2cWait())
        return false;
    Write(kKovaI2cTransfer, (std::uint32_t{device} << 24) + 0x010000D0);
    Write(kKovaMc2, kMc2I2cUpload);
    if (!I2cWait())
        return false;
    const std::uint32_t word = Read(kKovaI2cTransfer);
    if (word & kI2cError)
        return false;
    *value = static_cast<std::uint8_t>(word >> 16);
    return true;
}

bool KovaBoardIo::ReadEeprom(std::uint8_t* buffer, std::size_t count)
{
    count = std::min(count, kKovaEepromSize);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t address[2] = {kKovaEepromAddress, static_cast<std::uint8_t>(i)};
        if (!I2cWrite(address) || !I2cReadByte(kKovaEepromAddress, &buffer[i]))
            return false;
    }
    return true;
}

bool KovaBoardIo::ReadSerialRecord(std::uint8_t record[8])
{
    std::uint8_t eeprom[kKovaEepromSize];
    KovaSerialRecord parsed;
    std::uint32_t config = 0;
    if (!ReadEeprom(eeprom, sizeof eeprom) || !KovaParseSerialRecord(eeprom, &parsed)
        || !DebiRead(kKovaConfigRegister, &config, 1))
        return false;
    record[0] = static_cast<std::uint8_t>(parsed.serial);
    record[1] = static_cast<std::uint8_t>(parsed.serial >> 8);
    record[2] = static_cast<std::uint8_t>(parsed.serial >> 16);
    record[3] = static_cast<std::uint8_t>(parsed.serial >> 24);
    record[4] = parsed.variantA;
    record[5] = parsed.variantB;
    record[6] = static_cast<std::uint8_t>(config >> 6);
    record[7] = 0;
    return true;
}
