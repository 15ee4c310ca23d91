// The base of the control model: a control holds what the window shows (bounds, visibility, font)
// and tells the running backend when that changes. No toolkit here; a backend reads the state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TForm;

// Every sender of an event is a TObject, so one handler type serves all controls.
class TObject
{
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;
};

using TNotifyEvent = std::function<void(TObject *sender)>;

enum class TFontCharset : std::uint8_t {
    DEFAULT_CHARSET = 1,
    CHINESEBIG5_CHARSET = 136,
};

// A font as the window describes it. Height is negative for a character height in pixels (the
// cell height without internal leading), positive for a cell height.
struct TFont {
    std::string Name;
    int Height = -11;
    TFontCharset Charset = TFontCharset::DEFAULT_CHARSET;
    bool operator==(const TFont &) const = default;
};

// Which edges of its form a control keeps its distance to when the form is resized.
struct TAnchors {
    bool akLeft = true;
    bool akTop = true;
    bool akRight = false;
    bool akBottom = false;
};

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TBounds &) const = default;
};

class TControl : public TObject
{
public:
    // The control registers with its form, which lists its controls in creation order.
    TControl(TForm &owner, std::string name);
    ~TControl() override;

    const std::string &Name() const { return name_; }
    TForm &Owner() const { return owner_; }

    const TBounds &Bounds() const { return bounds_; }
    // Sets the bounds the anchors keep from now on, measured against the form's present client size.
    void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    const TAnchors &Anchors() const { return anchors_; }
    void SetAnchors(const TAnchors &anchors);

    // The control's own font; without one it uses its form's.
    void SetFont(const TFont &font);
    // The font the control is drawn with: its own, else its form's.
    const TFont &Font() const;

    // Position in the keyboard's tab order; -1 for a control that takes no focus.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int tabOrder);

    // Called by the form when its client area changes size: moves or stretches the control along
    // the anchored edges, from the bounds last set by SetBounds.
    void AnchorTo(int clientWidth, int clientHeight);

protected:
    // Tells the running backend that what the control shows has changed.
    void Changed();

private:
    TForm &owner_;
    std::string name_;
    TBounds bounds_;
    TBounds anchorBounds_;
    int anchorClientWidth_ = 0;
    int anchorClientHeight_ = 0;
    bool visible_ = true;
    TAnchors anchors_;
    std::optional<TFont> font_;
    int tabOrder_ = -1;
};
