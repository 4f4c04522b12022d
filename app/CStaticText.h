#pragma once

// One line of text drawn with the platform's theme text, optionally on a
// filled background.
//
// 'Ctxt' data of a window resource, after the pane record:
//   pstr text, i16 text traits id, u16 theme font id (200: the traits'
//   font), u16 red, u16 green, u16 blue of the background, u8 has background
// e.g.  data pstr "QV-550" i16 1000 u16 200 u16 0xEEEE u16 0xEEEE u16 0xEEEE u8 1
#include "platform/framework/LPane.h"
#include "platform/framework/UDrawing.h"
#include "platform/framework/UResources.h"

class CStaticText : public LPane {
public:
    explicit CStaticText(LStream* stream);
    ~CStaticText() override;

    StringPtr GetDescriptor(Str255 outText) const override;
    // Takes the text (255 bytes at most) and marks the pane for drawing,
    // also when the text is the same.
    void SetDescriptor(ConstStringPtr newText) override;

    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;

    uint16_t GetThemeFontID() const { return mThemeFontId; }
    const TextTraitsRecord& GetTraits() const { return mTraits; }
    bool HasBackground() const { return mHasBackground != 0; }

private:
    LStr255 mText;
    uint16_t mThemeFontId = kThemeCurrentPortFont;
    TextTraitsRecord mTraits;
    uint8_t mHasBackground = 0;
    RGBColor mBackground;
};

// The class creator for 'Ctxt' panes of window resources.
LPane* CreateStaticTextFromStream(LStream* stream);
