// The jog slider of the deck bar and the capture dialog: a track bar from
// -5 to 5 whose thumb, while dragged, shuttles the deck at the speed and in
// the direction of its position and springs back to the middle when let go.
// Its rules (DeckSliderLogic) run without a display; the board's deck is
// BoardDeck.
#pragma once

#include "suite/deckcodes.h"
#include "suite/deckpanel.h"

#include <QWidget>

#include <functional>

class QSlider;

namespace koedit {

// The deck behind the board service: the mode byte of the DV information
// block, commands retried for 10 s while the user interface runs.
class BoardDeck : public DeckIo {
public:
    int Mode() override;
    bool Send(DWORD code) override;
    void Pump() override;
    DWORD Now() override;
    // Adjustment 266: the device-independent deck codes.
    static bool Extended();

private:
    kovideo::DeckCommandSender sender_;
};

class DeckSliderLogic {
public:
    DeckSliderLogic(DeckIo& deck, std::function<bool()> extended, std::function<DWORD()> input,
                    std::function<void()> notify)
        : deck_(deck), extended_(std::move(extended)), input_(std::move(input)), notify_(std::move(notify))
    {
    }
    // The thumb moved to position: where the thumb is to stand (0 when the
    // drag ended and the thumb returns to the middle).
    int Moved(int position);
    // The thumb let go: it returns to the middle.
    void Released();
    bool Dragging() const { return dragging_; }

private:
    void Run(const DeckProgram& program, bool notify);

    DeckIo& deck_;
    std::function<bool()> extended_;
    std::function<DWORD()> input_;
    std::function<void()> notify_;
    bool dragging_ = false;
    DWORD dragInput_ = 0;
};

class DeckSlider : public QWidget {
public:
    // The window text is "DeckJog"; notify (when set) hears of every command.
    explicit DeckSlider(QWidget* parent);
    void SetNotify(std::function<void()> notify) { notify_ = std::move(notify); }
    QSlider* Track() const { return track_; }
    const DeckSliderLogic& Logic() const { return logic_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BoardDeck deck_;
    std::function<void()> notify_;
    DeckSliderLogic logic_;
    QSlider* track_;
};

} // namespace koedit
