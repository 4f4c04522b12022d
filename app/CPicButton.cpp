/*
 * Draws buttons as a picture with an optional title, and chooses the pictures of track and link
 * buttons from their state. A change of state ends in SetPicture, which loads and draws at once
 * unless that id is already shown. The base button shows a press by a transform, while the track
 * button swaps to another picture at the start of its DrawSelf. Enabling and disabling a track or
 * link button also turns its title on or off. The link border is a separate pane that marks itself
 * for a later update.
 */
#include "app/CPicButton.h"

#include "app/ConverterFacade.h"

namespace {
constexpr RGBColor kBlack{0, 0, 0};
constexpr ResIDT kButtonTextTraits = 1000;
}  // namespace

// ---- picture button

CPicButton::CPicButton(const SPaneInfo& info, ResIDT pictureID, bool showTitleFlag, std::string_view titleText,
                       MessageT valueMessage, ResIDT textTraitsID)
    : LControl(info, valueMessage, 0, 0, 0), mShowTitle(showTitleFlag ? 1 : 0) {
    LoadPicture(pictureID);
    SetTitleText(titleText);
    UTextTraits::LoadTextTraits(textTraitsID, mTextTraits);
}

CPicButton::CPicButton(LStream* stream) : LControl(stream) {
    // The fields are read in the order they are stored, so the picture id waits in a local until
    // the title has been taken.
    ResIDT pictureID = stream->ReadI16();
    mShowTitle = stream->ReadU8() != 0 ? 1 : 0;
    // The whole title is read, so the traits id after it is found even
    // when the title is longer than the button keeps.
    SetTitleText(stream->ReadPString());
    LoadPicture(pictureID);
    UTextTraits::LoadTextTraits(stream->ReadI16(), mTextTraits);
}

CPicButton::~CPicButton() = default;

void CPicButton::LoadPicture(ResIDT pictureID) {
    RegisterButtonPictures();
    // Throws before either member is assigned, so after a failed load the id and the picture still
    // belong together.
    PicHandle loaded = ThrowIfNil_(GetPicture(pictureID));
    mPictId = pictureID;
    mPicture = loaded;
}

// Both constructors and SetDescriptor pass through here, which keeps the length limit in one
// place. The caller must draw to show the change.
void CPicButton::SetTitleText(std::string_view text) { mTitle = text.substr(0, CutAtCharBoundary(text, kMaxTitle)); }

StringPtr CPicButton::GetDescriptor(Str255 outText) const { return mTitle.CopyTo(outText); }

void CPicButton::SetDescriptor(ConstStringPtr text) { SetTitleText(PStringView(text)); }

void CPicButton::SetPicture(ResIDT pictureID) {
    if (pictureID == mPictId) return;
    LoadPicture(pictureID);
    Draw();
}

void CPicButton::DrawSelf() {
    DrawPicture();
    DrawTitle();
}

void CPicButton::DrawPicture() {
    Rect frame;
    CalcLocalFrameRect(frame);
    IconTransformType transform = kTransformDisabled;
    // An inactive or disabled button takes the disabled look even while mPushed is set.
    if (IsActive() && IsEnabled()) transform = mPushed ? kTransformSelected : kTransformNone;
    DrawPictureWithTransform(mPicture, frame, transform);
}

Rect CPicButton::CalcTitleBox(const Rect& frame, int16_t ascent, int16_t descent) {
    Rect box = frame;
    // Centres the ascent alone, then moves up one pixel. A frame from 0 to 24 with ascent 10 and
    // descent 3 gives top 24 - 10 = 14, half of it 7, less 1 = 6, and bottom 19.
    box.top = int16_t(frame.top + ((frame.bottom - frame.top) - ascent) / 2 - 1);
    box.bottom = int16_t(box.top + ascent + descent);
    return box;
}

RGBColor CPicButton::DimmedTitleColor(const RGBColor& c) {
    // The sum can reach 131070, so it needs 32 bits. A component of 0 becomes 32767, and 65535
    // stays 65535.
    auto half = [](uint16_t v) { return uint16_t((uint32_t(v) + 65535u) / 2u); };
    return RGBColor{half(c.red), half(c.green), half(c.blue)};
}

void CPicButton::DrawTitle() {
    if (!mShowTitle || mTitle.IsEmpty()) return;
    try {
        // The traits go first: GetFontInfo measures the port's current font, and the mode and
        // colour set below replace whatever the traits left there.
        UTextTraits::SetPortTextTraits(mTextTraits);
        TextMode(srcOr);
        FontInfo info;
        GetFontInfo(info);
        Rect frame;
        CalcLocalFrameRect(frame);
        Rect box = CalcTitleBox(frame, info.ascent, info.descent);
        RGBForeColor(IsActive() && IsEnabled() ? kBlack : DimmedTitleColor(mTextTraits.color));
        DrawTextInBox(mTitle.View(), box, teCenter, true);
    } catch (...) {
        // A title that cannot be drawn leaves the picture as drawn.
    }
}

