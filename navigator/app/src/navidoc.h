// KoNavi's document: the tape's index list as one .rnl file, with the
// messages of its reading and the refusal to save over a list that could
// not be read whole.
#pragma once

#include "platform/ui/frame.h"
#include "suite/tapeindex.h"
#include "suite/thumbcodec.h"

#include <functional>

namespace navi {

class CTapeNaviDoc : public ui::Document {
public:
    CTapeNaviDoc() : index_(tapeindex::kStillCodecLibrary) {}

    tapeindex::TapeIndex& Index() { return index_; }
    // Runs before the contents go: the frame's edit state and the view's rows.
    std::function<void()> contentsDeleted;
    // A refused file is followed by an empty new document (posted File New).
    std::function<void()> rejected;

    void DeleteContents();
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;

private:
    tapeindex::TapeIndex index_;
};

} // namespace navi
