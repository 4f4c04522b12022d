/*
 * Builds a text pane from a resource stream and draws it with theme text. DrawSelf reads the
 * stored text and the pane's active and enabled state, so a change of any of these only calls
 * Refresh.
 */
#include "app/CStaticText.h"

CStaticText::CStaticText(LStream* stream) : LPane(stream) {
    mText = stream->ReadPString();
    // Held in a local because the remaining fields are read before the traits are loaded.
    ResIDT traitsID = stream->ReadI16();
    mThemeFontId = stream->ReadU16();
    mBackground.red = stream->ReadU16();
    mBackground.green = stream->ReadU16();
    mBackground.blue = stream->ReadU16();
    mHasBackground = stream->ReadU8();
    UTextTraits::LoadTextTraits(traitsID, mTraits);
}

CStaticText::~CStaticText() = default;

StringPtr CStaticText::GetDescriptor(Str255 outText) const { return mText.CopyTo(outText); }

void CStaticText::SetDescriptor(ConstStringPtr newText) {
    mText = LStr255(newText);
    Refresh();
}

void CStaticText::DrawSelf() {
    Rect frame;
    CalcLocalFrameRect(frame);
    if (mHasBackground) {
        RGBForeColor(mBackground);
        PaintRect(frame);
    }
    // The enclosing view draws in black on white.
    RGBForeColor(RGBColor{0, 0, 0});
    RGBBackColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    // Other theme fonts skip this step, but still take their colour and justification from the
    // traits below.
    if (mThemeFontId == kThemeCurrentPortFont) UTextTraits::SetPortTextTraits(mTraits);
    ThemeDrawState state = IsActive() && IsEnabled() ? kThemeStateActive : kThemeStateInactive;
    // Must follow the background fill and the black reset, which both change the port's colour.
    RGBForeColor(mTraits.color);
    DrawThemeTextBox(mText.View(), mThemeFontId, state, false, frame, mTraits.justification);
}

void CStaticText::ActivateSelf() { Refresh(); }
void CStaticText::DeactivateSelf() { Refresh(); }
void CStaticText::EnableSelf() { Refresh(); }
void CStaticText::DisableSelf() { Refresh(); }

LPane* CreateStaticTextFromStream(LStream* stream) { return new CStaticText(stream); }
