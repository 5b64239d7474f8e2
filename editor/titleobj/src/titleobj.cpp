// The title: its list of objects and its archive form.
#include "editor/titleobj.h"

IMPLEMENT_SERIAL(CTitleObj, CObject, kNoSchema)

BOOL ProjectWideFlag = FALSE;

namespace {

// The first word of a title archive: this tag (or a later one) is followed
// by the reserved word, the count and a kind word before each object; the
// older tag has no kind words; an even older archive starts with the count.
constexpr DWORD kTitleTag = 0xFFFF0301;
constexpr DWORD kTitleTagNoKinds = 0xFFFF0300;

constexpr DWORD kKindText = 0;
constexpr DWORD kKindPicture = 1;

} // namespace

CTitleObj::CTitleObj() = default;

CTitleObj::~CTitleObj() = default;

CTextObj* CTitleObj::AddTextObj()
{
    m_objects.push_back(std::make_unique<CTextObj>());
    return m_objects.back().get();
}

CAlphaBitmapObj* CTitleObj::AddBitmapObj()
{
    auto object = std::make_unique<CAlphaBitmapObj>();
    CAlphaBitmapObj* added = object.get();
    m_objects.push_back(std::move(object));
    return added;
}

void CTitleObj::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kTitleTag << m_dwReserved << static_cast<DWORD>(m_objects.size());
        for (const auto& object : m_objects) {
            ar << (object->IsKindOf(RUNTIME_CLASS(CAlphaBitmapObj)) ? kKindPicture : kKindText);
            object->Serialize(ar);
        }
        return;
    }

    DWORD first = 0;
    ar >> first;
    DWORD count = first;
    bool kinds = false;
    if (first >= kTitleTagNoKinds) {
        kinds = first >= kTitleTag;
        ar >> m_dwReserved >> count;
    }
    // Each object is in the list before it reads itself, so that one that
    // fails to read still belongs to the title.
    for (DWORD i = 0; i < count; ++i) {
        DWORD kind = kKindText;
        if (kinds)
            ar >> kind;
        if (kind != kKindText)
            m_objects.push_back(std::make_unique<CAlphaBitmapObj>());
        else
            m_objects.push_back(std::make_unique<CTextObj>());
        m_objects.back()->Serialize(ar);
    }
}