void CPicButton::OnClicked() { BroadcastValueMessage(); }

void CPicButton::ShowPressed(bool inside) {
    uint8_t now = inside ? 1 : 0;
    // Repeated calls on the same side of the button's edge draw nothing.
    if (now == mPushed) return;
    mPushed = now;
    Draw();
}

LPane* CreatePicButtonFromStream(LStream* stream) { return new CPicButton(stream); }

// ---- track button

CTrackButton::CTrackButton(const SPaneInfo& info, int32_t trackIndex)
    : CPicButton(info, 2001, false, "", info.paneID, kButtonTextTraits), mIndex(trackIndex) {}

CTrackButton::~CTrackButton() = default;

void CTrackButton::Select() {
    mSelected = 1;
    UpdatePicture();
}

void CTrackButton::Deselect() {
    mSelected = 0;
    UpdatePicture();
}

ResIDT CTrackButton::PictureFor(bool enabled, bool hasData, bool isSelected, bool isPressed) {
    if (!enabled) return kDisabled;
    // Each pressed picture directly follows its unpressed one. A selected button with data is
    // 2005, and pressed it is 2006.
    ResIDT up = hasData ? (isSelected ? 2005 : 2003) : (isSelected ? 2007 : 2001);
    return ResIDT(up + (isPressed ? 1 : 0));
}

void CTrackButton::UpdatePicture() { SetPicture(PictureFor(IsEnabled(), TrackHasData(mIndex), mSelected, mPushed)); }

void CTrackButton::DrawSelf() {
    // If the picture changes, SetPicture draws from inside this call. The nested pass ends here
    // because LoadPicture has already stored the new id.
    UpdatePicture();
    CPicButton::DrawSelf();
}

void CTrackButton::EnableSelf() {
    CPicButton::EnableSelf();
    // Set before the picture, since UpdatePicture may draw. The Draw below is still needed when
    // the picture id stays the same and only the title appears.
    mShowTitle = 1;
    UpdatePicture();
    Draw();
}

void CTrackButton::DisableSelf() {
    CPicButton::DisableSelf();
    mShowTitle = 0;
    SetPicture(kDisabled);
    Draw();
}

void CTrackButton::DrawPicture() {
    // The pressed look is in the pictures themselves: no darkening.
    Rect frame;
    CalcLocalFrameRect(frame);
    DrawPictureWithTransform(mPicture, frame, IsActive() && IsEnabled() ? kTransformNone : kTransformDisabled);
}

// ---- link button

CLinkButton::CLinkButton(const SPaneInfo& info, int32_t pairIndex)
    : CPicButton(info, kUnlinked, false, "", info.paneID, kButtonTextTraits), mPair(pairIndex) {}

CLinkButton::~CLinkButton() = default;

void CLinkButton::Link() {
    mLinked = 1;
    // A disabled button only records the link; EnableSelf shows it later.
    if (IsEnabled()) UpdatePicture();
}

void CLinkButton::Unlink() {
    mLinked = 0;
    if (IsEnabled()) UpdatePicture();
}

void CLinkButton::UpdatePicture() { SetPicture(mLinked ? kLinked : kUnlinked); }

void CLinkButton::EnableSelf() {
    CPicButton::EnableSelf();
    mShowTitle = 1;
    UpdatePicture();
    Draw();
}

void CLinkButton::DisableSelf() {
    CPicButton::DisableSelf();
    mShowTitle = 0;
    // mLinked is left alone, so a linked button shows its linked picture again when it is enabled.
    SetPicture(kUnlinked);
    Draw();
}

// ---- link border

CLinkBorder::CLinkBorder(const SPaneInfo& info) : LPane(info) {}

CLinkBorder::~CLinkBorder() = default;

void CLinkBorder::SetLinked(bool isLinked) {
    if (isLinked == mLinked) return;
    mLinked = isLinked;
    Refresh();
}

void CLinkBorder::DrawSelf() {
    if (!mLinked) return;
    Rect frame;
    CalcLocalFrameRect(frame);
    // For a frame from 0 to 15, y is 7 and the lines lie on rows 7 and 8.
    int16_t y = int16_t(frame.top + (frame.bottom - frame.top) / 2);
    bool active = IsActive();
    RGBForeColor(active ? kBlack : kGrey7);
    MoveTo(frame.left, y);
    // The pen paints to the right of its position, so ending at right - 1 keeps the line inside
    // the frame.
    LineTo(int16_t(frame.right - 1), y);
    RGBForeColor(active ? kGrey7 : kGrey9);
    MoveTo(frame.left, int16_t(y + 1));
    LineTo(int16_t(frame.right - 1), int16_t(y + 1));
    PenNormal();
}

void CLinkBorder::ActivateSelf() { Refresh(); }
void CLinkBorder::DeactivateSelf() { Refresh(); }
