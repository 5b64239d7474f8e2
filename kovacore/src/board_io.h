// Register-level access to the board through its mapped register window: the
// bridge's registers, single DEBI transfers to the local bus, the I2C bus and
// its EEPROM, and the board's serial record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct KovaRegisterValue {
    std::uint32_t offset;
    std::uint32_t value;
};

// The bridge's 512-byte register window as the library reaches it.
class KovaRegisterWindow {
public:
    virtual ~KovaRegisterWindow() = default;
    virtual std::uint32_t Read(std::uint32_t offset) = 0;
    virtual void Write(std::uint32_t offset, std::uint32_t value) = 0;
    // Writes in a row, in order.
    virtual void WriteSeveral(std::span<const KovaRegisterValue> writes)
    {
        for (const KovaRegisterValue& w : writes)
            Write(w.offset, w.value);
    }
};

// Bridge registers the library programs (offsets in the window).
inline constexpr std::uint32_t kKovaDebiConfig = 0x7C;
inline constexpr std::uint32_t kKovaDebiCommand = 0x80;
inline constexpr std::uint32_t kKovaDebiPage = 0x84;
inline constexpr std::uint32_t kKovaDebiAd = 0x88;
inline constexpr std::uint32_t kKovaI2cTransfer = 0x8C;
inline constexpr std::uint32_t kKovaI2cStatus = 0x90;
inline constexpr std::uint32_t kKovaMc1 = 0xFC;
inline constexpr std::uint32_t kKovaMc2 = 0x100;
inline constexpr std::uint32_t kKovaRpsAddr0 = 0x104;
inline constexpr std::uint32_t kKovaPsr = 0x110;

// The board's configuration register on the local bus (FPGA port, board type).
inline constexpr std::uint32_t kKovaConfigRegister = 0x8000;

inline constexpr std::size_t kKovaEepromSize = 128;
inline constexpr std::uint8_t kKovaEepromAddress = 0xA0;

// The 8-byte board serial record: serial number (little-endian), variant
// codes A and B, the board type, a zero byte.
struct KovaSerialRecord {
    std::uint32_t serial = 0;
    std::uint8_t variantA = 0;
    std::uint8_t variantB = 0;
};

// Walks the EEPROM's record chain to the serial record. False when the chain
// leads outside the image; nothing is read past its end.
bool KovaParseSerialRecord(std::span<const std::uint8_t, kKovaEepromSize> eeprom, KovaSerialRecord* record);

class KovaBoardIo {
public:
    explicit KovaBoardIo(KovaRegisterWindow& window) : window_(window) {}

    std::uint32_t Read(std::uint32_t offset) { return window_.Read(offset); }
    void Write(std::uint32_t offset, std::uint32_t value) { window_.Write(offset, value); }
    // new = old AND NOT mask, OR value AND mask.
    void Modify(std::uint32_t offset, std::uint32_t mask, std::uint32_t value);
    void WriteSeveral(std::span<const KovaRegisterValue> writes) { window_.WriteSeveral(writes); }

    // The start-up writes after a fresh mapping.
    void InitialWrites();

    // Single DEBI transfers of 1 or 2 bytes; false when the transfer does not end.
    bool DebiWrite(std::uint32_t address, std::uint32_t value, unsigned size);
    bool DebiRead(std::uint32_t address, std::uint32_t* value, unsigned size);
    // Reads that give 0 when the transfer fails, for registers whose callers
    // test the value.
    std::uint8_t DebiReadByte(std::uint32_t address);
    std::uint16_t DebiReadWord(std::uint32_t address);
    // Waits for a DEBI transfer that the caller started itself: three PSR
    // reads, then at most `polls` more until the busy bit clears; false when
    // it never does.
    bool DebiWaitIdle(std::uint32_t polls);

    // I2C: bytes[0] is the device address.
    bool I2cWrite(std::span<const std::uint8_t> bytes);
    bool I2cReadByte(std::uint8_t device, std::uint8_t* value);

    // The first `count` bytes of the EEPROM (count at most 128).
    bool ReadEeprom(std::uint8_t* buffer, std::size_t count);
    // The serial record of the EEPROM and the board type from the
    // configuration register: the 8 bytes as KdvGetHardwareSerial gives them.
    bool ReadSerialRecord(std::uint8_t record[8]);

private:
    void DebiSetup(unsigned size);
    bool DebiWait();
    bool I2cWait();
    void I2cPrepare();

    KovaRegisterWindow& window_;
};
