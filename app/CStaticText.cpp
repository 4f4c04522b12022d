#include "app/CStaticText.h"

CStaticText::CStaticText(LStream* stream) : LPane(stream) {
    text = stream->ReadPString();
    ResIDT traitsID = stream->ReadI16();
    themeFontId = stream->ReadU16();
    background.red = stream->ReadU16();
    background.green = stream->ReadU16();
    background.blue = stream->ReadU16();
    hasBackground = stream->ReadU8();
    UTextTraits::LoadTextTraits(traitsID, traits);
}

CStaticText::~CStaticText() = default;

StringPtr CStaticText::GetDescriptor(Str255 outText) const { return text.CopyTo(outText); }

void CStaticText::SetDescriptor(ConstStringPtr newText) {
    text = LStr255(newText);
    Refresh();
}

void CStaticText::DrawSelf() {
    Rect frame;
    CalcLocalFrameRect(frame);
    if (hasBackground) {
        RGBForeColor(background);
        PaintRect(frame);
    }
    // The enclosing view draws in black on white.
    RGBForeColor(RGBColor{0, 0, 0});
    RGBBackColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    if (themeFontId == kThemeCurrentPortFont) UTextTraits::SetPortTextTraits(traits);
    ThemeDrawState state = IsActive() && IsEnabled() ? kThemeStateActive : kThemeStateInactive;
    RGBForeColor(traits.color);
    DrawThemeTextBox(text.View(), themeFontId, state, false, frame, traits.justification);
}

void CStaticText::ActivateSelf() { Refresh(); }
void CStaticText::DeactivateSelf() { Refresh(); }
void CStaticText::EnableSelf() { Refresh(); }
void CStaticText::DisableSelf() { Refresh(); }

LPane* CreateStaticTextFromStream(LStream* stream) { return new CStaticText(stream); }
