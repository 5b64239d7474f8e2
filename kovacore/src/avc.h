// The library's side of the AV/C mailbox in the status block: deck commands
// go out through the command slot once; a transaction waits for the driver
// to collect the device's matching response.
#pragma once

#include "device.h"

#include <cstddef>
#include <span>

// A mailbox frame of the bytes of an AV/C frame as they go on the wire (at
// most 32).
AvcFrame KovaAvcFrame(std::span<const std::uint8_t> wire);
// The byte of a mailbox frame at a wire position, 0..31.
std::uint8_t KovaAvcByte(const AvcFrame& frame, std::size_t position);

// Puts a deck command into the command slot for the driver to send once,
// and has the driver show the deck mode it leads to at once. False when the
// slot still holds a command that was not sent yet.
bool KovaPostDeckCommand(KovaDevice& device, const AvcFrame& frame);

// Sends a command and waits for its response, one transaction at a time in
// the system. timeout: frame periods the driver waits for the response. The
// callback (may be null) is called while waiting and may give up.
// KOVA_E_NO_DEVICE when no device is connected or a bus event aborted it,
// KOVA_E_AVC_TIMEOUT, KOVA_E_ABANDONED; with a response: KOVA_S_OK,
// KOVA_E_AVC_NOT_IMPLEMENTED or KOVA_E_AVC_REJECTED by its response code.
KovaResult KovaAvcTransaction(KovaDevice& device, KovaWaitCallback callback, DWORD_PTR user, DWORD timeout,
                              const AvcFrame& command, AvcFrame* response);
