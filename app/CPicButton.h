#pragma once

// Buttons drawn from pictures, and the thin borders that join the two
// buttons of a linked pair of tracks.
//
// 'Pbtn' data of a window resource, after the control's records:
//   i16 picture id, u8 show title, pstr title (first 32 bytes kept),
//   i16 text traits id
// e.g.  data i16 2032 u8 1 pstr "Import" i16 1000
#include <string_view>

#include "platform/framework/LControl.h"
#include "platform/framework/UDrawing.h"
#include "platform/framework/UResources.h"

class CPicButton : public LControl {
public:
    static constexpr size_t kMaxTitle = 32;

    CPicButton(const SPaneInfo& info, ResIDT pictureID, bool showTitle, std::string_view title, MessageT valueMessage,
               ResIDT textTraitsID);
    explicit CPicButton(LStream* stream);
    ~CPicButton() override;

    StringPtr GetDescriptor(Str255 outText) const override;
    // Takes the text, cut to 32 bytes, without drawing.
    void SetDescriptor(ConstStringPtr text) override;
    void DrawSelf() override;
    void OnClicked() override;
    void ShowPressed(bool inside) override;
    virtual void DrawPicture();
    virtual void DrawTitle();

    // Shows another picture and draws at once; the same id does nothing.
    // An id without a picture leaves the button as it is and raises 'nilP'.
    void SetPicture(ResIDT pictureID);
    ResIDT GetPictureID() const { return mPictId; }
    bool IsPushed() const { return mPushed != 0; }
    bool IsShowingTitle() const { return mShowTitle != 0; }

    // The box the title is centred in, for a font's ascent and descent.
    static Rect CalcTitleBox(const Rect& frame, int16_t ascent, int16_t descent);
    // The colour of the title of an inactive or disabled button: each
    // component halfway to white.
    static RGBColor DimmedTitleColor(const RGBColor& color);

protected:
    ResIDT mPictId = 0;
    PicHandle mPicture = nullptr;
    TextTraitsRecord mTextTraits;
    uint8_t mShowTitle = 0;
    LStr255 mTitle;
    uint8_t mPushed = 0;

private:
    void LoadPicture(ResIDT pictureID);
    void SetTitleText(std::string_view text);
};

// One cell of the track matrix; its picture shows whether it is enabled,
// holds data, is selected and is pressed.
class CTrackButton : public CPicButton {
public:
    static constexpr ResIDT kDisabled = 2000;

    CTrackButton(const SPaneInfo& info, int32_t index);
    ~CTrackButton() override;

    void Select();
    void Deselect();
    bool IsSelected() const { return mSelected != 0; }
    int32_t GetIndex() const { return mIndex; }
    // The picture the state calls for, drawn at once when it changes.
    void UpdatePicture();
    // The picture of a state (the table the buttons follow).
    static ResIDT PictureFor(bool enabled, bool hasData, bool isSelected, bool isPressed);

    void DrawSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;
    void DrawPicture() override;

private:
    int32_t mIndex;
    uint8_t mSelected = 0;
};

// The stereo link of a pair of tracks.
class CLinkButton : public CPicButton {
public:
    static constexpr ResIDT kUnlinked = 2020;
    static constexpr ResIDT kLinked = 2021;

    CLinkButton(const SPaneInfo& info, int32_t pair);
    ~CLinkButton() override;

    // Changes the state; the picture follows only while enabled.
    void Link();
    void Unlink();
    bool IsLinked() const { return mLinked != 0; }
    int32_t GetPair() const { return mPair; }
    void UpdatePicture();

    void EnableSelf() override;
    void DisableSelf() override;

private:
    int32_t mPair;
    uint8_t mLinked = 0;
};

// The gap between the two buttons of a pair in one row: two lines while
// the row plays as a stereo pair.
class CLinkBorder : public LPane {
public:
    static constexpr RGBColor kGrey7 = {0x7777, 0x7777, 0x7777};
    static constexpr RGBColor kGrey9 = {0x9999, 0x9999, 0x9999};

    explicit CLinkBorder(const SPaneInfo& info);
    ~CLinkBorder() override;

    // A change marks the pane for drawing with the next update.
    void SetLinked(bool isLinked);
    bool IsLinked() const { return mLinked; }

    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;

private:
    bool mLinked = false;
};

// The class creator for 'Pbtn' panes of window resources.
LPane* CreatePicButtonFromStream(LStream* stream);

// Registers the pictures of the buttons (once; later calls do nothing).
void RegisterButtonPictures();
