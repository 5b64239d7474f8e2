// The board model's register window as the library's board access sees it,
// for tests that drive the model in-process without a board service.
#pragma once

#include "board_io.h"

#include "kovadrv/kovabuffer.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class BoardModelWindow final : public KovaRegisterWindow {
public:
    explicit BoardModelWindow(sim::Board& board) : board_(board) {}
    std::uint32_t Read(std::uint32_t offset) override { return board_.read_register(offset); }
    void Write(std::uint32_t offset, std::uint32_t value) override { board_.write_register(offset, value); }

private:
    sim::Board& board_;
};

// The model's notes of faults of the bridge, the local bus and the FPGA (the
// deck's notes about its cassette are no concern of these tests).
inline std::vector<std::string> BoardFaults(sim::Board& board)
{
    std::vector<std::string> faults;
    for (const std::string& entry : board.faults().entries()) {
        if (entry.rfind("deck:", 0) != 0)
            faults.push_back(entry);
    }
    return faults;
}

// A board model with a DMA buffer of 32 slots, its register window and the
// library's access to it, made by Make() inside a test.
class BoardModelRig {
public:
    void Make(sim::BoardOptions options)
    {
        options.deck.kind = sim::DeckKind::NoDevice;
        board_ = std::make_unique<sim::Board>(options);
        std::string error;
        buffer_ = board_->allocate_dma_buffer(KovaBufferSize(KOVA_DEFAULT_NUM_FRAMES), &error);
        ASSERT_TRUE(buffer_) << error;
        window_ = std::make_unique<BoardModelWindow>(*board_);
        io_ = std::make_unique<KovaBoardIo>(*window_);
        io_->InitialWrites();
    }

    sim::Board& Board() { return *board_; }
    const sim::DmaBuffer& Buffer() const { return *buffer_; }
    KovaBoardIo& Io() { return *io_; }

private:
    std::unique_ptr<sim::Board> board_;
    const sim::DmaBuffer* buffer_ = nullptr;
    std::unique_ptr<BoardModelWindow> window_;
    std::unique_ptr<KovaBoardIo> io_;
};
