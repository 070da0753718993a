// A one-line caption of three parts written one after the other (the middle one in an accent
// colour), optionally after a small bullet picture. The bullet and the parts are controls of
// the label's page, laid out inside the label's rectangle; the label draws nothing itself.
#pragma once

#include <string>

#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace promodesk {

constexpr COLORREF kLabelGrey = 0x606060;
constexpr COLORREF kLabelBlue = 0xB8713D;

class TMultiTextLabel : public veneer::TCtrl {
public:
    TMultiTextLabel();
    ~TMultiTextLabel() override;

    int Visible(int show) override;
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    // A moved label takes its parts along.
    int OnRectChange() override;

    void SetTexts(const char* part1, const char* part2, const char* part3, BOOL bullet);
    void SetTextsLeft(const char* part1, const char* part2, int width2, const char* part3, BOOL bullet);

    // 0 the bullet, 1 to 3 the parts.
    veneer::TCtrl& Part(int i) { return i == 0 ? m_bullet : m_parts[i - 1]; }

    // Width and height a part takes for `text`: the measured size, 8 pixels wider.
    static CSize Measure(const char* text);

private:
    CRect PlacePart1(int offset) const;
    void Move(veneer::TCtrl& part, const CRect& rect);
    void Show(veneer::TCtrl& part, const CRect& rect, const std::string& text, COLORREF colour, int trimming);

    veneer::TCtrl m_bullet;
    veneer::TCtrl m_parts[3];
    std::string m_texts[3];
    bool m_bBullet = true;
    bool m_bCreated = false;
    bool m_bTextsSet = false;
    int m_leftWidth2 = -1;  // the second part's width when laid out by SetTextsLeft; -1 for SetTexts
    std::string m_strFolder;
    std::string m_strTheme;
};

}  // namespace promodesk
